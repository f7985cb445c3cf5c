#!/usr/bin/python3
"""What a screen reader finds in the program: its AT-SPI tree, under Xvfb.

    accessibility_test.py PROGRAM

Run inside a D-Bus session of its own (dbus-run-session), where the program's
GTK starts the accessibility bus. Every control of the dialog must have its
role and name, idle and during a run, and the progress window's too: the
list named by its label, the bar a progress bar named for what it measures
with the run's value, and no label related to a control it does not label
(a screen reader reads such a label in the control's place). The bar tells
a change of its value once, not each time the window reads the run. The
levels window names each kind's count and largest value, in a label and in
its histogram's name. A failed file's box tells that file in its
description, and once it has closed the file's row has the focus; a
file-error box about a long path keeps within three quarters of the screen.
"""

import os
import pathlib
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import end_to_end_test as e2e  # noqa: E402



SCREEN_WIDTH = 1280  # the tests' Xvfb screen


def row_of(path):
    """A listed path's row: its name, then its folder."""
    path = pathlib.PurePath(path)
    return f"{path.name} — {path.parent}"


def tree(node):
    """(role, name, relations, value) of node and of each node under it,
    depth first; relations as (kind, target names), value as (current,
    largest) for the nodes that have one."""
    relations = []
    for relation in node.get_relation_set():
        targets = [relation.get_target(i).get_name() for i in range(relation.get_n_targets())]
        relations.append((relation.get_relation_type().value_nick, targets))
    value = None
    if "Value" in node.get_interfaces():
        value = (Atspi.Value.get_current_value(node), Atspi.Value.get_maximum_value(node))
    entry = (node.get_role_name(), node.get_name(), relations, value)
    entries = [entry]
    for i in range(node.get_child_count()):
        entries.extend(tree(node.get_child_at_index(i)))
    return entries


def application(name):
    def find():
        desktop = Atspi.get_desktop(0)
        found = [desktop.get_child_at_index(i) for i in range(desktop.get_child_count())]
        return next((a for a in found if a is not None and a.get_name() == name), None)
    return e2e.wait_for(f"the accessible application {name!r}", find)


def windows(app):
    return [app.get_child_at_index(i) for i in range(app.get_child_count())]


def controls(window, roles):
    return [entry for entry in tree(window) if entry[0] in roles]


def check_dialog(window, title, rows):
    drop_label = e2e.shown("ここにファイルをDROP")
    assert window.get_name() == title, f"the dialog is named {window.get_name()!r}"
    found = controls(window, {"label", "scroll pane", "table", "push button"})
    expected = [
        # The label relates to the list's scrolled window (nameless, so read
        # by its label); the table in it, which has the focus, has its name.
        ("label", drop_label, [("label-for", [""])], None),
        ("scroll pane", "", [("labelled-by", [drop_label])], None),
        ("table", drop_label, [], None),
        ("push button", e2e.shown("変換"), [], None),
        ("push button", e2e.shown("終了"), [], None),
    ]
    assert found == expected, f"the dialog's controls are {found}"
    cells = [entry[1] for entry in tree(window) if entry[0] == "table cell"]
    assert cells == [row_of(row) for row in rows], f"the list reads {cells}"


def check_progress(window, title, shown_file, count, fraction):
    assert window.get_name() == title, f"the progress window is named {window.get_name()!r}"
    found = controls(window, {"label", "progress bar", "push button"})
    expected = [
        ("label", shown_file, [], None),
        ("progress bar", e2e.shown("変換の進み具合"), [], (fraction, 1.0)),
        ("label", count, [], None),
        ("push button", e2e.shown("中止"), [], None),
    ]
    assert found == expected, f"the progress window's controls are {found}"


def value_events_meanwhile(seconds):
    """The value changes that reach a screen reader in the next seconds."""
    events = []
    listener = Atspi.EventListener.new(lambda event: events.append(event.source.get_role_name()))
    listener.register("object:property-change:accessible-value")
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        context.iteration(False)
        time.sleep(0.01)
    listener.deregister("object:property-change:accessible-value")
    return events


def focused_cells(window):
    cells = []

    def walk(node):
        if node.get_role_name() == "table cell" and node.get_state_set().contains(Atspi.StateType.FOCUSED):
            cells.append(node.get_name())
        for i in range(node.get_child_count()):
            walk(node.get_child_at_index(i))
    walk(window)
    return cells


def convert_for_box(program, app):
    """Presses "変換" and returns the box that opens, as an X window and as
    the accessible window it is."""
    box = program.click_for_window(e2e.CONVERT_CENTRE)

    def boxes():
        # Not the dialog, nor the nameless window GTK keeps for drag and drop.
        return [w for w in windows(app)[1:] if w.get_name() == program.name
                and w.get_state_set().contains(Atspi.StateType.SHOWING)]
    return box, e2e.wait_for("the box's tree", boxes)[0]


