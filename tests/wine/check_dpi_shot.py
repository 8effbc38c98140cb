#!/usr/bin/env python3
"""Checks screenshots of the Windows program at some dots per inch (the window's menu bar and
client area as a binary PPM), against the places of the layout table at that scale:

  check_dpi_shot.py menu SHOT DPI    the menu bar holds its two items; prints their centres
  check_dpi_shot.py list SHOT DPI    the file list's names stand whole left of its scroll bar

Places are in twips, as the layout table gives them (window/layout.h), at DPI / 1440 pixels.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "xvfb"))
import check_menu_shot as shot  # noqa: E402

AREA_HEIGHT_TWIPS = 5040
FILE1_TWIPS = (3870, 360, 1815, 1890)


def px(twips, dpi):
    return twips * dpi // 1440


def dark(rgb):
    return sum(rgb) < 3 * 128


def white(rgb):
    return min(rgb) >= 240


def ink_bands(pixel, x0, x1, y0, y1):
    """The runs of rows holding dark pixels between columns x0 and x1 (exclusive)."""
    bands, start = [], None
    for y in range(y0, y1 + 1):
        has = y < y1 and any(dark(pixel(x, y)) for x in range(x0, x1))
        if has and start is None:
            start = y
        elif not has and start is not None:
            bands.append((start, y))
            start = None
    return bands


def last_glyph(pixel, x0, x1, band):
    """The rightmost run of inked columns in a band of rows, as its bitmap, and its right end."""
    cols = [x for x in range(x0, x1) if any(dark(pixel(x, y)) for y in range(*band))]
    end = cols[-1]
    start = end
    while start - 1 in cols:
        start -= 1
    bitmap = [tuple(dark(pixel(x, y)) for x in range(start, end + 1)) for y in range(*band)]
    return tuple(r for r in bitmap if any(r)), end


def check_list(pixel, bar, dpi):
    left, top, width, height = (px(t, dpi) for t in FILE1_TWIPS)
    top += bar
    inner_left, inner_right = left + 1, left + width - 1
    inner_top, inner_bottom = top + 1, top + height - 1

    # The scroll bar: its left edge is the leftmost column of the list's right half down
    # which the frames of its up button and its thumb (at the top of a list shown from its
    # start) run unbroken for a third of the list's height; the names' columns are broken
    # by the white between the rows.
    def frame_line(x):
        run = best = 0
        for y in range(inner_top, inner_bottom):
            run = run + 1 if min(pixel(x, y)) < 235 else 0
            best = max(best, run)
        return best >= (inner_bottom - inner_top) / 3
    lines = [x for x in range(inner_left + width // 2, inner_right) if frame_line(x)]
    if not lines:
        shot.fail("the list shows no scroll bar")
    scroll_left = lines[0]
    # The rows of names (the list has not the keys, so no focus mark stands round one), but
    # a last one cut by the list's bottom: each ends a little before the scroll bar, where a
    # name cut off by it would end right at it.
    rows = [b for b in ink_bands(pixel, inner_left + 1, scroll_left, inner_top, inner_bottom)
            if b[1] < inner_bottom - 1]
    if len(rows) < 3:
        shot.fail(f"the list shows {len(rows)} rows of names")
    text_right = max(last_glyph(pixel, inner_left + 1, scroll_left, b)[1] for b in rows)
    if scroll_left - text_right < 3:
        shot.fail(f"a name reaches x = {text_right}, the scroll bar begins at {scroll_left}")
    print(f"list {width} px wide: {len(rows)} names end by x = {text_right}, "
          f"{scroll_left - 1 - text_right} px before its scroll bar of {inner_right - scroll_left} px")


def menu_bar_words(pixel, width, bar, dpi):
    """The menu bar's words, as check_menu_shot finds them, with the gaps between the glyphs
    of one word at the scale."""
    runs = shot.ink_columns(pixel, 0, 2, width, bar - 4)
    if not runs:
        shot.fail("menu bar empty")
    words = [[runs[0][0], runs[0][0]]]
    for centre, _ in runs[1:]:
        if centre - words[-1][1] > 12 * dpi // 96:
            words.append([centre, centre])
        else:
            words[-1][1] = centre
    return words


def main():
    what, path, dpi = sys.argv[1], sys.argv[2], int(sys.argv[3])
    width, height, pixel = shot.read_ppm(path)
    bar = height - px(AREA_HEIGHT_TWIPS, dpi)
    if what == "menu":
        words = menu_bar_words(pixel, width, bar, dpi)
        if len(words) != 2:
            shot.fail(f"the menu bar holds {len(words)} items, not two")
        print((words[0][0] + words[0][1]) // 2, bar // 2, (words[1][0] + words[1][1]) // 2, bar // 2)
    elif what == "list":
        check_list(pixel, bar, dpi)
    else:
        shot.fail("unknown check " + what)


if __name__ == "__main__":
    main()
