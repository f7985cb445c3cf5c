#!/usr/bin/python3
"""Checks the resources of a Windows executable of this project.

    windows_resources.py PROGRAM.exe VERSION [COMMIT]

Every resource is Japanese (0x0411); the version data has one string table,
"041104b0" (Japanese, UTF-16), and a translation block that says the same,
with CompanyName, LegalCopyright and FileDescription, the desktop program's
"MivoChord 音量変換", and Comments "commit COMMIT" when COMMIT is given; the
manifest's assembly version is VERSION; an icon group, where there is one,
holds a 256-pixel image stored as PNG and 32-bit images with alpha. Prints what is wrong and exits with 1.
"""

import struct
import sys


def sections(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    count = struct.unpack_from("<H", data, pe + 6)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    table = pe + 24 + optional_size
    for i in range(count):
        name, vsize, vaddr, rsize, raddr = struct.unpack_from("<8sIIII", data, table + 40 * i)
        yield name.rstrip(b"\0").decode(), vaddr, raddr, rsize


def resources(data):
    """(type, name, language, bytes) of every resource."""
    rsrc = next((s for s in sections(data) if s[0] == ".rsrc"), None)
    if rsrc is None:
        return []
    _, vaddr, raddr, _ = rsrc

    def directory(offset):
        named, ids = struct.unpack_from("<HH", data, raddr + offset + 12)
        for i in range(named + ids):
            key, target = struct.unpack_from("<II", data, raddr + offset + 16 + 8 * i)
            yield key, target

    found = []
    for kind, kind_dir in directory(0):
        for name, name_dir in directory(kind_dir & 0x7FFFFFFF):
            for language, entry in directory(name_dir & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", data, raddr + entry)
                found.append((kind, name, language, data[raddr + rva - vaddr:raddr + rva - vaddr + size]))
    return found


def main():
    path, version, *commit = sys.argv[1:]
    data = open(path, "rb").read()
    problems = []
    found = resources(data)
    for kind, name, language, _ in found:
        if language != 0x0411:
            problems.append(f"resource type {kind} id {name} is in language {language:#06x}, not 0x0411")
    versions = [blob for kind, _, _, blob in found if kind == 16]
    if len(versions) != 1:
        problems.append(f"{len(versions)} version resources")
    else:
        text = versions[0].decode("utf-16-le", errors="replace")
        for needed in ("041104b0", "CompanyName", "LegalCopyright", "FileDescription"):
            if needed not in text:
                problems.append(f"the version data has no {needed}")
        if commit and f"Comments\0commit {commit[0]}\0" not in text.replace("\0\0", "\0"):
            problems.append(f'the version data has no Comments "commit {commit[0]}"')
        if path.endswith("MivoChord_Volume_Converter.exe") and "MivoChord 音量変換" not in text:
            problems.append('the FileDescription is not "MivoChord 音量変換"')
        # The key, its terminating zero, then padding to a 32-bit boundary.
        translation = versions[0].find("Translation\0".encode("utf-16-le"))
        value = (translation + 24 + 3) & ~3
        if translation < 0 or struct.unpack_from("<HH", versions[0], value) != (0x0411, 1200):
            problems.append("the translation block is not 0x0411, 1200")
    manifests = [blob for kind, _, _, blob in found if kind == 24]
    if not manifests or f'version="{version}"'.encode() not in manifests[0]:
        problems.append(f"the manifest's assembly version is not {version}")
    icons = {name: blob for kind, name, _, blob in found if kind == 3}
    for group in (blob for kind, _, _, blob in found if kind == 14):
        count = struct.unpack_from("<H", group, 4)[0]
        sizes = []
        for i in range(count):
            width, _, _, _, _, bits, _, icon = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            image = icons[icon]
            sizes.append(width or 256)
            if (width or 256) == 256 and not image.startswith(b"\x89PNG"):
                problems.append("the 256-pixel icon is not a PNG")
            if bits != 32:
                problems.append(f"the {width or 256}-pixel icon has {bits} bits per pixel")
        if 256 not in sizes:
            problems.append(f"the icon has no 256-pixel image: {sizes}")
    for problem in problems:
        print(f"{path}: {problem}", file=sys.stderr)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
