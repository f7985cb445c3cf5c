#!/usr/bin/python3
"""Takes docs/screenshot-windows.png: the Windows program under Wine and
Xvfb, after a real drop of files with Japanese names from another X client,
as docs/take_screenshot.py does for Linux; then
docs/screenshot-windows-progress.png: a run of several thousand files (Wine
has no FIFO to hold a run in), its progress window over the dialog; then
docs/screenshot-windows-resized.png: the dialog made larger by a drag of its
frame's corner, with a drop of 40 files in its list; then
docs/screenshot-windows-levels.png: the levels window of a song (Ctrl+I on
its row); then docs/screenshot-windows-listing.png: a drop of 100,000 paths
being listed, the progress window saying so and counting; then
docs/screenshot-windows-failed-file.png: a run stopped at a broken file, its
box over the dialog, and the dialog once the box has closed (the failing
row selected, with the keyboard).

Wine draws the window's frame and title bar itself here, as Windows would
(its X11 driver's "Decorated" off), in a prefix of its own made by
scripts/lib/wine-env.sh: the prefix of the tests is left as it is. The title
bar's close button is a glyph of the Marlett font (package fonts-wine),
copied into the prefix, since this Wine does not find its own fonts' folder.
The program runs in Wine's Japanese session (ja_JP.UTF-8, whose user
interface language is Japanese); given "en" after the program, in Wine's
English one (C.UTF-8), into docs/screenshot-windows-en.png,
docs/screenshot-windows-en-progress.png,
docs/screenshot-windows-en-resized.png and docs/screenshot-windows-en-levels.png.
Given "en-latin", only docs/screenshot-windows-en-latin-face.png: the
English session with the message face Wine's own Tahoma (a Latin font, not
the prefix's IPAPGothic in its place), files in a folder listed, so that
the paths' separators show as "\\" in the face the English dialog uses.

    xvfb-run -a -s "-screen 0 1024x768x24" /usr/bin/python3 docs/take_screenshot_windows.py PROGRAM.exe [en]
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
from take_screenshot import NAMES, ballad  # noqa: E402

WINE_ENV = DOCS.parent / "scripts" / "lib" / "wine-env.sh"
MARLETT = pathlib.Path("/usr/share/wine/fonts/marlett.ttf")
# A run long enough under Wine for the progress window to open and be seen.
MANY_FILES = 6000
# How much larger the third screenshot's window is, in pixels.
GROWTH = (200, 190)


def wine(*args):
    subprocess.run(["bash", str(WINE_ENV), *args], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=120)


def prepare_prefix(root):
    os.environ["MIVO_WINE_ROOT"] = str(root)
    wine("reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Decorated", "/t", "REG_SZ", "/d", "N", "/f")
    shutil.copy(MARLETT, root / "prefix" / "drive_c" / "windows" / "Fonts")
    # Ends the prefix's server (which writes the registry out) and its
    # background programs, which would keep it alive for "wineserver -w".
    subprocess.run(["wineserver", "-k"], check=True, env={**os.environ, "WINEPREFIX": str(root / "prefix")})


def main():
    program_path = pathlib.Path(sys.argv[1]).resolve()
    if sys.argv[2:] == ["en-latin"]:
        take_latin_face(program_path, DOCS / "screenshot-windows-en-latin-face.png")
        return
    english = sys.argv[2:] == ["en"]
    # The manifest makes UTF-8 the code page of paths in either session.
    os.environ["LC_ALL"] = "C.UTF-8"
    if english:
        os.environ.pop("MIVO_WINE_LANG", None)
    else:
        os.environ["MIVO_WINE_LANG"] = "ja_JP.UTF-8"
    stem = "screenshot-windows-en" if english else "screenshot-windows"
    shots = {"dialog": DOCS / f"{stem}.png", "progress": DOCS / f"{stem}-progress.png",
             "resized": DOCS / f"{stem}-resized.png", "levels": DOCS / f"{stem}-levels.png",
             "listing": DOCS / f"{stem}-listing.png", "failed": DOCS / f"{stem}-failed-file.png"}
    with tempfile.TemporaryDirectory(prefix="mivo-wine-shot-") as scratch:
        prepare_prefix(pathlib.Path(scratch))
        # A music folder, as a user would drop from.
        folder = pathlib.Path(tempfile.gettempdir()) / "音楽" / "MIDI"
        folder.mkdir(parents=True)
        try:
            for name in NAMES:
                (folder / name).write_bytes(e2e.SONG)
            take(program_path, folder, shots["dialog"])
            many = [folder / f"{i:04} 練習曲.mid" for i in range(1, MANY_FILES + 1)]
            for path in many:
                path.write_bytes(e2e.SONG)
            take_progress(program_path, many, shots["progress"])
            take_resized(program_path, many[:40], shots["resized"])
            (folder / NAMES[3]).write_bytes(ballad())
            take_levels(program_path, folder / NAMES[3], shots["levels"])
            take_listing(program_path, folder, shots["listing"])
            (folder / "broken.mid").write_bytes(b"MThd")
            take_failed(program_path, [folder / name for name in NAMES[:2]] + [folder / "broken.mid"], shots["failed"])
        finally:
            shutil.rmtree(folder.parent)
            subprocess.run(["wineserver", "-k"], env={**os.environ, "WINEPREFIX": str(pathlib.Path(scratch) / "prefix")})
    print(*shots.values())


def take_latin_face(program_path, shot):
    """The English dialog with the system's message face a Latin one: the
    prefix's Tahoma is Wine's own, not replaced by IPAPGothic."""
    os.environ["LC_ALL"] = "C.UTF-8"
    os.environ.pop("MIVO_WINE_LANG", None)
    with tempfile.TemporaryDirectory(prefix="mivo-wine-shot-") as scratch:
        root = pathlib.Path(scratch)
        prepare_prefix(root)
        wine("reg", "delete", r"HKCU\Software\Wine\Fonts\Replacements", "/v", "Tahoma", "/f")
        for face in ("tahoma.ttf", "tahomabd.ttf"):
            shutil.copy(MARLETT.parent / face, root / "prefix" / "drive_c" / "windows" / "Fonts")
        subprocess.run(["wineserver", "-k"], check=True, env={**os.environ, "WINEPREFIX": str(root / "prefix")})
        folder = pathlib.Path(tempfile.gettempdir()) / "Music" / "MIDI"
        folder.mkdir(parents=True)
        names = ["01 Overture.mid", "02 Nocturne No 2.mid", "03 Waltz.mid", "04 Finale.mid"]
        try:
            for name in names:
                (folder / name).write_bytes(e2e.SONG)
            program = e2e.Program(program_path, ["bash", str(WINE_ENV)])
            try:
                e2e.drop_files(program, [folder / name for name in names])
                e2e.xdotool("mousemove", 0, 0)
                time.sleep(1)
                subprocess.run(["import", "-window", str(program.window), "-strip", str(shot)], check=True)
            finally:
                program.kill()
        finally:
            shutil.rmtree(folder.parent)
            subprocess.run(["wineserver", "-k"], env={**os.environ, "WINEPREFIX": str(root / "prefix")})
    print(shot)


def take(program_path, folder, shot):
    program = e2e.Program(program_path, ["bash", str(WINE_ENV)])
    try:
        # The X window holds the frame too; the list's place in it, scaled to
        # the whole window, still lies in the list, and takes the drop.
        e2e.drop_files(program, [folder / name for name in NAMES])
        e2e.xdotool("mousemove", 0, 0)
        time.sleep(1)
        subprocess.run(["import", "-window", str(program.window), "-strip", str(shot)],
                       check=True)
    finally:
        program.kill()


def take_progress(program_path, paths, shot):
    program = e2e.Program(program_path, ["bash", str(WINE_ENV)])
    try:
        e2e.drop_files(program, paths)
        # The list has the keyboard: Tab to "変換", and Space presses it.
        e2e.press(program.window, "Tab")
        before = program.windows()
        e2e.press(program.window, "space")
        progress = e2e.wait_for("the progress window", lambda: program.windows() - before).pop()
        e2e.xdotool("mousemove", 0, 0)
        time.sleep(1)
        frames = [e2e.client_geometry(window) for window in (program.window, progress)]
        left, top = min(f[0] for f in frames), min(f[1] for f in frames)
        right = max(f[0] + f[2] for f in frames)
        bottom = max(f[1] + f[3] for f in frames)
        screen = pathlib.Path(tempfile.gettempdir()) / "mivo-wine-screen.png"
        subprocess.run(["import", "-window", "root", str(screen)], check=True)
        subprocess.run(["/usr/bin/convert", str(screen), "-crop", f"{right - left}x{bottom - top}+{left}+{top}",
                        "+repage", "-strip", str(shot)], check=True)
        screen.unlink()
        e2e.press(progress, "Escape")
    finally:
        program.kill()


def crop_windows(windows, shot):
    """The screen's part that holds every one of windows, into shot."""
    frames = [e2e.client_geometry(window) for window in windows]
    left, top = min(f[0] for f in frames), min(f[1] for f in frames)
    right = max(f[0] + f[2] for f in frames)
    bottom = max(f[1] + f[3] for f in frames)
    screen = pathlib.Path(tempfile.gettempdir()) / "mivo-wine-screen.png"
    subprocess.run(["import", "-window", "root", str(screen)], check=True)
    subprocess.run(["/usr/bin/convert", str(screen), "-crop", f"{right - left}x{bottom - top}+{left}+{top}",
                    "+repage", "-strip", str(shot)], check=True)
    screen.unlink()


