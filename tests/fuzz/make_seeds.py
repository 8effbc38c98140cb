#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into tests/fuzz/seeds/<target>/.

The seeds are small and made here from readable descriptions, so that every one of them can
be regenerated and read: INI texts for the profile target, bitmaps in several encodings for
the picture target, and size/palette/pixel bytes for the pattern target.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "seeds", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---- profile: "section|key|value" writes, a NUL byte, then the file ----
def profile_seeds():
    crlf = b"[para]\r\nnum=2\r\n0=8\r\n1=6\r\n[rgn0]\r\n1=10\r\n2=22\r\n[Click]\r\n1=182\r\n2=234\r\n"
    seeds = {
        "mascot_crlf": b"para|num|1\nrgn0|3|14\nclick|5|7\x00" + crlf,
        "mascot_lf": b"PARA|NUM|3\nrgn1|1|4\x00" + crlf.replace(b"\r\n", b"\n"),
        "cr_only": b"para|0|4\nnew|1|x\x00" + crlf.replace(b"\r\n", b"\r"),
        "no_final_end": b"Click|2|9\nClick|12|1\x00[Click]\r\n1=182\r\n2=234",
        "bom": b"para|num|5\x00\xef\xbb\xbf[para]\r\nnum=2\r\n",
        "duplicates": b"a|k|new\nA|K|again\x00[a]\r\nk=1\r\nk=2\r\n[A]\r\nk=3\r\n",
        "open_header": b"sec|key|v\x00[sec\r\nkey=1\r\n[sec]\r\nkey=2\r\n",
        "nul_inside": b"pic|1|x.dat\x00[pic]\r\n1=a\x00b\r\n2=c\r\n",
        "blanks_quotes": b"s|k|v\x00  [ s ]  \r\n  k  =  \"quoted\"  \r\n;comment\r\nnoequals\r\n",
        "qvt": b"pic|1|\x00[pic]\r\n1=neko.dat\r\n[other]\r\n1=keep\r\n",
        "empty_file": b"pic|1|neko.dat\x00",
        "whole_file": crlf,
        "long_line": b"big|k|v\x00[big]\r\nk=" + b"x" * 5000 + b"\r\nl=1\r\n",
    }
    for name, data in seeds.items():
        write("profile", name + ".ini", data)


# ---- picture: bitmaps ----
def bmp(width, height, bits, rows, palette=None, compression=0, top_down=False,
        masks=None, raw=None):
    """A BITMAPINFOHEADER bitmap of `rows` (top row first; palette indices, or (r, g, b)
    for 24 and 32 bits), or of the `raw` pixel data as given."""
    if raw is None:
        raw = _pack(rows if top_down else list(reversed(rows)), bits)
    return _assemble(width, height, bits, raw, palette, compression, top_down, masks)


def _pack(rows, bits):
    data = b""
    for row in rows:
        line = b""
        if bits == 24:
            for r, g, b in row:
                line += bytes((b, g, r))
        elif bits == 32:
            for r, g, b in row:
                line += bytes((b, g, r, 0))
        else:
            acc = 0
            n = 0
            for idx in row:
                acc = (acc << bits) | idx
                n += bits
                if n == 8:
                    line += bytes((acc,))
                    acc, n = 0, 0
            if n:
                line += bytes((acc << (8 - n),))
        line += b"\0" * ((-len(line)) % 4)
        data += line
    return data


def _assemble(width, height, bits, data, palette, compression, top_down, masks):
    pal = b""
    if palette:
        for r, g, b in palette:
            pal += bytes((b, g, r, 0))
    extra = b""
    if masks:
        extra = struct.pack("<III", *masks)
    header_size = 40
    offset = 14 + header_size + len(extra) + len(pal)
    h = -height if top_down else height
    info = struct.pack("<IiiHHIIiiII", header_size, width, h, 1, bits, compression, len(data),
                       2835, 2835, len(palette) if palette else 0, 0)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    return file_header + info + extra + pal + data


FIGURE = [
    "........",
    "..####..",
    "..#..#..",
    "..####..",
    "........",
]
WHITE, BLACK = (255, 255, 255), (0, 0, 0)


def rle(rows, width, code):
    """Run-length data of rows of indices, the bottom row first: per row, runs of
    (count, code(index)) and an end of line; an end of bitmap after the last."""
    data = b""
    for row in reversed(rows):
        x = 0
        while x < width:
            n = 1
            while x + n < width and row[x + n] == row[x]:
                n += 1
            data += bytes((n, code(row[x])))
            x += n
        data += b"\x00\x00"
    return data + b"\x00\x01"


