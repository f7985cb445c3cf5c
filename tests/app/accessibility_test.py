#!/usr/bin/python3
"""What a screen reader finds in the program: its AT-SPI tree, under Xvfb.

    accessibility_test.py PROGRAM

Run inside a D-Bus session of its own (dbus-run-session), where the program's
GTK starts the accessibility bus. Every control of the dialog must have its
role and name, idle and during a run, and the progress window's too: the
list named by its label, the bar a progress bar with the run's value, and no
label related to a control it does not label (a screen reader reads such a
label in the control's place). The levels window names each kind's count
and largest value, in a label and in its histogram's name.
"""

import os
import pathlib
import sys
import tempfile

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import end_to_end_test as e2e  # noqa: E402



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
    assert cells == rows, f"the list reads {cells}"


def check_progress(window, title, shown_file, count, fraction):
    assert window.get_name() == title, f"the progress window is named {window.get_name()!r}"
    found = controls(window, {"label", "progress bar", "push button"})
    expected = [
        ("label", shown_file, [], None),
        ("progress bar", "", [], (fraction, 1.0)),
        ("label", count, [], None),
        ("push button", e2e.shown("中止"), [], None),
    ]
    assert found == expected, f"the progress window's controls are {found}"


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
                         == paths)
            check_dialog(windows(app)[0], program.name, paths)
            # The run is held in its second file: 2 of 3, one third written.
            program.click_for_window(e2e.CONVERT_CENTRE)
            e2e.wait_for("the progress window's tree", lambda: len(windows(app)) == 2)
            dialog, progress = windows(app)
            e2e.wait_for("the count of the file in progress",
                         lambda: any(c[1] == "2 / 3" for c in tree(progress)))
            check_dialog(dialog, program.name, paths)
            check_progress(progress, program.name, paths[1], "2 / 3", 1 / 3)
            assert run.let_go(program) == e2e.long_song(127)
            box = e2e.wait_for("the run's box", lambda: len(windows(app)) == 2 and program.windows())
            program.close_box(box.pop())
            check_levels(app, program, 1)
        finally:
            program.kill()
    print("accessibility: 1 passed, 0 failed")


if __name__ == "__main__":
    main()
