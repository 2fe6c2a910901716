#!/usr/bin/env python3
"""A command that failed on a lost connection runs again only on its own
connection, in its own folder, right after that reconnect. Here the
reconnect is refused: the command is dropped. Connected to another server
afterwards, a change into a folder of the same name removes nothing there
and downloads nothing; the window lists the folder as it is."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402


def question(d, text, key="Return"):
    """Answers the question showing the text (a pattern) from the keyboard."""
    q = d.wait_window(steps.QUESTION, deadline=40)
    q.wait_active()
    steps.wait_text(q, text)
    d.key(key)
    steps.wait_gone(q)


def lose_and_refuse(d, w, server):
    """The server goes; the command started next meets the closed
    connection; Yes to connecting again, which is refused; OK."""
    question(d, r"connection was lost")           # Return: Yes
    question(d, r"^Could not connect")
    steps.wait_text(w, r"^Not connected\.$")
    harness.check(not server.running(), "the first server is gone")


def journey(j):
    with j.desktop() as d:
        first = os.path.join(d.work, "first")
        harness.write_file(os.path.join(first, "up", "ra", "report.txt"), b"first server's report\n")
        harness.write_file(os.path.join(first, "up", "ra", "data.bin"), os.urandom(4096))
        second = os.path.join(d.work, "second")
        kept = os.path.join(second, "up", "report.txt")
        harness.write_file(kept, b"second server's report\n")
        harness.write_file(os.path.join(second, "up", "data.bin"), os.urandom(4096))
        os.makedirs(os.path.join(d.home, "got"))

        server = d.vsftpd(first)
        app = d.start(j.binary)
        w = steps.main_window(d, app)
        steps.quick_connect(d, w, server)
        steps.click_row(d, w, "remote", "up", double=True)
        steps.click_row(d, w, "remote", "ra", double=True)
        steps.wait_row(w, "report.txt", "remote")
        steps.wait_ready(w)

        # Remove of report.txt on a connection the server's end has closed.
        server.kill()
        steps.click_row(d, w, "remote", "report.txt")
        d.menu(w, "File", "Remove", deadline=30)
        question(d, r'^Remove "report\.txt" from the server\?$')
        lose_and_refuse(d, w, server)

        other = d.vsftpd(second)
        steps.quick_connect(d, w, other)
        steps.click_row(d, w, "remote", "up", double=True)
        steps.wait_row(w, "report.txt", "remote")
        steps.wait_ready(w)
        harness.check(os.path.exists(kept), "the other server's up/report.txt is left alone")
        log = other.log_text()
        harness.check(not re.search(r"DELE", log), "no DELE reached the other server")

        # A download cut the same way is not replayed either.
        server = d.vsftpd(first)
        steps.click_button(d, w, "local home")
        steps.click_row(d, w, "local", "got", double=True)
        # Connected to the other server: Yes to leaving it.
        steps.quick_connect(d, w, server, listed=False)
        question(d, r"")
        steps.click_row(d, w, "remote", "up", double=True)
        steps.click_row(d, w, "remote", "ra", double=True)
        steps.wait_row(w, "data.bin", "remote")
        steps.wait_ready(w)
        server.kill()
        steps.click_row(d, w, "remote", "data.bin")
        d.key("ctrl+t")
        steps.confirm(d)
        lose_and_refuse(d, w, server)
        steps.quick_connect(d, w, other)
        steps.click_row(d, w, "remote", "up", double=True)
        steps.wait_row(w, "data.bin", "remote")
        steps.wait_ready(w)
        harness.check(not os.path.exists(os.path.join(d.home, "got", "data.bin")),
                      "nothing downloaded from the other server")
        harness.check(not re.search(r"RETR", other.log_text()), "no RETR reached the other server")

        w.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