def picture_seeds():
    w, h = len(FIGURE[0]), len(FIGURE)
    idx = [[1 if c == "#" else 0 for c in row] for row in FIGURE]
    rgb = [[BLACK if c == "#" else WHITE for c in row] for row in FIGURE]
    pal2 = [WHITE, BLACK]
    write("picture", "bits1.bmp", bmp(w, h, 1, idx, pal2))
    write("picture", "bits4.bmp", bmp(w, h, 4, idx, pal2 + [(255, 0, 0)] * 14))
    write("picture", "bits8.bmp", bmp(w, h, 8, idx, pal2))
    write("picture", "bits24.bmp", bmp(w, h, 24, rgb))
    write("picture", "bits24_top_down.bmp", bmp(w, h, 24, rgb, top_down=True))
    write("picture", "bits32_bitfields.bmp",
          bmp(w, h, 32, rgb, compression=3, masks=(0xFF0000, 0x00FF00, 0x0000FF)))
    # RLE8 with the indices, RLE4 with each index in both nibbles.
    write("picture", "rle8.bmp",
          bmp(w, h, 8, None, pal2, compression=1, raw=rle(idx, w, lambda i: i)))
    write("picture", "rle4.bmp",
          bmp(w, h, 4, None, pal2, compression=2, raw=rle(idx, w, lambda i: i * 17)))
    # A large size with almost no data: must be refused or read without harm.
    write("picture", "huge_header.bmp", bmp(60000, 60000, 24, None, raw=b"\0" * 16))
    write("picture", "not_bitmap.bmp", b"hello, this is text\r\n")


# ---- pattern: width, height, flags, palette choice (2 bytes), 2-bit pixels ----
def pattern_seeds():
    def encode(rows, palette_choice, flags=0):
        w, h = len(rows[0]), len(rows)
        values = {".": 0, "#": 1, "o": 2, "x": 3}
        bits = []
        for row in rows:
            for c in row:
                bits.append(values[c])
        data = bytearray((len(bits) * 2 + 7) // 8)
        for i, v in enumerate(bits):
            data[(2 * i) // 8] |= v << ((2 * i) % 8)
        return bytes((w - 1, h - 1, flags, palette_choice & 0xFF, palette_choice >> 8)) + bytes(data)

    # palette entries 0..3 chosen from the table: white 0, black 1, red 2, cyan 3, grey 4, ...
    white_black = 0x0 | (0x1 << 4) | (0x2 << 8) | (0x6 << 12)
    rect = ["................"] * 20 + ["..........####.."] * 3 + ["................"] * 3
    write("pattern", "rectangle", encode(rect, white_black))
    ring = [
        "..........",
        ".######...",
        ".#....#...",
        ".#.##.#...",
        ".#....#...",
        ".######...",
        "..........",
    ]
    write("pattern", "island_in_hole", encode(ring, white_black))
    legs = [
        "........",
        "..####..",
        "..#..#..",
        "..#..#..",
    ]
    write("pattern", "legs_on_bottom", encode(legs, white_black))
    grey_back = 0x4 | (0x1 << 4) | (0x3 << 8) | (0x7 << 12)
    write("pattern", "grey_background", encode(ring, grey_back, flags=0x20))
    l_shape = ["......", ".#....", ".#....", ".###..", "......"]
    write("pattern", "l_shape", encode(l_shape, white_black))
    write("pattern", "noise", bytes((23, 17, 0, 0x10, 0x32)) + bytes(range(7, 250, 13)))
    write("pattern", "wide", bytes((60, 3, 0x80, 0x10, 0x00)) + b"\x11\x44\x10")
    write("pattern", "plain", bytes((4, 4, 0, 0, 0)))


# ---- inputs that once found a fault, replayed by every fuzz run ----
def regressions():
    def put(target, name, data):
        folder = os.path.join(HERE, "regressions", target)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

    # A 377 x 3 picture whose outline walk asked for a prefetch address behind the buffer
    # through an unsigned offset (pointer overflow).
    put("pattern", "walk_prefetch_behind_buffer", bytes((0x2E, 0x82, 0x82, 0x82, 0x82, 0x09)))


if __name__ == "__main__":
    regressions()
    profile_seeds()
    picture_seeds()
    pattern_seeds()
    sys.exit(0)
