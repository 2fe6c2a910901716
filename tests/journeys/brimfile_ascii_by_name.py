#!/usr/bin/env python3
"""Automatic transfer mode with the text-name pattern "*.txt" (the
preferences "StartMode" and "DownAsTxt"): a .txt file comes down in ASCII,
its CR LF line ends made the local LF, while a file of another name with
the same bytes comes down in binary, byte for byte."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402

TEXT = b"first line\r\nsecond line\r\n" * 2000


def download(d, w, name, size, deadline=60):
    steps.click_row(d, w, "remote", name)
    steps.click_button(d, w, "copy")
    steps.confirm(d)
    got = os.path.join(d.home, name)
    harness.wait_until(lambda: os.path.exists(got) and os.path.getsize(got) == size, deadline,
                       "%s to arrive with %d bytes" % (name, size))
    steps.wait_ready(w, 30)
    with open(got, "rb") as f:
        return f.read()


def journey(j):
    with j.desktop() as d:
        root = os.path.join(d.work, "server")
        harness.write_file(os.path.join(root, "notes.txt"), TEXT)
        harness.write_file(os.path.join(root, "notes.dat"), TEXT)
        server = d.vsftpd(root)
        steps.set_preferences(d, StartMode=1, DownAsTxt="*.txt")
        app = d.start(j.binary)
        w = steps.main_window(d, app)
        steps.quick_connect(d, w, server)
        steps.click_button(d, w, "local home")

        text = TEXT.replace(b"\r\n", b"\n")
        got = download(d, w, "notes.txt", len(text))
        harness.check(got == text, "notes.txt came down with other bytes than its text with LF line ends")
        got = download(d, w, "notes.dat", len(TEXT))
        harness.check(got == TEXT, "notes.dat did not come down byte for byte")
        w.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
