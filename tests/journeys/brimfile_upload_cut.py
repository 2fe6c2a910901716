#!/usr/bin/env python3
"""An upload over a slow link cut by the server's death: the question about
a file that exists already shows both files' sizes; the cut upload leaves the
server's older, shorter file as it was (the bytes went to a partial name);
after "Connect again?" Yes the upload runs again, Skip All passes over the
whole file but not the shorter one, which is asked about with both sizes;
at the end the server holds the whole file under its name and no partial
file."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402

SIZE = 400000   # some eight seconds at 50 KB/s
OLD = 100000    # what a former cut upload left under the name
SKIP_ALL = (254, 20, 110, 24)


def partial_bytes(root):
    """The bytes of big.bin's partial files on the server."""
    return sum(os.path.getsize(os.path.join(root, n)) for n in os.listdir(root)
               if n.startswith(".") and "big.bin" in n)


def existing_question(d, size_here, size_there):
    """The question about big.bin existing: it tells both sizes."""
    q = d.wait_window(steps.QUESTION, deadline=60)
    text = steps.wait_text(q, r'"big\.bin" exists already')
    harness.log("asked: %r" % text)
    harness.check(re.search(r"On this computer: %s bytes" % re.escape(size_here), text),
                  "the question tells this computer's size %s: %r" % (size_here, text))
    harness.check(re.search(r"On the server: %s bytes" % re.escape(size_there), text),
                  "the question tells the server's size %s: %r" % (size_there, text))


def journey(j):
    with j.desktop() as d:
        root = os.path.join(d.work, "server")
        os.makedirs(root)
        data = os.urandom(SIZE)
        harness.write_file(os.path.join(d.home, "big.bin"), data)
        harness.write_file(os.path.join(d.home, "a_small.txt"), "small and whole\n")
        harness.write_file(os.path.join(root, "big.bin"), data[:OLD])
        harness.write_file(os.path.join(root, "a_small.txt"), "small and whole\n")
        server, app, w = steps.slow_link_session(d, j.binary, root, rate=50 * 1024)

        steps.click_row(d, w, "local", "a_small.txt")
        steps.click_row(d, w, "local", "big.bin", hold="ctrl")
        steps.click_button(d, w, "copy")
        steps.confirm(d)
        # a_small.txt first: overwritten with itself.
        steps.wait_text(d.wait_window(steps.QUESTION, deadline=60), r'"a_small\.txt" exists already')
        steps.answer(d, steps.QUESTION_YES)
        existing_question(d, "400,000", "100,000")
        steps.answer(d, steps.QUESTION_YES)   # Overwrite

        harness.wait_until(lambda: partial_bytes(root) > 60000, 60, "a part of big.bin on the server")
        port = server.port
        server.kill()
        q = d.wait_window(steps.QUESTION, deadline=60)
        steps.wait_text(q, r"connection was lost")
        harness.check(os.path.getsize(os.path.join(root, "big.bin")) == OLD,
                      "the cut upload left the server's big.bin as it was")
        server = d.vsftpd(root, port=port)
        steps.answer(d, steps.QUESTION_YES)   # connect again

        # The upload again: Skip All for the whole a_small.txt; big.bin,
        # shorter on the server, is asked about all the same.
        q = d.wait_window(steps.QUESTION, deadline=60)
        steps.wait_text(q, r'"a_small\.txt" exists already')
        steps.answer(d, SKIP_ALL)
        existing_question(d, "400,000", "100,000")
        steps.answer(d, steps.QUESTION_YES)   # Overwrite

        target = os.path.join(root, "big.bin")
        harness.wait_until(lambda: os.path.getsize(target) == SIZE and not partial_bytes(root), 60,
                           "the whole big.bin under its name on the server")
        steps.wait_ready(w, 60)
        harness.expect_same_file(target, os.path.join(d.home, "big.bin"))
        left = sorted(n for n in os.listdir(root) if "big.bin" in n)
        harness.check(left == ["big.bin"], "no partial file is left on the server: %r" % left)
        log = server.log_text()
        harness.check(re.search(r'"RNTO big\.bin"', log), "the server's log shows the rename to big.bin")
        harness.check(not re.search(r'"STOR a_small\.txt"', log), "a_small.txt was skipped the second time")
        w.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
