#!/usr/bin/python3
"""The program as a user meets it, under Xvfb.

    end_to_end_test.py drop-and-convert PROGRAM
        Another X client drags three files, one with a Japanese name, onto the
        running program over XDND; xdotool clicks "変換"; the outputs must be
        on disk with the expected bytes, the box must say "終了しました", and
        "終了" must end the program with status 0.
    end_to_end_test.py renamed-copy PROGRAM
        A copy of the program under another name, in a folder of its own (so
        nothing but the executable is there), captions its boxes with that
        name; Esc ends it with status 0.
    end_to_end_test.py command-line PROGRAM
        Files given on the command line are listed as a drop of them would
        be: "変換" converts them, and nothing is converted before it. The
        Linux program is started with descriptors 0-2 closed, and holds
        /dev/null in each throughout, so that no file it opens becomes its
        standard input, output or error.
    end_to_end_test.py large-drops PROGRAM
        A drop of 30,000 paths is taken and the program goes on answering (the
        Windows build once ended silently under Wine); a drop of 100,000 is
        refused with "ファイルが多過ぎます" once the drop has ended.
    end_to_end_test.py keyboard PROGRAM
        Files copied to the clipboard as a file manager copies them (a
        text/uri-list, offered by xclip; Wine turns it into CF_HDROP) and
        pasted with Ctrl+V are listed as a drop of them: a folder among them
        stands for its MIDI files, and "変換" converts exactly those. Ctrl+O
        opens the file chooser, and the file typed into it is converted next.
    end_to_end_test.py refused-drop PROGRAM
        A drop made while a box is open is refused, and the drag source is
        told so; once the box is closed a drop is taken again.
    end_to_end_test.py least-size PROGRAM
        Under a window manager, a resize to 200 x 80 leaves the window at
        the least size of its layout.
    end_to_end_test.py levels-view PROGRAM
        The levels window of a listed file opens from its row by a double
        click, by Ctrl+I and by the row's menu, captioned with the file's
        name, and closes back to the list; a file that would not convert
        shows its box instead. Nothing is written.
    end_to_end_test.py progress-and-stop PROGRAM
        Under a window manager (openbox), a run long enough for the progress
        window: the window opens (with no maximise box, the dialog under it
        resizable), the program answers the window manager's
        ping (_NET_WM_PING) throughout, and "中止" (clicked), then Esc in a
        second run, stop it: the files before are converted whole, none after.

A launcher after PROGRAM starts it (the Windows build: a script that runs
Wine in the tests' prefix); Wine hands the XDND drop to the dialog as
WM_DROPFILES, with the paths as Z:\\...

Nothing here waits a fixed time: each step waits for what it needs, a window
on screen, the drag source's report, or the program's answer to a ping,
which comes only once it has handled every event sent before it.
"""

import ast
import ctypes
import os
import pathlib
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

HERE = pathlib.Path(__file__).resolve().parent
LAYOUT = HERE.parent.parent / "res" / "IDD_MAIN_DIALOG.xrc"
DIALOG_TITLE = "MivoChord_Volume_Converter"
STEP_TIMEOUT = 30
# A long listing opens its progress window half a second in (the dialog's
# delay); this is how long a test looks for it before taking the listing as
# done without one (under Wine, where a listing of many paths is slow and a
# loaded machine may open the window late, longer), and how long the listing
# may then take.
LISTING_WINDOW_WAIT = 2
LISTING_WINDOW_WAIT_UNDER_WINE = 15
LISTING_TIMEOUT = 300


CATALOG = HERE.parent.parent / "po" / "en.po"


def english_texts():
    """The catalog's English texts, by their keys (the program's own texts)."""
    texts, fields, current = {}, {}, None
    for line in CATALOG.read_text(encoding="utf-8").splitlines() + [""]:
        if line.startswith(("msgid ", "msgstr ")):
            current, _, quoted = line.partition(" ")
            fields[current] = ast.literal_eval(quoted)
        elif line.startswith('"') and current:
            fields[current] += ast.literal_eval(line)
        elif not line.strip() and "msgstr" in fields:
            texts[fields["msgid"]] = fields["msgstr"]
            fields, current = {}, None
    return texts


