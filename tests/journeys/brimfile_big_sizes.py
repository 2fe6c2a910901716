#!/usr/bin/env python3
"""Files over 4 GiB on a server show their whole size and sort by it: a
5 GiB file reads "5.0 G" and comes after a 4 GiB one when sorted by size."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402

GIB = 1 << 30


def journey(j):
    with j.desktop() as d:
        root = os.path.join(d.work, "server")
        os.makedirs(root, exist_ok=True)
        # Sparse files: their sizes without their bytes.
        for name, size in (("five.img", 5 * GIB), ("four.img", 4 * GIB + 100), ("small.bin", 2000)):
            with open(os.path.join(root, name), "wb") as f:
                f.truncate(size)
        server = d.vsftpd(root)
        app = d.start(j.binary)
        w = steps.main_window(d, app)
        steps.quick_connect(d, w, server)
        size = steps.cell(w, "remote", "five.img", column=1)
        harness.check(size.name == "5.0 G", "five.img shows %r as its size, not 5.0 G" % size.name)
        size = steps.cell(w, "remote", "four.img", column=1)
        harness.check(size.name == "4.0 G", "four.img shows %r as its size, not 4.0 G" % size.name)
        steps.click_header(d, w, "remote", "Size")

        def files():
            return [n for n in steps.rows(w, "remote") if n != ".."]
        harness.wait_until(lambda: files() == ["small.bin", "four.img", "five.img"], 30,
                           "the remote pane sorted by size (it shows %r)" % files())
        w.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