def take_listing(program_path, folder, shot):
    """A drop of 100,000 paths, which Wine lists for seconds: the progress
    window while it does. The drop is refused as too many in the end."""
    program = e2e.Program(program_path, ["bash", str(WINE_ENV)])
    try:
        before = program.windows()
        e2e.drop_files(program, [folder / f"{i:06}.mid" for i in range(100_000)])
        progress = e2e.wait_for("the listing's progress window", lambda: program.windows() - before).pop()
        time.sleep(1)
        crop_windows([program.window, progress], shot)
        # Esc stops the listing, and the list stays as it was.
        e2e.press(progress, "Escape")
        e2e.wait_for("the listing stopped", lambda: not program.windows() - before)
        e2e.press(program.window, "Escape")
        assert program.exit_status() == 0
    finally:
        program.kill()


def take_failed(program_path, paths, shot):
    program = e2e.Program(program_path, ["bash", str(WINE_ENV)])
    try:
        e2e.drop_files(program, paths)
        box = program.click_for_window(e2e.CONVERT_CENTRE)
        e2e.xdotool("mousemove", 0, 0)
        time.sleep(1)
        first = DOCS / "mivo-wine-box.png"
        crop_windows([program.window, box], first)
        program.close_box(box)
        time.sleep(1)
        second = DOCS / "mivo-wine-after.png"
        crop_windows([program.window], second)
        subprocess.run(["/usr/bin/convert", str(first), str(second), "-append", "-strip", str(shot)], check=True)
        first.unlink()
        second.unlink()
    finally:
        program.kill()