def check_failed_file(program, app, folder):
    """The box of a failed file: its text as the run gives it, the file in
    its description; once it has closed, the file's row has the focus."""
    paths = [folder / "song.mid", folder / "broken.mid", folder / "after.mid"]
    for path, data in zip(paths, [e2e.SONG, b"MThd", e2e.SONG]):
        path.write_bytes(data)
    e2e.drop_files(program, paths)
    e2e.wait_for("the listed files", lambda: len(controls(windows(app)[0], {"table cell"})) == 3)
    box, accessible_box = convert_for_box(program, app)
    texts = [entry[1] for entry in tree(accessible_box) if entry[0] == "label"]
    assert e2e.shown("変換できないMIDIフォーマットです") in texts, f"the box reads {texts}"
    assert accessible_box.get_description() == str(paths[1]), \
        f"the box is described as {accessible_box.get_description()!r}"
    program.close_box(box)
    e2e.wait_for("the failed file's row focused", lambda: focused_cells(windows(app)[0]) == [row_of(paths[1])])


def check_long_path_box(program, app, folder):
    """A file-error box about a long path stays within three quarters of the
    screen, and the output's name shows whole in it."""
    deep = folder / ("f" * 60) / ("g" * 60) / ("h" * 60)
    deep.mkdir(parents=True)
    name = "02_交響曲第九番ニ短調作品125合唱付き完全版.mid"
    (deep / name).write_bytes(e2e.SONG)
    (deep / ("Mivo_" + name)).symlink_to("/dev/full")
    e2e.drop_files(program, [deep / name])
    e2e.wait_for("the listed file", lambda: len(controls(windows(app)[0], {"table cell"})) == 1)
    box, accessible_box = convert_for_box(program, app)
    _, _, width, _ = e2e.client_geometry(box)
    assert width <= SCREEN_WIDTH * 3 // 4, f"the box is {width} px wide"
    lines = "\n".join(entry[1] for entry in tree(accessible_box) if entry[0] == "label").splitlines()
    assert f"Mivo_{name}." in lines, f"the box reads {lines}"
    program.close_box(box)


def check_levels(app, program, box_count):
    """The levels window of the first row (the worked song): each kind's
    figures, count and largest value, as a label and as the name of its
    histogram."""
    e2e.click(program.window, e2e.row_point(program.window, 0))
    e2e.press(program.window, "ctrl+i")
    e2e.wait_for_levels_window("first.mid")
    e2e.wait_for("the levels window's tree", lambda: len(windows(app)) == box_count + 1)
    view = windows(app)[-1]
    assert view.get_name() == e2e.levels_title("first.mid"), f"the levels window is named {view.get_name()!r}"
    entries = tree(view)
    for kind, count, largest in [("音量", 0, 0), ("エクスプレッション", 0, 0), ("ノートオン", 2, 100),
                                 ("ノートオフ", 2, 64)]:
        figures = f"{e2e.shown(kind)}: {e2e.shown('個数')} {count}, {e2e.shown('最大')} {largest}"
        roles = sorted(entry[0] for entry in entries if entry[1] == figures)
        assert "label" in roles and len(roles) == 2, f"{figures!r} is read as {roles} in {entries}"
    e2e.close_levels_window(program, "first.mid")


def main():
    program_path = pathlib.Path(sys.argv[1]).resolve()
    assert os.environ.get("DBUS_SESSION_BUS_ADDRESS"), "run under dbus-run-session"
    with tempfile.TemporaryDirectory(prefix="mivo-a11y-") as folder_name:
        folder = pathlib.Path(folder_name)
        run = e2e.HeldRun(folder, under_wine=False)
        paths = [str(folder / name) for name in run.names]
        program = e2e.Program(program_path, arguments=paths, cwd=folder)
        try:
            app = application(program.name)
            e2e.wait_for("the listed files", lambda: [c[1] for c in tree(windows(app)[0]) if c[0] == "table cell"]
                         == [row_of(path) for path in paths])
            check_dialog(windows(app)[0], program.name, paths)
            # The run is held in its second file: 2 of 3, one third written
            # and the second read, its write waiting: half the bar.
            program.click_for_window(e2e.CONVERT_CENTRE)
            e2e.wait_for("the progress window's tree", lambda: len(windows(app)) == 2)
            dialog, progress = windows(app)
            e2e.wait_for("the count of the file in progress",
                         lambda: any(c[1] == "2 / 3" for c in tree(progress)))
            e2e.wait_for("the bar with the second file read",
                         lambda: any(c[3] == (0.5, 1.0) for c in controls(progress, {"progress bar"})))
            check_dialog(dialog, program.name, paths)
            check_progress(progress, program.name, paths[1], "2 / 3", 0.5)
            # Held, the run's value stays: nothing to tell.
            events = value_events_meanwhile(1.5)
            assert not events, f"{len(events)} value events while the value stayed"
            assert run.let_go(program) == e2e.long_song(127)
            box = e2e.wait_for("the run's box", lambda: len(windows(app)) == 2 and program.windows())
            program.close_box(box.pop())
            check_levels(app, program, 1)
            check_failed_file(program, app, folder)
            check_long_path_box(program, app, folder)
        finally:
            program.kill()
    print("accessibility: 3 passed, 0 failed")


if __name__ == "__main__":
    main()