def shown(text):
    """One of the program's own texts as the test expects it shown: in
    English where the suite runs in English (MIVO_TEST_LANGUAGE=en)."""
    return english_texts()[text] if os.environ.get("MIVO_TEST_LANGUAGE") == "en" else text


def read_layout():
    """Each window's size and each control's centre, in dialog units, from
    the layout the program is built from."""
    namespace = {"x": "http://www.wxwidgets.org/wxxrc"}
    root = ElementTree.parse(LAYOUT).getroot()

    def pair(text):
        first, second = text.rstrip("d").split(",")
        return int(first), int(second)
    sizes, centres = {}, {}
    for window in root.findall("x:object", namespace):
        sizes[window.get("name")] = pair(window.find("x:size", namespace).text)
        for control in window.findall("x:object", namespace):
            if control.get("name"):
                (x, y), (w, h) = (pair(control.find(tag, namespace).text) for tag in ("x:pos", "x:size"))
                centres[control.get("name")] = (window.get("name"), (x + w / 2, y + h / 2))
    return sizes, centres


SIZES, CENTRES = read_layout()
DIALOG_UNITS = SIZES["IDD_MAIN_DIALOG"]
FILE_LIST_CENTRE = CENTRES["IDC_FILE_LIST"][1]
CONVERT_CENTRE = CENTRES["IDC_CONVERT"][1]
EXIT_CENTRE = CENTRES["IDC_EXIT"][1]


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


def long_song(velocity):
    """About 300 KB, more than a pipe holds (as in the C++ GUI tests)."""
    return single_track_file([0x00, 0x90, 0x3C, velocity] + [0x00, 0x3C, velocity] * 100_000 +
                             [0x00, 0xFF, 0x2F, 0x00])


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], check=True, capture_output=True, text=True,
                          timeout=STEP_TIMEOUT).stdout


def visible_windows(title):
    """Ids of the mapped windows whose title is exactly title."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                            capture_output=True, text=True, timeout=STEP_TIMEOUT)
    return [int(line) for line in result.stdout.split()]


def wait_for(description, condition, timeout=STEP_TIMEOUT):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {description}")
        time.sleep(0.05)


class XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", XClientMessage), ("pad", ctypes.c_long * 24)]


class Pinger:
    """_NET_WM_PING as a window manager sends it: the client answers by
    sending the message back to the root window, from its event loop, after
    every event before it. A window that does not answer within a few seconds
    is one the window manager reports as not responding."""
    CLIENT_MESSAGE = 33
    SUBSTRUCTURE_NOTIFY_MASK = 1 << 19

    def __init__(self):
        self.x = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XInternAtom.restype = ctypes.c_ulong
        self.x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                      ctypes.POINTER(XEvent)]
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        # A window that has gone (a box just closed) is no reason to end the test.
        self.ignore_errors = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda *_: 0)
        self.x.XSetErrorHandler(self.ignore_errors)
        self.display = self.x.XOpenDisplay(None)
        assert self.display, "cannot open the X display"
        self.root = self.x.XDefaultRootWindow(self.display)
        self.protocols = self.x.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        self.ping_atom = self.x.XInternAtom(self.display, b"_NET_WM_PING", 0)
        self.x.XSelectInput(self.display, self.root, self.SUBSTRUCTURE_NOTIFY_MASK)
        self.stamp = 1000

    def answers(self, window, timeout=5.0):
        """Whether window answers a ping within timeout seconds."""
        self.stamp += 1
        event = XEvent()
        event.xclient.type = self.CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = self.protocols
        event.xclient.format = 32
        for i, value in enumerate([self.ping_atom, self.stamp, window, 0, 0]):
            event.xclient.data[i] = value
        self.x.XSendEvent(self.display, window, 0, 0, ctypes.byref(event))
        self.x.XFlush(self.display)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while self.x.XPending(self.display):
                reply = XEvent()
                self.x.XNextEvent(self.display, ctypes.byref(reply))
                message = reply.xclient
                if (reply.type == self.CLIENT_MESSAGE and message.message_type == self.protocols and
                        message.data[0] == self.ping_atom and message.data[1] == self.stamp):
                    return True
            time.sleep(0.01)
        return False

    def settle(self, window):
        """Waits until the program has handled every event sent so far."""
        assert self.answers(window, STEP_TIMEOUT), "the program does not answer"


PINGER = None


def pinger():
    global PINGER
    if PINGER is None:
        PINGER = Pinger()
    return PINGER


def client_geometry(window):
    """Left, top, width and height of the window's client area on screen,
    with or without a window manager's frame around it."""
    info = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True, check=True,
                          timeout=STEP_TIMEOUT).stdout
    value = {key.strip(): val.strip() for key, _, val in (line.partition(":") for line in info.splitlines())}
    return (int(value["Absolute upper-left X"]), int(value["Absolute upper-left Y"]),
            int(value["Width"]), int(value["Height"]))


