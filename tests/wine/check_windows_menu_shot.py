#!/usr/bin/env python3
"""Checks a screenshot of the Windows program's menu screen under Wine (the window's menu
bar and client area as a binary PPM) with the checks of the Linux window's test: four menu
buttons whose captions are drawn in a font that has their glyphs, the grey surface, the
status line. Prints the centres of the menu-bar items "EXIT" and "Menu" as "x y x y".
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "xvfb"))
import check_menu_shot as shot  # noqa: E402


def main():
    width, height, pixel = shot.read_ppm(sys.argv[1])
    bar = height - shot.AREA_HEIGHT
    saved = sys.stdout
    with open(os.devnull, "w") as quiet:
        sys.stdout = quiet
        try:
            shot.main()
        finally:
            sys.stdout = saved
    words = shot.menu_bar_words(pixel, width, bar)
    if len(words) != 2:
        shot.fail(f"the menu bar holds {len(words)} items, not two")
    exit_x = (words[0][0] + words[0][1]) // 2
    menu_x = (words[1][0] + words[1][1]) // 2
    print(exit_x, bar // 2, menu_x, bar // 2)


if __name__ == "__main__":
    main()
