#!/usr/bin/env python3
"""The X server ends under a running Brimfile: the program ends as Quit
ends it, with status 0 and its settings written (the local folder it showed
is the one the next start goes back to)."""
import os
import plistlib
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402


def journey(j):
    with j.desktop() as d:
        harness.write_file(os.path.join(d.home, "Projects", "inside.txt"), "x")
        app = d.start(j.binary)
        w = steps.main_window(d, app)
        steps.click_row(d, w, "local", "Projects", double=True)
        steps.wait_row(w, "inside.txt")
        settings = os.path.join(d.config_home, "org.brimfile.Brimfile.plist")
        before = {}
        if os.path.exists(settings):
            with open(settings, "rb") as f:
                before = plistlib.load(f)
        harness.check("Projects" not in repr(before.get("MainWnd")),
                      "the folder is written at the end only: %r" % before.get("MainWnd"))

        xvfb = [proc for name, proc in d._procs if name == "Xvfb"]
        harness.check(len(xvfb) == 1, "the journey's own X server is known")
        xvfb[0].send_signal(signal.SIGKILL)
        xvfb[0].wait(timeout=30)
        d.display = None   # nothing more to read or show on it
        app.expect_exit_ok(60)

        with open(settings, "rb") as f:
            written = plistlib.load(f)
        harness.check("MainWnd" in written, "the window's settings were written: %r" % sorted(written))
        harness.check("Projects" in repr(written["MainWnd"]),
                      "the local folder shown last was written: %r" % written["MainWnd"])


harness.run(journey)
