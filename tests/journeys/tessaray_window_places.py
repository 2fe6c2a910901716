#!/usr/bin/env python3
"""Where viewer windows open: a second viewer opens beside the first, not
over it, each within the screen; a maximized viewer fits the screen."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


def journey(j):
    with j.desktop() as d:
        tree = os.path.join(d.home, "tree")
        dest = os.path.join(d.home, "dest")
        harness.write_file(os.path.join(tree, "alpha.txt"), "a\n")
        harness.write_file(os.path.join(dest, "beta.txt"), "b\n")
        width, height = harness.SCREEN

        def within_screen(g, what):
            left, right, top, bottom = g.frame
            harness.check(g.x - left >= 0 and g.y - top >= 0 and g.x + g.w + right <= width
                          and g.y + g.h + bottom <= height, "%s lies within the screen: %r" % (what, g))

        app = d.start(j.binary, [tree])
        first = d.wait_window("^tree$", deadline=30, pid=app.pid)
        first.find(name="alpha.txt", role="list item", deadline=20)
        status, out = d.run([j.binary, dest], deadline=30, check_status=False)
        harness.check(status == 0, "dest handed to the running program: %s" % out)
        second = d.wait_window("^dest$", deadline=30, pid=app.pid)
        second.find(name="beta.txt", role="list item", deadline=20)

        a, b = first.geometry(), second.geometry()
        harness.log("first %r, second %r" % (a, b))
        harness.check((a.x, a.y) != (b.x, b.y), "the second viewer does not open right over the first")
        within_screen(a, "the first viewer")
        within_screen(b, "the second viewer")

        # Maximized by a double click on the title bar: no wider or taller
        # than the screen.
        second.activate()
        d.click(b.x + b.w // 2, b.y - max(4, b.frame[2] // 2), double=True)
        harness.wait_until(lambda: second.geometry().h > b.h + 200, 10, "the window to be maximized")
        m = second.geometry()
        harness.log("maximized %r" % (m,))
        within_screen(m, "the maximized viewer")

        first.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
