#!/usr/bin/env python3
"""Preferences take effect on OK: "Show names that begin with a period"
checked in the Lists pane shows the home folder's dot file at once, without
a restart, and unchecked hides it again."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402

# The preferences window (content 560 x 440): the check box in the "Lists"
# pane and the OK button, as the interface file places them.
SHOW_DOT_FILES = (36, 188, 20, 18)
OK = (456, 12, 90, 26)


def toggle_dot_files(d, w):
    w.activate()
    d.key("ctrl+comma")
    prefs = d.wait_window(r"Preferences$", deadline=40)
    prefs.activate()
    prefs.click_control(name="Lists", role="page tab")
    harness.pause(0.3)
    d.click(*steps.dialog_point(d, prefs, SHOW_DOT_FILES))
    harness.pause(0.2)
    d.click(*steps.dialog_point(d, prefs, OK))
    steps.wait_gone(prefs)


def journey(j):
    with j.desktop() as d:
        harness.write_file(os.path.join(d.home, "notes.txt"), "notes")
        harness.write_file(os.path.join(d.home, ".hidden.txt"), "hidden")
        app = d.start(j.binary)
        w = steps.main_window(d, app)
        w.activate()
        steps.click_button(d, w, "local home")
        steps.wait_row(w, "notes.txt")
        harness.check(".hidden.txt" not in steps.rows(w, "local"), "the dot file is hidden at first")
        toggle_dot_files(d, w)
        steps.wait_row(w, ".hidden.txt", deadline=30)
        toggle_dot_files(d, w)
        steps.wait_no_row(w, ".hidden.txt", "local", deadline=30)
        w.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
