#!/usr/bin/python3
"""A separate X client that offers files for dragging, as a file manager does.

    drag_source.py FILE...
    drag_source.py @LIST       (the files named one a line in LIST: more
                                than a command line holds)

Shows a small window at the top left of the screen whose whole area can be
dragged (mouse button 1), offering the files as text/uri-list. Prints "ready"
once the window is on screen, "accepted" once a drop target has agreed to
take the files where the pointer is, then "dropped" or "refused" when a drag
ends, and quits after the first drag or after a minute.
"""

import pathlib
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

WIDTH, HEIGHT = 160, 120


def main():
    paths = sys.argv[1:]
    if len(paths) == 1 and paths[0].startswith("@"):
        paths = pathlib.Path(paths[0][1:]).read_text(encoding="utf-8").splitlines()
    uris = [pathlib.Path(path).absolute().as_uri() for path in paths]

    window = Gtk.Window(title="drag source")
    window.move(0, 0)
    window.set_default_size(WIDTH, HEIGHT)
    area = Gtk.EventBox()
    area.add(Gtk.Label(label="drag me"))
    window.add(area)

    area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    area.drag_source_add_uri_targets()
    area.connect("drag-data-get", lambda _w, _c, data, _i, _t: data.set_uris(uris))

    refused = []

    def on_failed(*_):
        refused.append(True)
        return False  # no "snap back" animation

    def on_end(*_):
        print("refused" if refused else "dropped", flush=True)
        GLib.timeout_add(200, Gtk.main_quit)

    def on_begin(_widget, context):
        def on_action(ctx, action):
            if action != 0:
                print("accepted", flush=True)
        context.connect("action-changed", on_action)

    area.connect("drag-begin", on_begin)
    area.connect("drag-failed", on_failed)
    area.connect("drag-end", on_end)
    window.connect("map-event", lambda *_: print("ready", flush=True) or False)
    window.show_all()
    GLib.timeout_add_seconds(60, Gtk.main_quit)
    Gtk.main()


if __name__ == "__main__":
    main()
