#!/usr/bin/env python3
"""A download stopped with the stop button (and Yes to its question): the transfer ends, what arrived
is removed (the bytes go into a hidden partial file until the file is whole),
nothing is left under the file's name, the window is ready again, and the
same download started again arrives whole; the program quits cleanly
afterwards."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402

SIZE = 48 * 1024 * 1024


def journey(j):
    with j.desktop() as d:
        root = os.path.join(d.work, "server")
        big = os.path.join(root, "big.bin")
        harness.write_file(big, os.urandom(SIZE))
        # Slow enough to be stopped in the middle.
        server = d.vsftpd(root, extra_config=["anon_max_rate=1500000"])
        app = d.start(j.binary)
        w = steps.main_window(d, app)
        steps.quick_connect(d, w, server)
        steps.click_button(d, w, "local home")

        got = os.path.join(d.home, "big.bin")
        before = sorted(os.listdir(d.home))
        steps.click_row(d, w, "remote", "big.bin")
        steps.click_button(d, w, "copy")
        steps.confirm(d)
        harness.wait_until(lambda: harness.bytes_in(d.home) >= 2 * 1024 * 1024, 60, "a part of big.bin to arrive")
        w.activate()
        steps.click_button(d, w, "stop")
        steps.answer(d, steps.QUESTION_YES)   # "Stop the running command?"
        harness.wait_until(lambda: sorted(os.listdir(d.home)) == before, 30,
                           "what arrived to be removed (the home folder holds %r)" % os.listdir(d.home))
        steps.wait_ready(w, 30)
        harness.check(sorted(os.listdir(root)) == ["big.bin"], "the server's folder changed: %r" % os.listdir(root))

        # Started again: the whole file.
        steps.click_row(d, w, "remote", "big.bin")
        steps.click_button(d, w, "copy")
        steps.confirm(d)
        harness.wait_until(lambda: os.path.exists(got) and os.path.getsize(got) == SIZE, 120,
                           "big.bin to arrive whole")
        steps.wait_ready(w, 30)
        harness.expect_same_file(got, big)
        w.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