def take_resized(program_path, paths, shot):
    program = e2e.Program(program_path, ["bash", str(WINE_ENV)])
    try:
        e2e.drop_files(program, paths)
        # Wine draws the frame: its bottom right corner, dragged as a hand
        # would, makes the window larger.
        x, y, width, height = e2e.client_geometry(program.window)
        corner = (x + width - 2, y + height - 2)
        e2e.xdotool("mousemove", "--sync", *corner)
        e2e.xdotool("mousedown", "1")
        for step in range(1, 11):
            e2e.xdotool("mousemove", "--sync", corner[0] + GROWTH[0] * step // 10, corner[1] + GROWTH[1] * step // 10)
        e2e.xdotool("mouseup", "1")
        e2e.wait_for("the larger window", lambda: e2e.client_geometry(program.window)[2:] == (width + GROWTH[0],
                                                                                             height + GROWTH[1]))
        e2e.xdotool("mousemove", 0, 0)
        program.settle()
        time.sleep(1)
        subprocess.run(["import", "-window", str(program.window), "-strip", str(shot)], check=True)
    finally:
        program.kill()


def take_levels(program_path, song, shot):
    program = e2e.Program(program_path, ["bash", str(WINE_ENV)], [song])
    try:
        # The list has the keyboard: Down selects its row (a click's place
        # would have to allow for the frame Wine draws here), Ctrl+I opens it.
        e2e.press(program.window, "Down")
        e2e.press(program.window, "ctrl+i")
        view = e2e.wait_for_levels_window(song.name)
        e2e.xdotool("mousemove", 0, 0)
        time.sleep(1)
        subprocess.run(["import", "-window", str(view), "-strip", str(shot)], check=True)
    finally:
        program.kill()


if __name__ == "__main__":
    main()
