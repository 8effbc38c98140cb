#!/usr/bin/env python3
"""Draws the program's icon (a small round mascot with cut-out eyes) as a Windows icon file
with 16, 32 and 48 pixel images, 32 bits with alpha.

Usage: make_icon.py OUTPUT.ico
"""

import struct
import sys

COLOUR = (40, 110, 200)
# Ellipses as (left, top, width, height) on a 32 x 32 grid: the body and two ears, less the eyes.
BODY = ((3, 6, 26, 24), (4, 1, 8, 10), (20, 1, 8, 10))
EYES = ((9, 14, 5, 6), (18, 14, 5, 6))


def in_ellipse(x, y, e):
    left, top, w, h = e
    cx, cy = left + w / 2, top + h / 2
    return ((x - cx) / (w / 2)) ** 2 + ((y - cy) / (h / 2)) ** 2 <= 1


def coverage(size, px, py, samples=4):
    scale = 32 / size
    hits = 0
    for sy in range(samples):
        for sx in range(samples):
            x = (px + (sx + 0.5) / samples) * scale
            y = (py + (sy + 0.5) / samples) * scale
            if any(in_ellipse(x, y, e) for e in BODY) and not any(in_ellipse(x, y, e) for e in EYES):
                hits += 1
    return hits / (samples * samples)


def image(size):
    """One icon image: a BITMAPINFOHEADER of double height, BGRA rows bottom-up, an AND mask."""
    rows, mask = [], []
    for py in range(size - 1, -1, -1):
        row = bytearray()
        bits = 0
        mask_row = bytearray()
        for px in range(size):
            a = round(255 * coverage(size, px, py))
            row += bytes((COLOUR[2], COLOUR[1], COLOUR[0], a))
            bits = (bits << 1) | (1 if a == 0 else 0)
            if px % 8 == 7:
                mask_row.append(bits)
                bits = 0
        while len(mask_row) % 4:
            mask_row.append(0)
        rows.append(bytes(row))
        mask.append(bytes(mask_row))
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    return header + b"".join(rows) + b"".join(mask)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sizes = (16, 32, 48)
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main()
