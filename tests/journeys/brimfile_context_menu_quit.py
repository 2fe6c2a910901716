#!/usr/bin/env python3
"""After a context menu of a pane (shown, then closed), quitting ends the
program with status 0: the menus go while the toolkit is still whole."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402


def journey(j):
    with j.desktop() as d:
        harness.write_file(os.path.join(d.home, "notes.txt"), "notes")
        app = d.start(j.binary)
        w = steps.main_window(d, app)
        w.activate()
        # The local pane starts in the volume list for an older program;
        # either way its first row takes the right click.
        first = harness.wait_until(lambda: steps.rows(w, "local"), 30, "rows in the local pane")
        before = d.popups()
        steps.click_row(d, w, "local", first[-1], button=3)
        # The menu is a window of its own over the pane.
        harness.wait_until(lambda: d.popups() - before, 30, "the pane's context menu")
        d.screenshot("context-menu")
        d.key("Escape")
        harness.wait_until(lambda: not (d.popups() - before), 30, "the context menu to close")
        harness.pause(0.3)
        w.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
