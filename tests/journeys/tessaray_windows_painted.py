#!/usr/bin/env python3
"""Windows the screen shows painted, under openbox and icewm: after the
viewer is moved and resized and the login panel moved, as a user drags them, the
viewer, the Go to Folder sheet over it and the error window a missing folder
brings up show their contents on the screen (read from the root window, as
a display shows it), also after the error window is moved; Alt+C (Cancel's
underlined letter) closes the sheet, the sheet still takes the folder typed
into it, and the quit ends with status 0."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

# The share of a window's area the screen may show black: the program's
# windows are light grey and white, with a little black text.
MOST_BLACK = 0.3


def painted(window, what):
    harness.wait_until(lambda: window.black_share() < MOST_BLACK, 30, "%s to be shown painted on the screen" % what)


def in_front(d, window):
    """Waits until the window manager has the window active (the sheet
    takes the keys then)."""
    harness.wait_until(lambda: d.active_window_id() == window.id, 20, "%r to be the active window" % window.title())


def on_desktop(j, manager):
    with j.desktop(name="desktop-" + manager, window_manager=manager) as d:
        tree = os.path.join(d.home, "tree")
        harness.write_file(os.path.join(tree, "inner", "inside.txt"), "i\n")
        harness.write_file(os.path.join(tree, "beside.txt"), "b\n")

        app = d.start(j.binary, [tree])
        viewer = d.wait_window("^tree$", deadline=30, pid=app.pid)
        for login in d.find_windows("^Connect to Site$", pid=app.pid):
            login.move(600, 500)
            login.activate()
            painted(login, "the login panel after a move")

        viewer.move(300, 100)
        viewer.resize(700, 600)
        viewer.move(120, 60)
        viewer.activate()
        painted(viewer, "the viewer after moves and a resize")

        # The sheet over the moved viewer, and the error window it leads to.
        d.key("ctrl+g")
        sheet = d.wait_window("^Go to Folder$", deadline=20, pid=app.pid)
        in_front(d, sheet)
        painted(sheet, "the Go to Folder sheet")
        d.type("/no/such/folder")
        d.key("Return")
        alert = d.wait_window("^Alert$", deadline=20, pid=app.pid)
        painted(alert, "the error window")
        alert.move(500, 400)
        alert.activate()
        painted(alert, "the error window after a move")
        d.key("Return")
        harness.wait_until(lambda: not alert.exists(), 20, "the error window to close")

        # Alt and the underlined C of Cancel close the sheet.
        viewer.activate()
        d.key("ctrl+g")
        sheet = d.wait_window("^Go to Folder$", deadline=20, pid=app.pid)
        in_front(d, sheet)
        painted(sheet, "the Go to Folder sheet opened again")
        d.key("alt+c")
        d.wait_no_window("^Go to Folder$", deadline=20)

        # The program goes on: the sheet takes a folder that is there.
        viewer.activate()
        d.key("ctrl+g")
        sheet = d.wait_window("^Go to Folder$", deadline=20, pid=app.pid)
        in_front(d, sheet)
        painted(sheet, "the Go to Folder sheet opened a third time")
        d.type(os.path.join(tree, "inner"))
        d.key("Return")
        d.wait_no_window("^Go to Folder$", deadline=20)
        moved = d.wait_window("^inner$", deadline=20, pid=app.pid)
        painted(moved, "the viewer of the folder gone to")

        moved.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


def journey(j):
    for manager in ("openbox", "icewm"):
        on_desktop(j, manager)


harness.run(journey)
