#!/usr/bin/python3
"""Takes docs/screenshot.png: the real window, under Xvfb with a window
manager (openbox) so that its title bar shows, after a real drop of files
with Japanese names from another X client; then docs/screenshot-progress.png:
"変換" pressed, and the progress window over the dialog while the run is held
in the second file (its output is a FIFO that the script reads afterwards,
as the GUI tests do); then docs/screenshot-resized.png: the dialog made
larger by the window manager, with a drop of 40 files in its list; then
docs/screenshot-levels.png: the levels window of a song over the list
(Ctrl+I on its row). Run it in
a Japanese session, as the README's are:
LC_ALL=ja_JP.UTF-8 (the system's locale, which scripts/install-deps.sh
makes). Given "en" after the program,
it takes docs/screenshot-en.png, docs/screenshot-en-progress.png,
docs/screenshot-en-resized.png and docs/screenshot-en-levels.png in an
English session instead (LANG=en_US.UTF-8, the other locale variables unset).

The progress window asks the window manager for moving and closing only
(its Motif hints); openbox draws its iconify and maximize buttons regardless,
so the title bar here is laid out as icon, title, close, which is what that
window asks for (the dialog also offers maximising, which the title bar does
not show).

    xvfb-run -a -s "-screen 0 1024x768x24" /usr/bin/python3 docs/take_screenshot.py PROGRAM [en]
"""

import os
import pathlib
import random
import shutil
import subprocess
import sys
import tempfile
import time

DOCS = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(DOCS.parent / "tests" / "app"))
import end_to_end_test as e2e  # noqa: E402

NAMES = ["01 序曲.mid", "02 夜想曲 第2番.mid", "03 ワルツ.mid", "04 Finale.mid"]
# The dialog's client size in the third screenshot.
RESIZED = (760, 420)
# Debian's openbox configuration, with that one change.
OPENBOX_CONFIG = pathlib.Path("/etc/xdg/openbox/rc.xml")


def ballad():
    """A song of four tracks as a sequencer writes one: a volume and an
    expression each, swells of expression, and velocities around 70."""
    rng = random.Random(29)
    tracks = []
    for channel in range(4):
        events = [0, 0xB0 | channel, 7, rng.choice([70, 80, 90, 100]), 0, 0xB0 | channel, 11, rng.choice([60, 90, 110])]
        for i in range(300):
            velocity = max(1, min(110, int(rng.gauss(70, 18))))
            events += [10, 0x90 | channel, 60 + i % 12, velocity, 50, 0x80 | channel, 60 + i % 12, 64]
            if i % 15 == 0:
                events += [5, 0xB0 | channel, 11, rng.randint(40, 110)]
        tracks.append(e2e.track(events + [0, 0xFF, 0x2F, 0]))
    return b"MThd" + bytes([0, 0, 0, 6, 0, 1, 0, len(tracks), 0, 96]) + b"".join(tracks)


def client_geometry(window):
    """Left, top, width and height of the window's client area on screen
    (under a window manager the window sits inside the manager's frame)."""
    info = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True, check=True).stdout
    value = {key.strip(): val.strip() for key, _, val in (line.partition(":") for line in info.splitlines())}
    return (int(value["Absolute upper-left X"]), int(value["Absolute upper-left Y"]),
            int(value["Width"]), int(value["Height"]))


def client_point(window, dialog_units):
    x, y, width, height = client_geometry(window)
    return (round(x + dialog_units[0] * width / e2e.DIALOG_UNITS[0]),
            round(y + dialog_units[1] * height / e2e.DIALOG_UNITS[1]))


def frame_geometry(window):
    """Left, top, width and height of the window with its frame."""
    extents = subprocess.run(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"], capture_output=True, text=True,
                             check=True).stdout
    left, right, top, bottom = (int(v) for v in extents.split("=")[1].split(","))
    x, y, width, height = client_geometry(window)
    return x - left, y - top, width + left + right, height + top + bottom


