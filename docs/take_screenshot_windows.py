#!/usr/bin/python3
"""Takes docs/screenshot-windows.png: the Windows program under Wine and
Xvfb, after a real drop of files with Japanese names from another X client,
as docs/take_screenshot.py does for Linux.

Wine draws the window's frame and title bar itself here, as Windows would
(its X11 driver's "Decorated" off), in a prefix of its own made by
scripts/wine-env.sh: the prefix of the tests is left as it is. The title
bar's close button is a glyph of the Marlett font (package fonts-wine),
copied into the prefix, since this Wine does not find its own fonts' folder.

    xvfb-run -a -s "-screen 0 1024x768x24" /usr/bin/python3 docs/take_screenshot_windows.py PROGRAM.exe
"""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

DOCS = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(DOCS.parent / "tests" / "app"))
import end_to_end_test as e2e  # noqa: E402
from take_screenshot import NAMES  # noqa: E402

WINE_ENV = DOCS.parent / "scripts" / "wine-env.sh"
MARLETT = pathlib.Path("/usr/share/wine/fonts/marlett.ttf")


def wine(*args):
    subprocess.run(["bash", str(WINE_ENV), *args], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=120)


def prepare_prefix(root):
    os.environ["MIVO_WINE_ROOT"] = str(root)
    wine("reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Decorated", "/t", "REG_SZ", "/d", "N", "/f")
    shutil.copy(MARLETT, root / "prefix" / "drive_c" / "windows" / "Fonts")
    subprocess.run(["wineserver", "-w"], check=True, env={**os.environ, "WINEPREFIX": str(root / "prefix")})


def main():
    program_path = pathlib.Path(sys.argv[1]).resolve()
    with tempfile.TemporaryDirectory(prefix="mivo-wine-shot-") as scratch:
        prepare_prefix(pathlib.Path(scratch))
        # A music folder, as a user would drop from.
        folder = pathlib.Path(tempfile.gettempdir()) / "音楽" / "MIDI"
        folder.mkdir(parents=True)
        try:
            for name in NAMES:
                (folder / name).write_bytes(e2e.SONG)
            take(program_path, folder)
        finally:
            shutil.rmtree(folder.parent)
            subprocess.run(["wineserver", "-k"], env={**os.environ, "WINEPREFIX": str(pathlib.Path(scratch) / "prefix")})
    print(DOCS / "screenshot-windows.png")


def take(program_path, folder):
    # The locale of the tests: the manifest makes UTF-8 the code page of paths.
    os.environ["LC_ALL"] = "C.UTF-8"
    program = e2e.Program(program_path, ["bash", str(WINE_ENV)])
    try:
        time.sleep(1)
        source = subprocess.Popen(["/usr/bin/python3", str(DOCS.parent / "tests/app/drag_source.py"),
                                   *[str(folder / name) for name in NAMES]], stdout=subprocess.PIPE, text=True)
        assert source.stdout.readline().strip() == "ready"
        time.sleep(0.5)
        # The X window holds the frame too; its middle lies in the client area,
        # between the list and the buttons, and any point there takes the drop.
        x, y, width, height = e2e.geometry(program.window)
        e2e.drag((80, 80), (x + width // 2, y + height // 2))
        assert source.stdout.readline().strip() == "dropped"
        source.wait(timeout=10)
        e2e.xdotool("mousemove", 0, 0)
        time.sleep(1)
        subprocess.run(["import", "-window", str(program.window), "-strip", str(DOCS / "screenshot-windows.png")],
                       check=True)
    finally:
        program.kill()


if __name__ == "__main__":
    main()
