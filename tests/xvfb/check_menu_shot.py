#!/usr/bin/env python3
"""Checks a screenshot of Kirlo's menu screen (the window's client area as a binary PPM).

The four menu buttons must stand at their places with captions whose glyphs differ from
one another: a font without the Japanese glyphs draws every character as the same box.
Prints the centre of the menu-bar item "EXIT" (the first word on the bar) as "x y".
"""

import sys

GREY = (224, 224, 224)
AREA_HEIGHT = 336
BUTTON_TOPS = (26, 76, 126, 176)  # pixels below the menu bar; each 247 x 45 at x = 8


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        sys.exit("not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:]
    return width, height, lambda x, y: tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3])


def ink_columns(pixel, x0, y0, w, h):
    """The runs of columns holding dark pixels, each with its bitmap cropped to its ink."""
    def dark(x, y):
        r, g, b = pixel(x, y)
        return r + g + b < 3 * 128

    runs, start = [], None
    for x in range(x0, x0 + w + 1):
        has = x < x0 + w and any(dark(x, y) for y in range(y0, y0 + h))
        if has and start is None:
            start = x
        elif not has and start is not None:
            runs.append((start, x))
            start = None
    glyphs = []
    for a, b in runs:
        rows = [tuple(dark(x, y) for x in range(a, b)) for y in range(y0, y0 + h)]
        rows = [r for r in rows if any(r)]
        glyphs.append(((a + b) // 2, tuple(rows)))
    return glyphs


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def menu_bar_words(pixel, width, bar):
    """The words of the menu bar (`bar` pixels high), each as the centres of its first and
    last glyph runs; runs whose centres lie within 12 pixels belong to one word."""
    runs = ink_columns(pixel, 0, 2, width, bar - 4)
    if not runs:
        fail("menu bar empty")
    words = [[runs[0][0], runs[0][0]]]
    for centre, _ in runs[1:]:
        if centre - words[-1][1] > 12:
            words.append([centre, centre])
        else:
            words[-1][1] = centre
    return words


def main():
    width, height, pixel = read_ppm(sys.argv[1])
    bar = height - AREA_HEIGHT
    if not 10 <= bar <= 60:
        fail(f"unexpected menu bar height {bar}")
    if pixel(320, bar + 260) != GREY:
        fail(f"surface is {pixel(320, bar + 260)}, not the window's grey")

    for i, top in enumerate(BUTTON_TOPS):
        y = bar + top
        edge = [pixel(x, y) for x in range(8, 8 + 247)] + [pixel(8, yy) for yy in range(y, y + 45)]
        if all(p == GREY for p in edge):
            fail(f"menu button {i} has no edge")
        glyphs = ink_columns(pixel, 12, y + 4, 239, 37)
        ink = sum(sum(row.count(True) for row in g) for _, g in glyphs)
        distinct = len({g for _, g in glyphs})
        print(f"button {i}: {len(glyphs)} glyph runs, {distinct} distinct, {ink} ink pixels", file=sys.stderr)
        if ink < 60 or len(glyphs) < 4 or distinct < 3:
            fail(f"menu button {i}: caption not drawn in a font that has its glyphs")

    status = ink_columns(pixel, 12, bar + 308, 195, 19)
    if len(status) < 3:
        fail("status line empty")

    words = menu_bar_words(pixel, width, bar)
    if len(words) < 2:
        fail("menu bar holds fewer than two items")
    print((words[0][0] + words[0][1]) // 2, bar // 2)


if __name__ == "__main__":
    main()
