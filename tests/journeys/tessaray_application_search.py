#!/usr/bin/env python3
"""The "Application Search" window under icewm, over several first starts
(each a process of its own): the window of the first start (its search runs
at once) goes away by itself when the search is done, leaving nothing on
screen; the same window opened again from the menu is drawn and closes with
Alt+F4, and the program goes on (a quit by Ctrl+Q ends with status 0).

A window that is shown and taken away again before the window manager has
put it on screen must not stay there, undrawn, showing what lay under it."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

# Each start is a new desktop (a window manager that has just started, a
# fresh HOME): what a user meets on a first start.
STARTS = 5
TITLE = "^Application Search$"
# Set for the process that makes one start (its number).
ONE_START = "TESSARAY_JOURNEY_START"


def full_screen():
    return harness.Geometry(0, 0, harness.SCREEN[0], harness.SCREEN[1], (0, 0, 0, 0))


def region(pixels, rect):
    """The pixels of a rectangle out of a grab of the whole screen."""
    width, height = harness.SCREEN
    x0, y0 = max(0, rect.x), max(0, rect.y)
    x1, y1 = min(width, rect.x + rect.w), min(height, rect.y + rect.h)
    return [pixels[(y * width + x0) * 3:(y * width + x1) * 3] for y in range(y0, y1)]


def drawn_share(d, window, before):
    """The share of the window's pixels that differ from what the screen
    showed there before it came: near 0 for a window the program never drew
    (it shows what lay under it)."""
    g = window.geometry()
    now = region(d.grab(full_screen()), g)
    was = region(before, g)
    total = sum(len(row) // 3 for row in now)
    changed = 0
    for a, b in zip(now, was):
        changed += sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])
    return changed / total if total else 0.0


def wait_drawn(d, window, before, what):
    share = {"last": 0.0}

    def drawn():
        share["last"] = drawn_share(d, window, before)
        return share["last"] >= 0.3

    try:
        harness.wait_until(drawn, 15, what)
    except harness.JourneyFailure:
        raise harness.JourneyFailure("%s: only %.0f%% of its pixels differ from what lay under it"
                                     % (what, 100 * share["last"]))


def first_start(j, n):
    with j.desktop(name="start%d" % n, window_manager="icewm") as d:
        app = d.start(j.binary)
        viewer = d.wait_window("^home$", deadline=20, pid=app.pid)
        d.wait_window("^Connect to Site$", deadline=20, pid=app.pid)
        # The first start's window closes by itself once its search is done.
        try:
            d.wait_no_window(TITLE, deadline=20)
        except harness.JourneyFailure:
            left = d.find_windows(TITLE, pid=app.pid)
            if not left:
                raise
            left[0].close()
            raise harness.JourneyFailure(
                "start %d: the Application Search window stayed on screen after its search (Alt+F4 %s)"
                % (n, "closed it" if not left[0].exists() else "did not close it"))

        # Opened again from the menu it waits for the user: drawn, closed by
        # Alt+F4.
        viewer.activate()
        before = d.grab(full_screen())
        d.menu(viewer, "Tessaray", "Refresh Application List")
        panel = d.wait_window(TITLE, deadline=20, pid=app.pid)
        wait_drawn(d, panel, before, "start %d: the Application Search window to be drawn" % n)
        panel.find(name="Search", role="push button")
        panel.close()
        harness.check(not panel.exists(), "start %d: Alt+F4 closes the Application Search window" % n)
        d.wait_no_window(TITLE, deadline=10)

        # The program answers: the viewer takes a quit.
        viewer.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


def journey(j):
    only = os.environ.get(ONE_START)
    if only:
        first_start(j, int(only))
        return
    # Each start in a process of its own: the accessibility tree is read
    # through a library that stays bound to the first desktop it reached.
    for n in range(1, STARTS + 1):
        args = [sys.executable, os.path.abspath(__file__), "--binary", j.binary, "--source", j.source,
                "--work", j.work] + (["--sanitized"] if j.sanitized else [])
        proc = subprocess.Popen(args, env=dict(os.environ, **{ONE_START: str(n)}))
        try:
            status = proc.wait()
        except BaseException:
            # Out of time: the start tears its desktop down.
            proc.terminate()
            proc.wait()
            raise
        harness.check(status == 0, "start %d failed (status %d)" % (n, status))


harness.run(journey)
