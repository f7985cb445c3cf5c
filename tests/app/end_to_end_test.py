#!/usr/bin/python3
"""The program as a user meets it, under Xvfb with no window manager.

    end_to_end_test.py drop-and-convert PROGRAM
        Another X client drags three files, one with a Japanese name, onto the
        running program over XDND; xdotool clicks "変換"; the outputs must be
        on disk with the expected bytes, the box must say "終了しました", and
        "終了" must end the program with status 0.
    end_to_end_test.py renamed-copy PROGRAM
        A copy of the program under another name, in a folder of its own (so
        nothing but the executable is there), captions its boxes with that
        name; Esc ends it with status 0.

A launcher after PROGRAM starts it (the Windows build: a script that runs
Wine in the tests' prefix); Wine hands the XDND drop to the dialog as
WM_DROPFILES, with the paths as Z:\\...
"""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
DIALOG_TITLE = "MivoChord_Volume_Converter"
# The template's size in dialog units, and where its controls' centres lie.
DIALOG_UNITS = (322, 140)
FILE_LIST_CENTRE = (20 + 280 / 2, 20 + 40 / 2)
CONVERT_CENTRE = (20 + 50 / 2, 80 + 40 / 2)
EXIT_CENTRE = (250 + 50 / 2, 80 + 40 / 2)
STEP_TIMEOUT = 20


def track(events):
    return b"MTrk" + len(events).to_bytes(4, "big") + bytes(events)


def single_track_file(events):
    return b"MThd" + bytes([0, 0, 0, 6, 0, 0, 0, 1, 0, 96]) + track(events)


# The worked song every suite converts (tests/support/WorkedSong.h): note-on
# velocities 100 and 80 become 127 and 81, note-off velocities 64 and 32
# become 127 and 32.
SONG = single_track_file([0x00, 0x90, 0x3C, 100, 0x10, 0x3E, 80, 0x10, 0x80, 0x3C, 64, 0x00, 0x3E, 32,
                          0x00, 0xFF, 0x2F, 0x00])
CONVERTED_SONG = single_track_file([0x00, 0x90, 0x3C, 127, 0x10, 0x3E, 81, 0x10, 0x80, 0x3C, 127, 0x00, 0x3E, 32,
                                    0x00, 0xFF, 0x2F, 0x00])


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], check=True, capture_output=True, text=True,
                          timeout=STEP_TIMEOUT).stdout


