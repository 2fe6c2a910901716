#!/usr/bin/env python3
"""A mistyped password in quick connect, with the password to be remembered:
the server's refusal is shown, the window stays unconnected and usable, and
quick connect again with the right password connects and lists the server;
a small download then arrives whole. The keyring ends with the right
password, never the refused one, and neither is written in the clear under
HOME. The quit ends with status 0."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402

RIGHT = "Qc9-right-secret"
WRONG = "Qc9-wrong-guess"


def journey(j):
    with j.desktop() as d:
        root = os.path.join(d.work, "server")
        harness.write_file(os.path.join(root, "small.txt"), "a few bytes for the tester\n" * 40)
        server = d.pureftpd(root, user="tester", password=RIGHT)
        app = d.start(j.binary)
        w = steps.main_window(d, app)

        # Refused: the server's reply is shown, and nothing is listed.
        steps.quick_connect(d, w, server, password=WRONG, remember=True, listed=False)
        question = harness.wait_until(lambda: [x for x in d.find_windows(steps.QUESTION, pid=app.pid)
                                               if x.id != w.id], 40, "the refusal to be shown")[0]
        said = steps.wait_text(question, r"530|[Ll]ogin|[Aa]uthentication")
        harness.log("the window says: %r" % said)
        question.activate()
        d.click(*steps.dialog_point(d, question, steps.QUESTION_YES))
        steps.wait_gone(question)
        harness.check(app.running(), "the program still runs after the refusal")
        steps.wait_text(w, r"^Not connected\.$")
        harness.check(not steps.rows(w, "remote"), "nothing is listed: %r" % steps.rows(w, "remote"))
        harness.check(not re.search(r"tester|127\.0\.0\.1", w.title()), "the window is not connected: %r" % w.title())
        # The window still works: its local pane goes home.
        steps.click_button(d, w, "local home")

        # The right password connects and lists.
        steps.quick_connect(d, w, server, password=RIGHT, remember=True)
        steps.wait_row(w, "small.txt", "remote")
        steps.wait_ready(w)

        # A small download into the home folder.
        steps.click_row(d, w, "remote", "small.txt")
        d.key("ctrl+t")
        steps.confirm(d)
        copied = os.path.join(d.home, "small.txt")
        harness.wait_until(lambda: harness.same_file(copied, os.path.join(root, "small.txt")), 60,
                           "small.txt to arrive whole")
        steps.wait_ready(w)
        harness.check(not [x for x in d.find_windows(steps.QUESTION, pid=app.pid) if x.id != w.id],
                      "no question is left: %r" % d.windows())
        w.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)

        # The keyring holds the right password, not the refused one.
        secrets = d.keyring_secrets()
        harness.check(RIGHT in secrets, "the right password is kept in the keyring")
        harness.check(WRONG not in secrets, "the refused password is not kept in the keyring")
        for password in (RIGHT, WRONG):
            clear = harness.files_holding(d.home, password)
            harness.check(not clear, "%r is written in the clear in %s" % (password, ", ".join(clear)))


harness.run(journey)
