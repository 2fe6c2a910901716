#!/usr/bin/env python3
"""The toolbar of an anonymous FTP site's viewer: it shows the site's
transfer style in its pop-up and offers no Delete button. Choosing "Text"
there makes the next download a text transfer: a file with CR LF line ends
that goes as binary by its kind comes down with LF. Checked on disk."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import tysteps  # noqa: E402

CRLF_DATA = b"line of data\r\n" * 500
LF_DATA = CRLF_DATA.replace(b"\r\n", b"\n")


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def journey(j):
    with j.desktop(downloads="Downloads") as d:
        root = os.path.join(d.work, "ftp-root")
        harness.write_file(os.path.join(root, "data.bin"), CRLF_DATA)
        # vsftpd sends the bytes as they are in text mode too: the client's
        # conversion is what changes the line ends.
        server = d.vsftpd(root)

        app = d.start(j.binary)
        local = d.wait_window("^home$", deadline=30, pid=app.pid)
        site = tysteps.log_in_anonymously(d, app, server.port, r"127\.0\.0\.1")
        local.move(5, 40)
        site.move(650, 40)
        site.activate()
        site.find(name="data.bin", role="list item", deadline=30)

        # The style pop-up shows the default style, by kind.
        style = site.find_accessible(name="Automatic", role="combo box", deadline=20)
        harness.check("enabled" in style.states, "the transfer style pop-up is enabled: %r" % (style.states,))
        harness.check(not site.find_all(name="Delete", role="push button"),
                      "an anonymous site's toolbar has no Delete button")

        # Chosen by keyboard (the accessibility tree gives the open pop-up's
        # entries no place on screen): Up reaches the last entry, Text.
        before = d.popups()
        site.click_control(role="combo box", name="Automatic")
        harness.wait_until(lambda: d.popups() - before, 10, "the transfer styles' pop-up")
        d.key("Up")
        d.key("Return")
        site.find(name="Text", role="combo box", deadline=20)
        site.find(name="TEXT", role="label", deadline=20)

        got = os.path.join(d.download_dir, "data.bin")
        d.drag_taken(lambda: tysteps.icon(site.find(name="data.bin", role="list item")),
                     lambda: tysteps.icon(local.find(name="Downloads", role="list item")),
                     lambda: os.path.exists(got), "data.bin dropped")
        harness.wait_until(lambda: read(got) == LF_DATA, 60, "data.bin to arrive as text, with LF line ends")

        site.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