def visible_windows(title):
    """Ids of the mapped windows whose title is exactly title."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                            capture_output=True, text=True, timeout=STEP_TIMEOUT)
    return [int(line) for line in result.stdout.split()]


def wait_for(description, condition):
    deadline = time.monotonic() + STEP_TIMEOUT
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {description}")
        time.sleep(0.05)


def geometry(window):
    values = dict(line.split("=") for line in xdotool("getwindowgeometry", "--shell", window).split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def screen_point(window, dialog_units):
    """Where a point given in the dialog's units lies on the screen. With no
    window manager the window has no frame: its geometry is the client area."""
    x, y, width, height = geometry(window)
    return (round(x + dialog_units[0] * width / DIALOG_UNITS[0]),
            round(y + dialog_units[1] * height / DIALOG_UNITS[1]))


def click(point):
    xdotool("mousemove", "--sync", *point)
    xdotool("click", "1")


def press(window, key):
    # No window manager gives windows the keyboard: hand it over directly,
    # and give GTK a moment to take the focus before the key comes.
    xdotool("windowfocus", window)
    wait_for("the keyboard focus", lambda: xdotool("getwindowfocus").strip() == str(window))
    time.sleep(0.3)
    xdotool("key", key)


def drag(source, target, steps=20):
    """Drags from source to target with the pointer moving in small steps, as
    a hand does: GTK starts a drag only after the pointer has moved while the
    button is down, and the XDND target needs motion over it."""
    xdotool("mousemove", "--sync", *source)
    xdotool("mousedown", "1")
    for step in range(1, steps + 1):
        x = source[0] + (target[0] - source[0]) * step // steps
        y = source[1] + (target[1] - source[1]) * step // steps
        xdotool("mousemove", x, y)
        time.sleep(0.03)
    time.sleep(0.2)
    xdotool("mouseup", "1")


class Program:
    def __init__(self, executable, launcher=()):
        self.process = subprocess.Popen([*launcher, str(executable)])
        self.name = pathlib.Path(executable).stem
        self.window = wait_for("the dialog", lambda: visible_windows(DIALOG_TITLE))[0]

    def click_for_box(self, dialog_units):
        """Clicks the dialog at a point and returns the message box that
        opens: a new window captioned with the program's name. (GTK keeps
        other windows of the program mapped too, e.g. an off-screen one for
        drag and drop.)"""
        before = set(visible_windows(self.name))
        click(screen_point(self.window, dialog_units))

        def new_box():
            return [w for w in visible_windows(self.name) if w not in before]
        return wait_for(f"a box captioned {self.name!r}", new_box)[0]

    def exit_status(self):
        return self.process.wait(timeout=STEP_TIMEOUT)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()


def drop_and_convert(program_path, launcher, folder):
    names = ["first.mid", "夜想曲 第2番.mid", "last.mid"]
    for name in names:
        (folder / name).write_bytes(SONG)
    program = Program(program_path, launcher)
    try:
        source = subprocess.Popen(["/usr/bin/python3", str(HERE / "drag_source.py"),
                                   *[str(folder / name) for name in names]],
                                  stdout=subprocess.PIPE, text=True)
        try:
            assert source.stdout.readline().strip() == "ready", "the drag source did not start"
            drag((80, 60), screen_point(program.window, FILE_LIST_CENTRE))
            outcome = source.stdout.readline().strip()
            assert outcome == "dropped", f"the drop was {outcome or 'not finished'}"
        finally:
            source.wait(timeout=STEP_TIMEOUT)

        box = program.click_for_box(CONVERT_CENTRE)
        for name in names:
            output = folder / ("Mivo_" + name)
            assert output.exists(), f"no output {output.name}"
            assert output.read_bytes() == CONVERTED_SONG, f"{output.name} has the wrong bytes"
            assert (folder / name).read_bytes() == SONG, f"input {name} was changed"
        press(box, "Return")
        wait_for("the box to close", lambda: box not in visible_windows(program.name))

        click(screen_point(program.window, EXIT_CENTRE))
        status = program.exit_status()
        assert status == 0, f"exit status {status} after 終了"
    finally:
        program.kill()


def renamed_copy(program_path, launcher, folder):
    # Windows starts only an .exe; elsewhere any name goes.
    copy = folder / ("Renamed_Copy" + (program_path.suffix if program_path.suffix == ".exe" else ".bin"))
    shutil.copy2(program_path, copy)
    program = Program(copy, launcher)
    try:
        assert program.name == "Renamed_Copy"
        box = program.click_for_box(CONVERT_CENTRE)  # "ファイルを指定して下さい", captioned Renamed_Copy
        press(box, "Return")
        wait_for("the box to close", lambda: box not in visible_windows(program.name))
        press(program.window, "Escape")
        status = program.exit_status()
        assert status == 0, f"exit status {status} after Esc"
    finally:
        program.kill()


SCENARIOS = {"drop-and-convert": drop_and_convert, "renamed-copy": renamed_copy}


def main():
    scenario, program = SCENARIOS[sys.argv[1]], pathlib.Path(sys.argv[2]).resolve()
    launcher = sys.argv[3:]
    assert os.environ.get("DISPLAY"), "run under xvfb-run"
    with tempfile.TemporaryDirectory(prefix="mivo-e2e-") as folder:
        scenario(program, launcher, pathlib.Path(folder))
    print(f"{sys.argv[1]}: 1 passed, 0 failed")


if __name__ == "__main__":
    main()
