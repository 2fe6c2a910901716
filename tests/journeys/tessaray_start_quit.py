#!/usr/bin/env python3
"""Tessaray starts on a fresh HOME, shows its windows and quits on Ctrl+Q
with exit status 0."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


def journey(j):
    with j.desktop() as d:
        app = d.start(j.binary)
        windows = harness.wait_until(lambda: [w for w in d.window_list() if w.pid() == app.pid], 30,
                                     "a window of Tessaray")
        harness.log("windows: %r" % d.windows())
        # The window shown last has the focus.
        windows[-1].activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
