#!/usr/bin/env python3
"""The path menu of a viewer: a click on the path line above the views
(wholly visible under the toolbar) shows the shown folder and the folders
that hold it, up to the root; choosing the parent's parent shows that
folder."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


def journey(j):
    with j.desktop() as d:
        deeper = os.path.join(d.home, "tree", "sub", "deeper")
        harness.write_file(os.path.join(deeper, "inside.txt"), "x\n")
        harness.write_file(os.path.join(d.home, "tree", "beside.txt"), "y\n")

        app = d.start(j.binary, [deeper])
        viewer = d.wait_window("^deeper$", deadline=30, pid=app.pid)
        viewer.move(0, 30)
        viewer.activate()
        viewer.find(name="inside.txt", role="list item", deadline=20)

        # The path line names the shown folder's path, whole under the toolbar.
        line = viewer.find(name=re.compile(r"/sub/deeper$"), role="label", deadline=20)
        bar = viewer.find(role="tool bar", deadline=20)
        harness.check(line.y >= bar.y + bar.h, "the path line %r lies below the toolbar %r" % (line, bar))
        before = d.popups()
        d.click(line.x + min(40, line.w // 2), line.y + line.h // 2)
        harness.wait_until(lambda: d.popups() - before, 10, "the path menu")

        def items():
            return [a for a in d.atspi.collect(app.pid)
                    if a.role == "menu item" and a.name in ("deeper", "sub", "tree")]

        names = [a.name for a in items()]
        harness.log("path menu items the accessibility tree shows: %s" % names)
        # The shown folder first, then its parent, then the parent's parent:
        # chosen by keyboard, as the menu opens with no item active.
        d.key("Down", "Down", "Down", "Return")
        d.wait_window("^tree$", deadline=20, pid=app.pid)
        viewer.find(name="beside.txt", role="list item", deadline=20)
        harness.check(not (d.popups() - before), "the path menu is closed")

        viewer.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