def window_property(window, name):
    result = subprocess.run(["xprop", "-id", str(window), name], capture_output=True, text=True,
                            timeout=STEP_TIMEOUT)
    return result.stdout if result.returncode == 0 else ""


def is_tooltip(window):
    return "_NET_WM_WINDOW_TYPE_TOOLTIP" in window_property(window, "_NET_WM_WINDOW_TYPE")


def screen_point(window, dialog_units, window_units=DIALOG_UNITS):
    """Where a point given in a window's dialog units lies on the screen."""
    x, y, width, height = client_geometry(window)
    return (round(x + dialog_units[0] * width / window_units[0]),
            round(y + dialog_units[1] * height / window_units[1]))


def click(window, point, settle=True):
    xdotool("mousemove", "--sync", *point)
    xdotool("click", "1")
    if settle:
        pinger().settle(window)


def press(window, key):
    # With no window manager nobody gives windows the keyboard: hand it over
    # directly, and let the program take the focus before the key comes.
    xdotool("windowfocus", window)
    wait_for("the keyboard focus", lambda: xdotool("getwindowfocus").strip() == str(window))
    pinger().settle(window)
    xdotool("key", key)


def read_line(stream, timeout=STEP_TIMEOUT):
    ready, _, _ = select.select([stream], [], [], timeout)
    return stream.readline().strip() if ready else ""


