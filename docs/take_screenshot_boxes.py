#!/usr/bin/python3
"""Takes the screenshots of the window's boxes and rows, under Xvfb with a
window manager (openbox), in the session's language as take_screenshot.py
does (given "en" after the program: English, the files named -en):

    screenshot-failed-file.png   a run stopped at a broken file: its box
                                 over the dialog (the box's text as the run
                                 gives it; the file is told to screen
                                 readers), and then the dialog once the box
                                 has closed, the failing row selected and
                                 focused
    screenshot-long-path.png     a file error about a long path: the box
                                 wraps it at its folders, the output's name
                                 whole, within three quarters of the screen
    screenshot-row-menu.png      rows that begin with the file's name, the
                                 whole path in a row's tooltip, and the
                                 row's context menu that removes it
    screenshot-rows-700x350.png  the dialog at 700 x 350 with many rows: whole
                                 rows only

    xvfb-run -a -s "-screen 0 1280x1024x24" /usr/bin/python3 docs/take_screenshot_boxes.py PROGRAM [en]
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
sys.path.insert(0, str(DOCS))
import end_to_end_test as e2e  # noqa: E402
from take_screenshot import OPENBOX_CONFIG, crop_screen, frame_geometry  # noqa: E402

NAMES = ["01 序曲.mid", "02_交響曲第九番ニ短調作品125合唱付き完全版.mid", "03 ワルツ.mid", "04 Finale.mid"]


def main():
    program_path = pathlib.Path(sys.argv[1]).resolve()
    english = sys.argv[2:] == ["en"]
    if english:
        for variable in ("LC_ALL", "LC_MESSAGES", "LANGUAGE"):
            os.environ.pop(variable, None)
        os.environ["LANG"] = "en_US.UTF-8"
    suffix = "-en" if english else ""
    with tempfile.TemporaryDirectory() as scratch:
        config = pathlib.Path(scratch) / "rc.xml"
        config.write_text(OPENBOX_CONFIG.read_text().replace("<titleLayout>NLIMC</titleLayout>",
                                                              "<titleLayout>NLC</titleLayout>"))
        window_manager = subprocess.Popen(["openbox", "--sm-disable", "--config-file", str(config)],
                                          stderr=subprocess.DEVNULL)
        root = pathlib.Path(tempfile.gettempdir()) / "音楽"
        folder = root / "クラシック" / "ベートーヴェン" / "交響曲全集"
        folder.mkdir(parents=True)
        try:
            for name in NAMES:
                (folder / name).write_bytes(e2e.SONG)
            (folder / NAMES[2]).write_bytes(b"MThd")  # broken: the run stops here
            take(program_path, folder, suffix)
        finally:
            shutil.rmtree(root)
            window_manager.terminate()


def settled(program):
    e2e.xdotool("mousemove", 0, 0)
    program.settle()
    time.sleep(0.3)


def take(program_path, folder, suffix):
    program = e2e.Program(program_path)
    try:
        e2e.drop_files(program, [folder / name for name in NAMES])
        box = program.click_for_window(e2e.CONVERT_CENTRE)
        settled(program)
        first = DOCS / "mivo-box.png"
        crop_screen([frame_geometry(program.window), frame_geometry(box)], first)
        program.close_box(box)
        settled(program)
        second = DOCS / "mivo-after.png"
        crop_screen([frame_geometry(program.window)], second)
        subprocess.run(["/usr/bin/convert", str(first), str(second), "-append", "-strip",
                        str(DOCS / f"screenshot-failed-file{suffix}.png")], check=True)
        first.unlink()
        second.unlink()

        # A file error about a long path: the output is a full disk.
        deep = folder / ("とても長いフォルダの名前" * 4) / ("another-long-folder-name-" * 3)
        deep.mkdir(parents=True)
        (deep / NAMES[1]).write_bytes(e2e.SONG)
        (deep / ("Mivo_" + NAMES[1])).symlink_to("/dev/full")
        e2e.drop_files(program, [deep / NAMES[1]])
        box = program.click_for_window(e2e.CONVERT_CENTRE)
        settled(program)
        crop_screen([frame_geometry(program.window), frame_geometry(box)], DOCS / f"screenshot-long-path{suffix}.png")
        program.close_box(box)

        # The rows, a row's tooltip, then its context menu.
        e2e.drop_files(program, [folder / name for name in NAMES] * 2)
        row = e2e.screen_point(program.window, (60, 24))
        e2e.xdotool("mousemove", "--sync", *row)
        time.sleep(1.5)  # the tooltip's delay
        # The tooltip may reach past the dialog's left edge.
        x, y, width, height = frame_geometry(program.window)
        around = (max(0, x - 250), y, width + 500, height + 60)
        crop_screen([around], DOCS / "mivo-tooltip.png")
        e2e.xdotool("click", "3")
        time.sleep(0.5)
        crop_screen([around], DOCS / "mivo-menu.png")
        e2e.xdotool("key", "Escape")
        subprocess.run(["/usr/bin/convert", str(DOCS / "mivo-tooltip.png"), str(DOCS / "mivo-menu.png"), "-append",
                        "-strip", str(DOCS / f"screenshot-row-menu{suffix}.png")], check=True)
        (DOCS / "mivo-tooltip.png").unlink()
        (DOCS / "mivo-menu.png").unlink()

        # Whole rows at one of the sizes where they were cut.
        e2e.drop_files(program, [folder / f"{i:02} 練習曲 第{i}番.mid" for i in range(1, 41)])
        e2e.xdotool("windowsize", program.window, 700, 350)
        e2e.wait_for("the dialog at 700 x 350", lambda: e2e.client_geometry(program.window)[2:] == (700, 350))
        settled(program)
        crop_screen([frame_geometry(program.window)], DOCS / f"screenshot-rows-700x350{suffix}.png")
    finally:
        program.kill()


if __name__ == "__main__":
    main()
