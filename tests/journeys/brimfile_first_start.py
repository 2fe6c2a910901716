#!/usr/bin/env python3
"""Brimfile's first start on a fresh HOME: the window comes up with its title
bar on the screen, the local pane shows the home folder (there is no last
folder to go back to), and Ctrl+Q ends the program with status 0."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402


def journey(j):
    with j.desktop() as d:
        harness.write_file(os.path.join(d.home, "notes.txt"), "notes")
        os.makedirs(os.path.join(d.home, "Projects"))
        app = d.start(j.binary)
        w = steps.main_window(d, app)
        left, right, top, bottom = w.geometry().frame
        x, y, width, height = steps.client_rect(d, w)
        harness.log("window at %d,%d size %dx%d, frame %r" % (x, y, width, height, (left, right, top, bottom)))
        harness.check(top > 0, "the window has a title bar")
        harness.check(y - top >= 0 and x - left >= 0,
                      "the window's frame begins on the screen (its title bar at %d)" % (y - top))
        harness.check(x + width + right <= harness.SCREEN[0] and y + height + bottom <= harness.SCREEN[1],
                      "the window ends on the screen")
        # The local pane lists the home folder.
        steps.wait_row(w, "notes.txt")
        steps.wait_row(w, "Projects")
        harness.check(not w.find_all(name="/", role="table cell"), "no volume list in the local pane")
        w.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
