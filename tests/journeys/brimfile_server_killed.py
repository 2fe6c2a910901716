#!/usr/bin/env python3
"""A server killed mid-download: the window says which file failed; nothing
is left under the file's name (at most a partial file under a name of its
own, hidden); and a complete file the server confirmed is never deleted,
not even by a later download of it that fails."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402

MIB = 1 << 20


def partial_bytes(folder, name):
    """The bytes of a download of `name` under way: its files other than
    `name` itself (the partial file beside it)."""
    return sum(os.path.getsize(os.path.join(folder, n)) for n in os.listdir(folder)
               if name in n and n != name and os.path.isfile(os.path.join(folder, n)))


def journey(j):
    with j.desktop() as d:
        root = os.path.join(d.work, "server")
        os.makedirs(root)
        with open(os.path.join(root, "big.bin"), "wb") as f:
            f.write(os.urandom(30 * MIB))
        harness.write_file(os.path.join(root, "done.bin"), os.urandom(3 * MIB))
        # About 4 MB/s: the big file takes long enough to be cut.
        server = d.vsftpd(root, extra_config=["anon_max_rate=4000000"])
        app = d.start(j.binary)
        w = steps.main_window(d, app)
        steps.quick_connect(d, w, server)
        steps.click_button(d, w, "local home")

        # A whole file first, confirmed by the server.
        done = os.path.join(d.home, "done.bin")
        steps.click_row(d, w, "remote", "done.bin")
        d.key("ctrl+t")
        steps.confirm(d)
        harness.wait_until(lambda: os.path.exists(done) and os.path.getsize(done) == 3 * MIB, 60, "done.bin")
        steps.wait_ready(w, 30)
        harness.expect_same_file(done, os.path.join(root, "done.bin"))

        # The big one, cut by the server's end.
        steps.click_row(d, w, "remote", "big.bin")
        d.key("ctrl+t")
        steps.confirm(d)

        harness.wait_until(lambda: partial_bytes(d.home, "big.bin") > MIB, 30, "the first MiB of big.bin")
        server.kill()
        question = d.wait_window(steps.QUESTION, deadline=30)
        text = steps.wait_text(question, r"big\.bin")
        harness.log("the window says: %r" % text)
        harness.check(re.search(r"lost", " ".join(question.texts())), "the question says the connection was lost")
        steps.answer(d, steps.QUESTION_NO)   # do not connect again
        harness.check(not os.path.exists(os.path.join(d.home, "big.bin")), "no big.bin in the home folder")
        left = [n for n in os.listdir(d.home) if "big.bin" in n]
        harness.check(all(n.startswith(".") and n.endswith(".part") for n in left),
                      "only a hidden partial file may be left: %r" % left)

        # The complete file stays through a later download of it that the
        # server's end cuts. Slow enough (about 12 s for the file) to be cut
        # while it runs: the server goes once the download has begun.
        again = d.vsftpd(root, extra_config=["anon_max_rate=250000"])
        steps.quick_connect(d, w, again)
        steps.click_row(d, w, "remote", "done.bin")
        d.key("ctrl+t")
        steps.confirm(d)
        steps.answer(d, steps.QUESTION_YES)   # replace the file there
        harness.wait_until(lambda: partial_bytes(d.home, "done.bin") > 64 * 1024, 30,
                           "the second download of done.bin to begin")
        again.kill()
        d.wait_window(steps.QUESTION, deadline=30)
        steps.answer(d, steps.QUESTION_NO)
        harness.expect_same_file(done, os.path.join(root, "done.bin"))
        w.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
