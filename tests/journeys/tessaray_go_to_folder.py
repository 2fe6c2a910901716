#!/usr/bin/env python3
"""Go to Folder: the sheet opens on the viewer from Ctrl+G, Ctrl+` and the
Go menu, takes "~/src", "~" and a name relative to the shown folder, and the
viewer goes on following navigation afterwards: its title, its path line
and the path line's menu."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


def journey(j):
    with j.desktop() as d:
        harness.write_file(os.path.join(d.home, "src", "inside-src.txt"), "s\n")
        harness.write_file(os.path.join(d.home, "tree", "sub", "inside-sub.txt"), "x\n")
        harness.write_file(os.path.join(d.home, "tree", "beside.txt"), "y\n")
        home_name = os.path.basename(d.home.rstrip("/"))

        app = d.start(j.binary, [os.path.join(d.home, "tree")])
        viewer = d.wait_window("^tree$", deadline=30, pid=app.pid)
        viewer.move(0, 30)
        viewer.activate()
        viewer.find(name="beside.txt", role="list item", deadline=20)
        # The first start's viewer of the home folder goes: the viewer is
        # to show that folder under the same title.
        for w in d.find_windows("^home$", pid=app.pid):
            w.close()
        d.wait_no_window("^home$", deadline=20)

        def go(opener, typed, title, shown):
            viewer.activate()
            opener()
            sheet = d.wait_window("^Go to Folder$", deadline=20, pid=app.pid)
            sheet.wait_active()
            d.type(typed)
            d.key("Return")
            d.wait_no_window("^Go to Folder$", deadline=20)
            d.wait_window(title, deadline=20, pid=app.pid)
            viewer.find(name=shown, role="list item", deadline=20)

        go(lambda: d.key("ctrl+g"), "~/src", "^src$", "inside-src.txt")
        # The path line follows.
        viewer.find(name=re.compile(r"/src$"), role="label", deadline=20)

        go(lambda: d.key("ctrl+grave"), "~", "^%s$" % re.escape(home_name), "tree")
        go(lambda: d.menu(viewer, "Go", re.compile(r"^Go to Folder")), "tree/sub", "^sub$", "inside-sub.txt")

        # The path line shows the new folder and still opens its menu.
        line = viewer.find(name=re.compile(r"/tree/sub$"), role="label", deadline=20)
        before = d.popups()
        d.click(line.x + min(40, line.w // 2), line.y + line.h // 2)
        harness.wait_until(lambda: d.popups() - before, 10, "the path menu")
        d.key("Escape")
        harness.wait_until(lambda: not (d.popups() - before), 10, "the path menu to close")

        viewer.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