def drag(source, start, target, steps=20):
    """Drags from start to target with the pointer moving in steps, as a
    hand does (GTK starts a drag only after the pointer has moved while the
    button is down, and the XDND target needs motion over it), and lets go
    once the target has accepted the files. Returns how the drag ended."""
    xdotool("mousemove", "--sync", *start)
    xdotool("mousedown", "1")
    for step in range(1, steps + 1):
        xdotool("mousemove", "--sync", start[0] + (target[0] - start[0]) * step // steps,
                start[1] + (target[1] - start[1]) * step // steps)
    line = read_line(source.stdout)
    assert line == "accepted", f"the target did not accept the drag ({line or 'no answer'})"
    xdotool("mouseup", "1")
    while line == "accepted":
        line = read_line(source.stdout)
    return line


def drop_files(program, paths):
    listing = tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".txt", delete=False)
    listing.write("".join(f"{path}\n" for path in paths))
    listing.close()
    source = subprocess.Popen(["/usr/bin/python3", str(HERE / "drag_source.py"), "@" + listing.name],
                              stdout=subprocess.PIPE, text=True)
    try:
        assert read_line(source.stdout) == "ready", "the drag source did not start"
        source_window = wait_for("the drag source's window", lambda: visible_windows("drag source"))[0]
        x, y, width, height = client_geometry(source_window)
        outcome = drag(source, (x + width // 2, y + height // 2), screen_point(program.window, FILE_LIST_CENTRE))
        assert outcome == "dropped", f"the drop was {outcome or 'not finished'}"
    finally:
        source.wait(timeout=STEP_TIMEOUT)
        os.unlink(listing.name)
    program.settle()


def close_standard_descriptors():
    for descriptor in (0, 1, 2):
        os.close(descriptor)


class Program:
    def __init__(self, executable, launcher=(), arguments=(), cwd=None, standard_closed=False):
        self.process = subprocess.Popen([*launcher, str(executable), *map(str, arguments)], cwd=cwd,
                                        preexec_fn=close_standard_descriptors if standard_closed else None)
        self.name = pathlib.Path(executable).stem
        self.window = wait_for("the dialog", lambda: visible_windows(DIALOG_TITLE))[0]
        self.settle()

    def settle(self):
        pinger().settle(self.window)

    def windows(self):
        """The program's windows captioned with its name: boxes and the
        progress window; not the off-screen one that GTK maps for drag and
        drop, nor the list's tooltip (GDK captions every window with the
        program's name)."""
        def on_screen(window):
            try:
                x, y, width, height = client_geometry(window)
            except subprocess.CalledProcessError:  # gone meanwhile
                return False
            return x + width > 0 and y + height > 0
        return {w for w in visible_windows(self.name)
                if w != self.window and on_screen(w) and not is_tooltip(w)}

    def click_for_window(self, dialog_units, before=None):
        """Clicks the dialog at a point and returns the window that opens."""
        before = self.windows() if before is None else before
        click(self.window, screen_point(self.window, dialog_units))
        return wait_for(f"a window captioned {self.name!r}", lambda: self.windows() - before).pop()

    def close_box(self, box):
        press(box, "Return")
        wait_for("the box to close", lambda: box not in visible_windows(self.name))

    def exit_status(self):
        return self.process.wait(timeout=STEP_TIMEOUT)

    def standard_descriptors(self):
        """What the program's descriptors 0-2 are open to (Linux)."""
        return [os.readlink(f"/proc/{self.process.pid}/fd/{descriptor}") for descriptor in (0, 1, 2)]

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()


def expect_outputs(folder, names, converted=CONVERTED_SONG):
    for name in names:
        output = folder / ("Mivo_" + name)
        assert output.exists(), f"no output {output.name}"
        assert output.read_bytes() == converted, f"{output.name} has the wrong bytes"


def drop_and_convert(program_path, launcher, folder):
    names = ["first.mid", "夜想曲 第2番.mid", "last.mid"]
    for name in names:
        (folder / name).write_bytes(SONG)
    program = Program(program_path, launcher)
    try:
        drop_files(program, [folder / name for name in names])
        box = program.click_for_window(CONVERT_CENTRE)
        expect_outputs(folder, names)
        for name in names:
            assert (folder / name).read_bytes() == SONG, f"input {name} was changed"
        program.close_box(box)
        click(program.window, screen_point(program.window, EXIT_CENTRE), settle=False)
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
        box = program.click_for_window(CONVERT_CENTRE)  # "ファイルを指定して下さい", captioned Renamed_Copy
        program.close_box(box)
        press(program.window, "Escape")
        status = program.exit_status()
        assert status == 0, f"exit status {status} after Esc"
    finally:
        program.kill()


def command_line(program_path, launcher, folder):
    names = ["b.mid", "曲 二.mid", "a.mid"]
    for name in names:
        (folder / name).write_bytes(SONG)
    # Windows has no such descriptors: a program's files are handles.
    linux = not launcher
    program = Program(program_path, launcher, [folder / name for name in names], standard_closed=linux)
    try:
        assert not list(folder.glob("Mivo_*")), "files were converted before 変換"
        box = program.click_for_window(CONVERT_CENTRE)
        expect_outputs(folder, names)
        if linux:
            assert program.standard_descriptors() == ["/dev/null"] * 3, \
                f"descriptors 0-2 open to {program.standard_descriptors()}"
        program.close_box(box)
        press(program.window, "Escape")
        assert program.exit_status() == 0
    finally:
        program.kill()


def is_progress_window(window):
    """Whether a window of the program has the progress window's shape (its
    layout's proportions), which no message box has."""
    try:
        _, _, width, height = client_geometry(window)
    except subprocess.CalledProcessError:  # gone meanwhile
        return False
    units = SIZES["IDD_PROGRESS_DIALOG"]
    return abs(width * units[1] - height * units[0]) <= 0.03 * width * units[1]


def wait_until_listed(program, under_wine):
    """Waits until the listing of a drop has ended. Each dropped path is
    looked at (a folder stands for its files), which under Wine takes long
    enough for many thousand paths that the progress window opens, half a
    second in: the list is in once that window, if it opened, has closed."""
    def progress_windows():
        return {w for w in program.windows() if is_progress_window(w)}
    try:
        wait_for("the progress window of a long listing", progress_windows,
                 timeout=LISTING_WINDOW_WAIT_UNDER_WINE if under_wine else LISTING_WINDOW_WAIT)
    except AssertionError:
        return  # listed before the progress window was due
    wait_for("the listing to end", lambda: not progress_windows(), timeout=LISTING_TIMEOUT)


def large_drops(program_path, launcher, folder):
    under_wine = bool(launcher)
    program = Program(program_path, launcher)
    try:
        # The paths need not exist: a drop lists whatever it is given.
        drop_files(program, [folder / f"{i:05}.mid" for i in range(30_000)])
        wait_until_listed(program, under_wine)
        assert program.process.poll() is None, "the program ended on a drop of 30,000 paths"
        assert not program.windows(), "a box for a drop within the limit"
        before = program.windows()
        drop_files(program, [folder / f"{i:06}.mid" for i in range(100_000)])
        wait_until_listed(program, under_wine)
        box = wait_for("the box refusing the drop", lambda: program.windows() - before).pop()
        program.close_box(box)
        press(program.window, "Escape")
        assert program.exit_status() == 0
    finally:
        program.kill()


class HeldRun:
    """A run that lasts until the test lets it go. On Linux the output of its
    second file is a FIFO that the test reads only then; under Wine, whose
    files are disk files only, it is a run of many files, stopped long before
    its end (the test runs on one CPU, so one file at a time)."""
    WINE_FILES = 6000

    def __init__(self, folder, under_wine):
        self.folder = folder
        self.under_wine = under_wine
        for old in folder.glob("Mivo_*"):
            old.unlink()
        if under_wine:
            self.names = [f"song{i:05}.mid" for i in range(self.WINE_FILES)]
            for name in self.names:
                (folder / name).write_bytes(SONG)
        else:
            self.names = ["first.mid", "big.mid", "after.mid"]
            for name, data in zip(self.names, [SONG, long_song(100), SONG]):
                (folder / name).write_bytes(data)
            os.mkfifo(folder / "Mivo_big.mid")
            self.fifo = os.open(folder / "Mivo_big.mid", os.O_RDONLY | os.O_NONBLOCK)

    def wait_for_writing(self):
        """Under Wine, waits until the first output is in place: a stop that
        comes while the run still asks after every input, before its first
        write, rightly writes nothing, and the test is of a stop between
        files. On Linux the first output is written before the held one."""
        if self.under_wine:
            first = self.folder / ("Mivo_" + self.names[0])
            wait_for("the first output", first.exists)

    def let_go(self, program):
        """Lets the run go on, and returns the bytes of the held output."""
        if self.under_wine:
            return b""
        written = bytearray()

        def ended():
            try:
                chunk = os.read(self.fifo, 65536)
            except BlockingIOError:
                return False
            written.extend(chunk)
            return not chunk
        wait_for("the held write to end", ended)
        os.close(self.fifo)
        (self.folder / "Mivo_big.mid").unlink()
        return bytes(written)

    def expect_stopped(self, held):
        """Every file before the stop converted whole, none after it."""
        if self.under_wine:
            converted = [(self.folder / ("Mivo_" + name)).exists() for name in self.names]
            count = converted.index(False) if False in converted else len(converted)
            assert 0 < count < len(self.names), f"{count} of {len(self.names)} files converted"
            assert not any(converted[count:]), "a file after the stop was converted"
            expect_outputs(self.folder, self.names[:count])
        else:
            expect_outputs(self.folder, ["first.mid"])
            # The FIFO took no byte after the stop, so the stop ended its write: its
            # reader got the start of the output.
            assert held and long_song(127).startswith(held), "the FIFO got other bytes than the output's start"
            assert not (self.folder / "Mivo_after.mid").exists(), "the file after the stop was converted"


def wait_for_box(program, before):
    return wait_for("a box", lambda: program.windows() - before).pop()


def copy_to_clipboard(paths):
    """Owns the clipboard with the paths as a file manager's copy, until the
    returned process is ended."""
    uris = "".join(f"{pathlib.Path(path).as_uri()}\r\n" for path in paths)
    owner = subprocess.Popen(["xclip", "-selection", "clipboard", "-target", "text/uri-list", "-quiet"],
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, text=True)
    owner.stdin.write(uris)
    owner.stdin.close()
    wait_for("the clipboard's owner", lambda: subprocess.run(
        ["xclip", "-selection", "clipboard", "-target", "TARGETS", "-out"], capture_output=True,
        text=True).stdout.count("text/uri-list"))
    return owner


def windows_path(path, under_wine):
    """A path as the program sees it: under Wine on drive Z:, the Unix root."""
    return "Z:" + str(path).replace("/", "\\") if under_wine else str(path)


def keyboard(program_path, launcher, folder):
    under_wine = bool(launcher)
    (folder / "songs" / "sub").mkdir(parents=True)
    for name in ["a.mid", "b.mid", "chosen.mid", "songs/c.mid", "songs/sub/d.mid", "songs/Mivo_old.mid"]:
        (folder / name).write_bytes(SONG)
    program = Program(program_path, launcher)
    owner = None
    try:
        owner = copy_to_clipboard([folder / "b.mid", folder / "songs", folder / "a.mid"])
        press(program.window, "ctrl+v")
        program.settle()
        box = program.click_for_window(CONVERT_CENTRE)
        expect_outputs(folder, ["b.mid", "a.mid"])
        expect_outputs(folder / "songs", ["c.mid"])
        expect_outputs(folder / "songs" / "sub", ["d.mid"])
        assert not (folder / "Mivo_chosen.mid").exists(), "a file not pasted was converted"
        program.close_box(box)
        for old in folder.glob("**/Mivo_*.mid"):
            if old.name != "Mivo_old.mid":
                old.unlink()

        # The chooser, captioned as the program names it (in English in
        # Wine's C session), takes a typed path.
        def choosers():
            return {w for title in {"MIDIファイルを開く", english_texts()["MIDIファイルを開く"]}
                    for w in visible_windows(title)}
        before = choosers()
        press(program.window, "ctrl+o")
        chooser = wait_for("the file chooser", lambda: choosers() - before).pop()
        if not under_wine:
            press(chooser, "ctrl+l")  # GTK's chooser: the location entry
        # Each key reaches the entry only once the program has handled the
        # ones before (GTK's entry completes names as they are typed).
        program.settle()
        xdotool("type", "--delay", "20", windows_path(folder / "chosen.mid", under_wine))
        program.settle()
        xdotool("key", "Return")
        wait_for("the chooser to close", lambda: chooser not in choosers())
        program.settle()
        box = program.click_for_window(CONVERT_CENTRE)
        expect_outputs(folder, ["chosen.mid"])
        assert not (folder / "Mivo_a.mid").exists(), "the chosen file did not replace the list"
        program.close_box(box)
        press(program.window, "Escape")
        assert program.exit_status() == 0
    finally:
        if owner is not None:
            owner.terminate()
            owner.wait(timeout=STEP_TIMEOUT)
        program.kill()


def refused_drop(program_path, launcher, folder):
    (folder / "song.mid").write_bytes(SONG)
    program = Program(program_path, launcher)
    try:
        box = program.click_for_window(CONVERT_CENTRE)  # nothing listed: "ファイルを指定して下さい"
        # Onto the list's top left, beside the box that covers its middle.
        outcome = drop_files_unanswered(program, [folder / "song.mid"], (30, 24))
        assert outcome == "refused", f"a drop while the box is open was {outcome or 'not finished'}"
        program.close_box(box)
        drop_files(program, [folder / "song.mid"])
        box = program.click_for_window(CONVERT_CENTRE)
        expect_outputs(folder, ["song.mid"])
        program.close_box(box)
        press(program.window, "Escape")
        assert program.exit_status() == 0
    finally:
        program.kill()


def drop_files_unanswered(program, paths, dialog_units):
    """Drags paths onto a point of the dialog and lets go whether or not the
    target has accepted them; returns how the drag ended."""
    source = subprocess.Popen(["/usr/bin/python3", str(HERE / "drag_source.py"), *map(str, paths)],
                              stdout=subprocess.PIPE, text=True)
    try:
        assert read_line(source.stdout) == "ready", "the drag source did not start"
        source_window = wait_for("the drag source's window", lambda: visible_windows("drag source"))[0]
        x, y, width, height = client_geometry(source_window)
        start, target = (x + width // 2, y + height // 2), screen_point(program.window, dialog_units)
        xdotool("mousemove", "--sync", *start)
        xdotool("mousedown", "1")
        for step in range(1, 21):
            xdotool("mousemove", "--sync", start[0] + (target[0] - start[0]) * step // 20,
                    start[1] + (target[1] - start[1]) * step // 20)
        program.settle()
        xdotool("mouseup", "1")
        line = read_line(source.stdout)
        while line == "accepted":
            line = read_line(source.stdout)
        return line
    finally:
        source.wait(timeout=STEP_TIMEOUT)


def start_window_manager():
    manager = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def running():
        result = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True)
        return "window id" in result.stdout
    wait_for("openbox", running)
    return manager


def progress_and_stop(program_path, launcher, folder):
    manager = start_window_manager()
    under_wine = bool(launcher)
    stop_button = CENTRES["IDC_STOP"][1]
    progress_units = SIZES["IDD_PROGRESS_DIALOG"]
    try:
        for way in ["中止", "Escape"]:
            run = HeldRun(folder, under_wine)
            program = Program(program_path, launcher, [folder / name for name in run.names] if not under_wine
                              else [], cwd=folder)
            try:
                if under_wine:
                    drop_files(program, [folder / name for name in run.names])
                progress = program.click_for_window(CONVERT_CENTRE)
                # What the window manager offers: the dialog grows, the
                # progress window neither grows nor is maximised.
                actions = window_property(program.window, "_NET_WM_ALLOWED_ACTIONS")
                assert "_NET_WM_ACTION_RESIZE" in actions, f"the dialog cannot be resized: {actions}"
                actions = window_property(progress, "_NET_WM_ALLOWED_ACTIONS")
                assert "_NET_WM_ACTION_MAXIMIZE" not in actions and "_NET_WM_ACTION_RESIZE" not in actions, \
                    f"the progress window can be resized or maximised: {actions}"
                # The window answers the window manager throughout the run.
                for _ in range(3):
                    assert pinger().answers(program.window), "the dialog does not answer its ping"
                    assert pinger().answers(progress), "the progress window does not answer its ping"
                run.wait_for_writing()
                before = program.windows()
                if way == "中止":
                    # The progress window may close at once (a stop ends the wait for the
                    # FIFO's reader), so the dialog is the one asked to settle.
                    click(progress, screen_point(progress, stop_button, progress_units), settle=False)
                    pinger().settle(program.window)
                else:
                    press(progress, "Escape")
                held = run.let_go(program)
                box = wait_for("the result box", lambda: program.windows() - before).pop()
                wait_for("the progress window to close", lambda: progress not in program.windows())
                run.expect_stopped(held)
                program.close_box(box)
                press(program.window, "Escape")
                assert program.exit_status() == 0
            finally:
                program.kill()
    finally:
        manager.terminate()


def least_size(program_path, launcher, folder):
    """Under a window manager, a resize to less than the layout leaves the
    window at its least size: GTK tells the manager that size, and under
    Wine (which tells it none) the program sets its size back."""
    manager = start_window_manager()
    program = Program(program_path, launcher)
    try:
        least = client_geometry(program.window)[2:]
        xdotool("windowsize", program.window, 200, 80)
        wait_for("the window back at its least size", lambda: client_geometry(program.window)[2:] == least)
        # And it answers at that size: the buttons are there to press.
        press(program.window, "Escape")
        assert program.exit_status() == 0
    finally:
        program.kill()
        manager.terminate()


def row_point(window, row):
    """Where the list's row (from 0) lies on the screen: a little in from the
    list's left edge, a row being about 9 dialog units high (the list is 40
    high in the layout and its top is 20 above its centre)."""
    centre_x, centre_y = FILE_LIST_CENTRE
    return screen_point(window, (centre_x - 120, centre_y - 20 + 5 + 9 * row))


def levels_title(name):
    return f"{name} - {shown('音量データ')}"


def levels_windows(name):
    """The mapped levels windows of the file name: captioned with its name,
    then the window's title in the program's language (Wine in the C locale
    gives the Windows build an English interface, where the suite expects
    the program's own texts)."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(name)} - "],
                            capture_output=True, text=True, timeout=STEP_TIMEOUT)
    return [int(line) for line in result.stdout.split()]


def wait_for_levels_window(name):
    return wait_for(f"the levels window of {name}", lambda: levels_windows(name))[0]


def close_levels_window(program, name):
    press(wait_for_levels_window(name), "Escape")
    wait_for("the levels window to close", lambda: not levels_windows(name))
    program.settle()


def levels_view(program_path, launcher, folder):
    (folder / "song.mid").write_bytes(SONG)
    (folder / "two.mid").write_bytes(b"MThd" + bytes([0, 0, 0, 6, 0, 2, 0, 1, 0, 96]) + track([0, 0xFF, 0x2F, 0]))
    program = Program(program_path, launcher, [folder / "song.mid", folder / "two.mid"])
    try:
        # A double click on the first row.
        xdotool("mousemove", "--sync", *row_point(program.window, 0))
        xdotool("click", "--repeat", "2", "--delay", "80", "1")
        close_levels_window(program, "song.mid")
        # Ctrl+I on the selected row.
        press(program.window, "ctrl+i")
        close_levels_window(program, "song.mid")
        # The row's menu, from the keyboard once it is open.
        before = program.windows()
        xdotool("mousemove", "--sync", *row_point(program.window, 0))
        xdotool("click", "3")
        program.settle()
        xdotool("key", "Down")
        xdotool("key", "Return")
        close_levels_window(program, "song.mid")
        # The second row's file is format 2: its box, not a levels window.
        click(program.window, row_point(program.window, 1))
        press(program.window, "ctrl+i")
        box = wait_for("the box of a file that would not convert", lambda: program.windows() - before).pop()
        assert not levels_windows("two.mid"), "a levels window opened for two.mid"
        program.close_box(box)
        assert not list(folder.glob("Mivo_*")), "looking at a file wrote an output"
        press(program.window, "Escape")
        assert program.exit_status() == 0
    finally:
        program.kill()


SCENARIOS = {"drop-and-convert": drop_and_convert, "renamed-copy": renamed_copy, "command-line": command_line,
             "large-drops": large_drops, "keyboard": keyboard, "refused-drop": refused_drop,
             "progress-and-stop": progress_and_stop, "least-size": least_size, "levels-view": levels_view}


def main():
    scenario, program = SCENARIOS[sys.argv[1]], pathlib.Path(sys.argv[2]).resolve()
    launcher = sys.argv[3:]
    assert os.environ.get("DISPLAY"), "run under xvfb-run"
    with tempfile.TemporaryDirectory(prefix="mivo-e2e-") as folder:
        scenario(program, launcher, pathlib.Path(folder))
    print(f"{sys.argv[1]}: 1 passed, 0 failed")


if __name__ == "__main__":
    main()