def main():
    program_path = pathlib.Path(sys.argv[1]).resolve()
    english = sys.argv[2:] == ["en"]
    if english:
        for variable in ("LC_ALL", "LC_MESSAGES", "LANGUAGE"):
            os.environ.pop(variable, None)
        os.environ["LANG"] = "en_US.UTF-8"
        # The window's texts as the test helpers expect them: in English.
        os.environ["MIVO_TEST_LANGUAGE"] = "en"
    stem = "screenshot-en" if english else "screenshot"
    shots = {"dialog": DOCS / f"{stem}.png", "progress": DOCS / f"{stem}-progress.png",
             "resized": DOCS / f"{stem}-resized.png", "levels": DOCS / f"{stem}-levels.png"}
    with tempfile.TemporaryDirectory() as scratch:
        config = pathlib.Path(scratch) / "rc.xml"
        config.write_text(OPENBOX_CONFIG.read_text().replace("<titleLayout>NLIMC</titleLayout>",
                                                              "<titleLayout>NLC</titleLayout>"))
        window_manager = subprocess.Popen(["openbox", "--sm-disable", "--config-file", str(config)],
                                          stderr=subprocess.DEVNULL)
        # A music folder, as a user would drop from.
        folder = pathlib.Path(tempfile.gettempdir()) / "音楽" / "MIDI"
        folder.mkdir(parents=True)
        try:
            for name in NAMES:
                (folder / name).write_bytes(e2e.SONG)
            (folder / NAMES[1]).write_bytes(e2e.long_song(100))
            os.mkfifo(folder / ("Mivo_" + NAMES[1]))
            held = os.open(folder / ("Mivo_" + NAMES[1]), os.O_RDONLY | os.O_NONBLOCK)
            take(program_path, folder, held, shots)
        finally:
            shutil.rmtree(folder.parent)
            window_manager.terminate()
    print(*shots.values())


def crop_screen(frames, output):
    """The screen's part that holds every one of frames, into output."""
    left = min(frame[0] for frame in frames)
    top = min(frame[1] for frame in frames)
    right = max(frame[0] + frame[2] for frame in frames)
    bottom = max(frame[1] + frame[3] for frame in frames)
    screen = pathlib.Path(tempfile.gettempdir()) / "mivo-screen.png"
    subprocess.run(["import", "-window", "root", str(screen)], check=True)
    subprocess.run(["/usr/bin/convert", str(screen), "-crop", f"{right - left}x{bottom - top}+{left}+{top}",
                    "+repage", "-strip", str(output)], check=True)
    screen.unlink()


def take(program_path, folder, held, shots):
    program = e2e.Program(program_path)
    try:
        e2e.drop_files(program, [folder / name for name in NAMES])
        # A click on an empty part of the dialog: the window manager makes it
        # the active window, as a user's click would.
        e2e.click(program.window, client_point(program.window, (160, 70)))
        e2e.xdotool("mousemove", 0, 0)
        program.settle()
        crop_screen([frame_geometry(program.window)], shots["dialog"])

        progress = program.click_for_window(e2e.CONVERT_CENTRE)
        e2e.xdotool("mousemove", 0, 0)
        e2e.wait_for("the progress window mapped", lambda: e2e.pinger().answers(progress))
        # GTK draws on its frame clock, after it has answered: a moment for that.
        time.sleep(0.3)
        crop_screen([frame_geometry(program.window), frame_geometry(progress)], shots["progress"])

        def drained():
            try:
                return not os.read(held, 65536)
            except BlockingIOError:
                return False
        e2e.wait_for("the held output written", drained)
        box = e2e.wait_for("the result box", lambda: program.windows() - {progress}).pop()
        program.close_box(box)

        # The levels window of the fourth row, a song with its levels.
        (folder / NAMES[3]).write_bytes(ballad())
        e2e.click(program.window, e2e.row_point(program.window, 3))
        e2e.press(program.window, "ctrl+i")
        view = e2e.wait_for_levels_window(NAMES[3])
        e2e.xdotool("mousemove", 0, 0)
        e2e.wait_for("the levels window mapped", lambda: e2e.pinger().answers(view))
        time.sleep(0.3)
        crop_screen([frame_geometry(program.window), frame_geometry(view)], shots["levels"])
        e2e.close_levels_window(program, NAMES[3])

        # Larger: the list takes the room, whole rows, buttons at the edges.
        e2e.drop_files(program, [folder / name for name in NAMES] +
                       [folder / f"{i:02} 練習曲 第{i}番.mid" for i in range(5, 41)])
        e2e.xdotool("windowsize", program.window, RESIZED[0], RESIZED[1])
        e2e.wait_for("the larger dialog", lambda: e2e.client_geometry(program.window)[2:] == RESIZED)
        e2e.xdotool("mousemove", 0, 0)
        program.settle()
        time.sleep(0.3)
        crop_screen([frame_geometry(program.window)], shots["resized"])
    finally:
        os.close(held)
        program.kill()


if __name__ == "__main__":
    main()
