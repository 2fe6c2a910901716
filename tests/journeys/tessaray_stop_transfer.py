#!/usr/bin/env python3
"""A download stopped from the Operations panel: the kill button ends it,
its row goes, nothing is left under the file's own name and what arrived is
kept only as a true beginning of the file; the same download started again
then arrives whole under its name, with nothing else left beside it."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import tysteps  # noqa: E402

SITE = r"127\.0\.0\.1"
SIZE = 48 * 1024 * 1024


def journey(j):
    with j.desktop(downloads="Downloads") as d:
        root = os.path.join(d.work, "ftp-root")
        big = os.path.join(root, "big.bin")
        harness.write_file(big, os.urandom(SIZE))
        # Slow enough to be stopped in the middle.
        server = d.vsftpd(root, extra_config=["anon_max_rate=1500000"])

        app = d.start(j.binary)
        d.wait_window("^home$", deadline=30, pid=app.pid)
        site = tysteps.log_in_anonymously(d, app, server.port, SITE)
        site.click_control(name="big.bin", role="list item", deadline=30)
        d.menu(site, "Files", "Download")

        downloads = d.download_dir
        harness.wait_until(lambda: harness.bytes_in(downloads) >= 2 * 1024 * 1024, 60, "a part of big.bin to arrive")
        panel = d.wait_window("^Operations$", deadline=30, pid=app.pid)
        panel.find(name=re.compile(r"big\.bin"), role="list item")
        panel.activate()
        panel.click_control(role="push button")
        harness.wait_until(lambda: not panel.find_all(role="list item"), 60, "the stopped row to leave the panel")

        # Nothing under the real name; what is left is the file's beginning.
        target = os.path.join(downloads, "big.bin")
        harness.check(not os.path.exists(target), "a stopped download left big.bin under its own name")
        left = [os.path.join(downloads, n) for n in os.listdir(downloads)]
        for path in left:
            harness.check(harness.is_beginning_of(path, big), "%s is not a beginning of big.bin" % os.path.basename(path))
        harness.log("left after the stop: %r" % [(os.path.basename(p), os.path.getsize(p)) for p in left])

        # Started again: the whole file under its name, nothing beside it.
        site.click_control(name="big.bin", role="list item", deadline=30)
        d.menu(site, "Files", "Download")
        harness.wait_until(lambda: os.path.exists(target) and harness.same_file(big, target), 180,
                           "big.bin to arrive whole")
        harness.wait_until(lambda: os.listdir(downloads) == ["big.bin"], 30,
                           "nothing but big.bin in the download folder (%r)" % os.listdir(downloads))
        site.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
