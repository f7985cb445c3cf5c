#!/usr/bin/python3
"""Writes the installer's list of its files as NSIS macros.

    installer-files.py STAGE OUTPUT.nsh

STAGE is the folder the zip is packed from. One list serves the install, the
check that none of the files is held open by another program, and the
uninstall, so that the uninstaller removes exactly what the installer put
there (a folder of the user's keeps the user's own files) and every file the
installer replaces or removes is checked first (res/windows/installer.nsi):
  MIVO_INSTALL_FILES          SetOutPath and File, folder by folder
  MIVO_CHECK_FILES UN         pushes each path and calls ${UN}TestHeldOpen
  MIVO_REMOVE_FILES           Delete of each file, then RMDir of each
                              subfolder, deepest first, where empty
  MIVO_IF_FILE_LEFT LABEL     jumps to LABEL when any file is still there
The programs come first everywhere: when one of them cannot go, the rest
stays.
"""

import os
import sys


def files_in(stage):
    found = []
    for folder, _, names in os.walk(stage):
        for name in names:
            found.append(os.path.relpath(os.path.join(folder, name), stage).replace(os.sep, "\\"))
    programs = sorted(f for f in found if "\\" not in f and f.endswith(".exe"))
    return programs + sorted(f for f in found if f not in programs)


def main():
    stage, output = sys.argv[1:]
    files = files_in(stage)
    lines = ["; Written by scripts/lib/installer-files.py; do not edit.", "!macro MIVO_INSTALL_FILES"]
    current = None
    for file in files:
        folder = os.path.dirname(file.replace("\\", "/")).replace("/", "\\")
        if folder != current:
            lines.append('  SetOutPath "$INSTDIR' + ("\\" + folder if folder else "") + '"')
            current = folder
        lines.append(f'  File "${{STAGE}}\\{file}"')
    lines.append('  SetOutPath "$INSTDIR"')
    lines += ["!macroend", "", "!macro MIVO_CHECK_FILES UN"]
    for file in files:
        lines += [f'  Push "$INSTDIR\\{file}"', "  Call ${UN}TestHeldOpen"]
    lines += ["!macroend", "", "!macro MIVO_REMOVE_FILES"]
    lines += [f'  Delete "$INSTDIR\\{file}"' for file in files]
    folders = set()
    for file in files:
        parts = file.split("\\")[:-1]
        for depth in range(1, len(parts) + 1):
            folders.add("\\".join(parts[:depth]))
    for folder in sorted(folders, key=lambda f: (-f.count("\\"), f)):
        lines.append(f'  RMDir "$INSTDIR\\{folder}"')
    lines += ["!macroend", "", "!macro MIVO_IF_FILE_LEFT LABEL"]
    lines += [f'  IfFileExists "$INSTDIR\\{file}" ${{LABEL}}' for file in files]
    lines.append("!macroend")
    with open(output, "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
