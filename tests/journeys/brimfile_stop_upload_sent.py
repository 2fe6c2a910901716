#!/usr/bin/env python3
"""An upload over a slow link stopped once every byte has left this
computer but before the server has them all and confirmed: a file smaller
than the socket buffers. The stop sends ABOR (in the server's log); nothing
partial is left on the server unless the window names it as kept; a file
under the upload's name is the whole file; and the window is ready again,
or shows at once that it is no longer connected."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402

SIZE = 24 * 1024   # less than the buffers between here and the server
RATE = 4096        # some six seconds for the file to reach the server


def journey(j):
    with j.desktop() as d:
        root = os.path.join(d.work, "server")
        os.makedirs(root)
        local = os.path.join(d.home, "small.bin")
        harness.write_file(local, os.urandom(SIZE))
        server, app, w = steps.slow_link_session(d, j.binary, root, rate=RATE)

        steps.click_row(d, w, "local", "small.bin")
        steps.click_button(d, w, "copy")
        steps.confirm(d)
        # The server has begun to take the file: every byte has left this
        # computer long since (the buffers hold them all), few have arrived.
        harness.wait_until(lambda: [n for n in os.listdir(root) if "small.bin" in n], 60,
                           "the upload to begin on the server")
        arrived = sum(os.path.getsize(os.path.join(root, n)) for n in os.listdir(root) if "small.bin" in n)
        harness.log("%d bytes on the server when stopped" % arrived)
        w.activate()
        steps.click_button(d, w, "stop")
        q = d.wait_window(steps.QUESTION, deadline=30)
        steps.wait_text(q, r"^Stop the running command\?$")
        steps.answer(d, steps.QUESTION_YES)

        # The end of the command: ready, or not connected any more; a kept
        # partial file is named.
        kept = []

        def ended():
            for q in d.find_windows(steps.QUESTION, pid=app.pid):
                said = " ".join(steps.texts_of(q))
                harness.log("the window says: %r" % said)
                m = re.search(r'keeps the partial file "([^"]+)"', said)
                if m:
                    kept.append(m.group(1))
                steps.answer(d, steps.QUESTION_YES)
            texts = steps.texts_of(w)
            return "Ready." in texts or "Not connected." in texts
        harness.wait_until(ended, 60, "the stopped upload to end")
        connected = "Ready." in steps.texts_of(w)
        log = server.log_text()
        harness.check(re.search(r'"ABOR"', log), "the server's log shows the ABOR")
        names = sorted(os.listdir(root))
        harness.log("the server holds %r; the window is %s" % (names, "ready" if connected else "not connected"))
        for name in names:
            if name in kept:
                continue
            harness.check(name == "small.bin", "%r is left on the server without a word" % name)
            harness.expect_same_file(os.path.join(root, name), local)
        if not connected:
            harness.check(steps.texts_of(w) and "Not connected." in steps.texts_of(w),
                          "the window shows it is not connected")
        w.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
