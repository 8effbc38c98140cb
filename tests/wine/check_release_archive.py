#!/usr/bin/env python3
"""Checks the Windows release archive and unpacks it: its name and file list, the read-me as
Notepad reads it on any Windows (UTF-8 with a byte-order mark, CR LF line ends only, the
version and what it must say), the licence notices, kirlo.exe the very program built, and the
version resource of kirlo.exe (product name, description, the same version as the archive).

    check_release_archive.py ARCHIVE VERSION BUILT-KIRLO.EXE UNPACK-FOLDER
"""

import os
import struct
import sys
import zipfile


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def resource_data(exe, type_id):
    """The bytes of the first resource of `type_id` in the PE file `exe`."""
    pe = struct.unpack_from("<I", exe, 0x3C)[0]
    if exe[pe:pe + 4] != b"PE\0\0":
        fail("kirlo.exe is not a PE file")
    sections = struct.unpack_from("<H", exe, pe + 6)[0]
    optional = struct.unpack_from("<H", exe, pe + 20)[0]
    magic = struct.unpack_from("<H", exe, pe + 24)[0]
    directories = pe + 24 + (112 if magic == 0x20B else 96)
    rsrc_rva = struct.unpack_from("<I", exe, directories + 2 * 8)[0]
    table = pe + 24 + optional
    for i in range(sections):
        at = table + 40 * i
        size, rva, _, raw = struct.unpack_from("<IIII", exe, at + 8)
        if rva <= rsrc_rva < rva + size:
            base = raw + (rsrc_rva - rva)
            delta = raw - rva
            break
    else:
        fail("kirlo.exe has no resources")

    def entries(offset):
        named, ids = struct.unpack_from("<HH", exe, base + offset + 12)
        for k in range(named + ids):
            name, target = struct.unpack_from("<II", exe, base + offset + 16 + 8 * k)
            yield name, target

    for name, target in entries(0):
        if name == type_id and target & 0x80000000:
            level = target & 0x7FFFFFFF
            for _, target2 in entries(level):
                for _, leaf in entries(target2 & 0x7FFFFFFF):
                    data_rva, data_size = struct.unpack_from("<II", exe, base + leaf)
                    return exe[data_rva + delta:data_rva + delta + data_size]
    fail(f"kirlo.exe has no resource of type {type_id}")


def version_block(data, at=0):
    """One block of a version resource: (key, value bytes, children, value is text)."""
    length, value_length, text = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    value_bytes = value_length * 2 if text else value_length
    value = data[value_at:value_at + value_bytes]
    child = (value_at + value_bytes + 3) & ~3
    children = []
    while child < end:
        block = version_block(data, child)
        children.append(block)
        child = (child + struct.unpack_from("<H", data, child)[0] + 3) & ~3
    return key, value, children, text


def check_version(exe_bytes, version):
    key, fixed, children, _ = version_block(resource_data(exe_bytes, 16))
    if key != "VS_VERSION_INFO":
        fail("the version resource has the key " + key)
    signature, _, ms, ls = struct.unpack_from("<IIII", fixed, 0)
    if signature != 0xFEEF04BD:
        fail("no fixed file information in the version resource")
    numbers = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    wanted = tuple(int(n) for n in version.split(".")) + (0,)
    if numbers != wanted:
        fail(f"file version {numbers}, not {wanted}")
    strings = {}
    for block in children:
        if block[0] == "StringFileInfo":
            for table in block[2]:
                for k, v, _, _ in table[2]:
                    strings[k] = v.decode("utf-16-le").rstrip("\0")
    for k, v in (("ProductName", "Kirlo"), ("FileVersion", version), ("ProductVersion", version),
                 ("OriginalFilename", "kirlo.exe")):
        if strings.get(k) != v:
            fail(f"version resource {k} is {strings.get(k)!r}, not {v!r}")
    if "マスコット" not in strings.get("FileDescription", ""):
        fail("the file description does not say what the program is: " + repr(strings.get("FileDescription")))
    print("version resource:", ".".join(map(str, numbers)), strings["ProductName"], strings["FileDescription"])


def main():
    archive, version, built, unpack = sys.argv[1:5]
    folder = f"kirlo-{version}-windows-x64"
    if os.path.basename(archive) != folder + ".zip":
        fail("the archive is named " + os.path.basename(archive))
    with zipfile.ZipFile(archive) as z:
        names = sorted(n for n in z.namelist() if not n.endswith("/"))
        wanted = sorted(folder + "/" + n for n in ("kirlo.exe", "readme.txt", "licenses/mingw-w64.txt",
                                                    "licenses/gcc-runtime.txt", "licenses/GPL-3.txt"))
        if names != wanted:
            fail(f"the archive holds {names}, not {wanted}")
        z.extractall(unpack)
    root = os.path.join(unpack, folder)

    def text(name):
        data = open(os.path.join(root, name), "rb").read()
        if not data.startswith(b"\xef\xbb\xbf"):
            fail(name + " does not start with the UTF-8 byte-order mark")
        if data.count(b"\n") != data.count(b"\r\n") or data.count(b"\r") != data.count(b"\r\n"):
            fail(name + " has line ends other than CR LF")
        try:
            return data[3:].decode("utf-8")
        except UnicodeDecodeError:
            fail(name + " is not UTF-8")

    readme = text("readme.txt")
    mark = "ver" + ".".join(version.split(".")[:2])
    for needed in (mark, version, "Qvt.exe", "マスコット作成", "ダブルクリックポジションの設定", "マスコットの選択",
                   "8192", "Ctrl+Z", "キーボード", "同時に", "licenses"):
        if needed not in readme:
            fail("the read-me does not mention " + needed)
    if "@" in readme:
        fail("the read-me holds an unreplaced placeholder")
    for name, needed in (("licenses/mingw-w64.txt", "winpthreads"),
                         ("licenses/gcc-runtime.txt", "GCC RUNTIME LIBRARY EXCEPTION"),
                         ("licenses/GPL-3.txt", "GNU GENERAL PUBLIC LICENSE")):
        if needed not in text(name):
            fail(name + " does not hold " + needed)

    exe = open(os.path.join(root, "kirlo.exe"), "rb").read()
    if exe != open(built, "rb").read():
        fail("the archive's kirlo.exe is not the one built")
    check_version(exe, version)
    print("archive", os.path.basename(archive), "holds", len(names), "files; read-me", len(readme), "characters")


if __name__ == "__main__":
    main()
