#!/usr/bin/env python3
"""Draws Kirlo's sample pictures as 24-bit Windows bitmaps into the given folder.

  ring.bmp   a ring with two cut-out holes on white
  ghost.bmp  a ghost whose white eyes belong to the figure (they need correcting)
  tree.bmp   a tree whose trunk stands on the picture's bottom edge
  whale.bmp  a whale of 600 x 420 pixels, larger than the window's free area (it is shown
             scaled down to fit), with a white eye and a white belly stripe inside the figure

Usage: make_samples.py FOLDER
"""

import math
import os
import struct
import sys

WHITE = (255, 255, 255)


def write_bmp(path, width, height, pixel):
    """Writes a bottom-up 24-bit BMP; pixel(x, y) gives (r, g, b), y = 0 at the top."""
    row_size = (width * 3 + 3) & ~3
    image_size = row_size * height
    header = struct.pack("<2sIHHI", b"BM", 54 + image_size, 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, image_size, 3780, 3780, 0, 0)
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (row_size - width * 3)
        rows.append(bytes(row))
    with open(path, "wb") as f:
        f.write(header + info + b"".join(rows))


def ring(x, y):
    cx, cy = 60, 50
    d = math.hypot(x - cx, y - cy)
    if d > 44:
        return WHITE
    # Two holes: a round one and a square one, both keeping the background white.
    if math.hypot(x - 42, y - 50) < 12 or (70 <= x < 88 and 40 <= y < 60):
        return WHITE
    return (30, 90, 200) if d > 36 else (250, 180, 40)


def ghost(x, y):
    cx = 50
    inside = False
    if 20 <= y < 60:
        inside = math.hypot(x - cx, y - 50) < 32 or (y >= 50 and abs(x - cx) < 32)
    elif 60 <= y < 84:
        inside = abs(x - cx) < 32 and not (y >= 76 and (x - 18) % 16 >= 8)
    elif y < 20:
        inside = math.hypot(x - cx, y - 50) < 32
    if not inside:
        return WHITE
    # The eyes are white but part of the figure; the pupils are dark.
    for ex in (38, 62):
        if math.hypot(x - ex, y - 42) < 4:
            return (20, 20, 60)
        if math.hypot(x - ex, y - 42) < 9:
            return WHITE
    return (150, 110, 220)


def tree(x, y):
    width, height = 90, 110
    if 38 <= x < 52 and y >= 70:
        return (120, 70, 30)  # the trunk reaches the bottom row
    for top, half in ((6, 10), (24, 22), (44, 36)):
        if top <= y < top + 30 and abs(x - width // 2) < half * (y - top + 4) / 30:
            return (20, 140, 50)
    return WHITE


def whale(x, y):
    body = ((x - 280) / 250) ** 2 + ((y - 230) / 150) ** 2 < 1
    # The tail: a fluke of two lobes on a stem to the right of the body.
    stem = 500 <= x < 540 and abs(y - 200) < 22 - (x - 500) / 4
    fluke = 530 <= x < 595 and (abs(y - 200) < (x - 520) * 1.3) and abs(y - 200) < 90 and \
        not (x >= 575 and abs(y - 200) < 30)
    # A water spout above the head, standing apart from the body.
    spout = math.hypot(x - 200, y - 40) < 22 or (196 <= x < 204 and 50 <= y < 80)
    if not (body or stem or fluke or spout):
        return WHITE
    if spout:
        return (90, 170, 240)
    # The eye and the belly stripe are white but part of the figure; the pupil is dark.
    if math.hypot(x - 130, y - 200) < 6:
        return (10, 10, 30)
    if math.hypot(x - 130, y - 200) < 18:
        return WHITE
    if abs(x - 280) < 170 and abs(y - 318 - (x - 280) ** 2 / 4000) < 7:
        return WHITE
    return (40, 80, 160)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    write_bmp(os.path.join(folder, "ring.bmp"), 120, 100, ring)
    write_bmp(os.path.join(folder, "ghost.bmp"), 100, 90, ghost)
    write_bmp(os.path.join(folder, "tree.bmp"), 90, 110, tree)
    write_bmp(os.path.join(folder, "whale.bmp"), 600, 420, whale)


if __name__ == "__main__":
    main()
