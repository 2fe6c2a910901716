#!/usr/bin/env python3
"""Column titles sort: a click on "Size" sorts the local pane by size, a
second click reverses the order; the order is kept across a restart. The
sort column's title shows an arrow, pointing down for the increasing order
and up for the reversed one; the other titles show none."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402


def files(w):
    return [n for n in steps.rows(w, "local") if n != ".."]


def journey(j):
    with j.desktop() as d:
        for name, size in (("a.bin", 3000), ("b.bin", 1000), ("c.bin", 2000)):
            harness.write_file(os.path.join(d.home, name), b"x" * size)
        app = d.start(j.binary)
        w = steps.main_window(d, app)
        w.activate()
        steps.click_button(d, w, "local home")
        harness.wait_until(lambda: files(w) == ["a.bin", "b.bin", "c.bin"], 30, "the home folder by name")
        steps.wait_header_arrows(d, w, "local", {"Name": "down", "Size": None, "Date": None})
        steps.click_header(d, w, "local", "Size")
        harness.wait_until(lambda: files(w) == ["b.bin", "c.bin", "a.bin"], 30,
                           "the local pane sorted by size (it shows %r)" % files(w))
        steps.wait_header_arrows(d, w, "local", {"Name": None, "Size": "down", "Date": None})
        steps.click_header(d, w, "local", "Size")
        harness.wait_until(lambda: files(w) == ["a.bin", "c.bin", "b.bin"], 30,
                           "the local pane sorted by size, largest first (it shows %r)" % files(w))
        steps.wait_header_arrows(d, w, "local", {"Name": None, "Size": "up", "Date": None})
        d.screenshot("sorted-by-size")
        d.key("ctrl+q")
        app.expect_exit_ok(30)

        # The next start sorts the same way.
        again = d.start(j.binary)
        w = steps.main_window(d, again)
        harness.wait_until(lambda: files(w) == ["a.bin", "c.bin", "b.bin"], 30,
                           "the order kept after a restart (it shows %r)" % files(w))
        steps.wait_header_arrows(d, w, "local", {"Name": None, "Size": "up", "Date": None})
        w.activate()
        d.key("ctrl+q")
        again.expect_exit_ok(30)


harness.run(journey)
