#!/usr/bin/env python3
"""Writes a text file of the release archive as Notepad reads it on every Windows: UTF-8 with
a byte-order mark (which every Notepad, on a Japanese system or any other, takes for UTF-8;
without it older ones read the bytes in the system's code page) and CR LF line ends.
@NAME@ in the text becomes the value given as NAME=VALUE.

    make_text.py IN OUT [NAME=VALUE ...]
"""

import sys


def main():
    source, target = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as f:
        text = f.read()
    for pair in sys.argv[3:]:
        name, value = pair.split("=", 1)
        text = text.replace("@" + name + "@", value)
    text = text.replace("\r\n", "\n").replace("\r", "\n").replace("\n", "\r\n")
    with open(target, "wb") as f:
        f.write(b"\xef\xbb\xbf" + text.encode("utf-8"))


if __name__ == "__main__":
    main()
