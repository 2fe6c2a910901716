#!/usr/bin/env python3
"""Labels never overlap: the download and upload dialogs show "Target
folder:" clear of the name field, and after the window is made wider the
status text stays clear of the "Full path" box."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402


def expect_clear(window, what):
    pairs = steps.overlapping(window)
    harness.check(not pairs, "%s: controls overlap: %s" % (
        what, "; ".join("%s %r and %s %r" % (a.role, tuple(a.rect), b.role, tuple(b.rect)) for a, b in pairs[:5])))


def journey(j):
    with j.desktop() as d:
        harness.write_file(os.path.join(d.home, "up.txt"), "up")
        root = os.path.join(d.work, "server")
        harness.write_file(os.path.join(root, "down.txt"), "down")
        server = d.vsftpd(root)
        app = d.start(j.binary)
        w = steps.main_window(d, app)
        steps.quick_connect(d, w, server)
        steps.click_button(d, w, "local home")
        expect_clear(w, "the main window")

        # The download dialog, then the upload dialog: looked at, then cancelled.
        for pane, name in (("remote", "down.txt"), ("local", "up.txt")):
            steps.click_row(d, w, pane, name)
            d.key("ctrl+t")
            dialog = d.wait_window(steps.QUESTION, deadline=40)
            harness.wait_until(lambda: steps.fields(dialog), 30, "the name field of the copy dialog")
            d.screenshot("copy-dialog-" + pane)
            expect_clear(dialog, "the %s dialog" % ("download" if pane == "remote" else "upload"))
            d.click(*steps.dialog_point(d, dialog, steps.COPY_AS_CANCEL))
            steps.wait_gone(dialog)

        # Wider and taller: the status line keeps clear of the other controls.
        for width, height in ((1000, 600), (1200, 700), (760, 480)):
            d._x("xdotool", "windowsize", str(w.id), str(width), str(height))
            harness.wait_until(lambda: abs(steps.client_rect(d, w)[2] - width) <= 8, 30, "the window %d wide" % width)
            harness.pause(0.5)
            d.screenshot("main-%dx%d" % (width, height))
            expect_clear(w, "the main window %d wide" % width)
        w.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
