#!/usr/bin/env python3
"""Ctrl+Q while a download runs asks first and names the download: Cancel
lets it go on; Quit stops it and the program ends with status 0, leaving
nothing under the file's own name, only a true beginning of it."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import tysteps  # noqa: E402

SITE = r"127\.0\.0\.1"
HEAD = 8 << 20


def journey(j):
    with j.desktop(downloads="Downloads") as d:
        root = os.path.join(d.work, "ftp-root")
        big = os.path.join(root, "big.bin")
        # Still running when the user quits, however slowly the machine lets
        # the journey reach the question: at the server's rate the file
        # takes some 45 minutes. Random bytes first, then a sparse tail that
        # costs no disk on the server.
        harness.write_file(big, os.urandom(HEAD))
        os.truncate(big, 4 << 30)
        server = d.vsftpd(root, extra_config=["anon_max_rate=1500000"])

        app = d.start(j.binary)
        d.wait_window("^home$", deadline=30, pid=app.pid)
        site = tysteps.log_in_anonymously(d, app, server.port, SITE)
        site.click_control(name="big.bin", role="list item", deadline=30)
        d.menu(site, "Files", "Download")
        downloads = d.download_dir
        harness.wait_until(lambda: harness.bytes_in(downloads) >= 2 * 1024 * 1024, 60, "a part of big.bin to arrive")

        def ask_to_quit():
            site.activate()
            d.key("ctrl+q")
            question = d.wait_window("^Quit$", deadline=20, pid=app.pid)
            harness.wait_until(lambda: [t for t in question.texts() if re.search(r"big\.bin", t)], 10,
                               "the question to name the download (it shows %r)" % question.texts())
            return question

        # Cancel: the download goes on.
        ask_to_quit().click_control(name="Cancel", role="push button")
        d.wait_no_window("^Quit$", deadline=10)
        harness.check(app.running(), "the program still runs after Cancel")
        before = harness.bytes_in(downloads)
        harness.wait_until(lambda: harness.bytes_in(downloads) > before, 30, "the download to go on after Cancel")

        # Quit: stopped, the program ends.
        ask_to_quit().click_control(name="Quit", role="push button")
        app.expect_exit_ok(30)
        target = os.path.join(downloads, "big.bin")
        harness.check(not os.path.exists(target), "a stopped download left big.bin under its own name")
        for name in os.listdir(downloads):
            harness.check(harness.is_beginning_of(os.path.join(downloads, name), big), "%s is not a beginning of big.bin" % name)


harness.run(journey)
