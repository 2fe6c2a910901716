#!/usr/bin/env python3
"""Quit while two windows download: one question names both files; Yes
stops both downloads as the stop button would (nothing of either is left
behind, not even a hidden partial file) and the program ends with status
0. No keeps both running."""
import copy
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402

MIB = 1 << 20


def under_way(folder, name):
    return sum(os.path.getsize(os.path.join(folder, n)) for n in os.listdir(folder)
               if name in n and os.path.isfile(os.path.join(folder, n)))


def start_download(d, w, server, name):
    steps.quick_connect(d, w, server)
    steps.click_button(d, w, "local home")
    steps.click_row(d, w, "remote", name)
    d.key("ctrl+t")
    steps.confirm(d)
    harness.wait_until(lambda: under_way(d.home, name) > MIB // 2, 30, "the download of %s to begin" % name)


def ask_quit(d, w):
    w.activate()
    d.key("ctrl+q")
    q = d.wait_window(steps.QUESTION, deadline=40)
    q.wait_active()
    text = " ".join(steps.texts_of(q))
    harness.log("the question: %r" % text)
    return q, text


def journey(j):
    with j.desktop() as d:
        # Both downloads must still run when the question comes, however
        # slowly the machine brings up the second window: at the server's
        # rate each file takes over two hours, far longer than a journey
        # may run. The files are sparse, so they cost no disk on the server.
        root = os.path.join(d.work, "server")
        for name in ("one.bin", "two.bin"):
            harness.write_file(os.path.join(root, name), b"")
            os.truncate(os.path.join(root, name), 4 << 30)
        server = d.vsftpd(root, extra_config=["anon_max_rate=500000"])
        app = d.start(j.binary)
        first = steps.main_window(d, app)
        start_download(d, first, server, "one.bin")

        first.activate()
        d.key("ctrl+n")
        second = harness.wait_until(lambda: [x for x in d.find_windows(steps.TITLE, pid=app.pid) if x.id != first.id],
                                    30, "a second main window")[0]
        # Placed beside the first (the program then knows where it is), and
        # connected by another name of the host: the two titles differ.
        second.move(300, 120)
        by_name = copy.copy(server)
        by_name.host = "localhost"
        start_download(d, second, by_name, "two.bin")

        # No: both go on.
        q, text = ask_quit(d, first)
        for name in ("one.bin", "two.bin"):
            harness.check(re.search(re.escape(name), text), "the question names %s" % name)
        steps.answer(d, steps.QUESTION_NO)
        harness.check(app.running(), "No keeps the program running")
        for name in ("one.bin", "two.bin"):
            now = under_way(d.home, name)
            harness.wait_until(lambda: under_way(d.home, name) > now, 30, "%s to go on" % name)

        # Yes: both stop, nothing of them is left.
        q, text = ask_quit(d, first)
        d.key("Return")
        app.expect_exit_ok(60)
        left = [n for n in os.listdir(d.home) if "one.bin" in n or "two.bin" in n]
        harness.check(not left, "nothing of the stopped downloads is left: %r" % left)


harness.run(journey)
