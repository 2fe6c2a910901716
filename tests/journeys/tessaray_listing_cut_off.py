#!/usr/bin/env python3
"""A folder whose listing the server cuts off, dying in the middle of it,
when the user updates the site (File > Update): the user reads which folder
was cut off and how often it was tried, and the folder still shows the
entries it had, never as an empty folder."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import tysteps  # noqa: E402

SITE = r"127\.0\.0\.1"
FLAG = "cut-listings"
NAMES = ["f%04d.txt" % i for i in range(1, 201)]


def journey(j):
    with j.desktop() as d:
        root = os.path.join(d.work, "ftp-root")
        lines = ["-rw-r--r--   1 owner    group             1 Jan 01  2020 %s" % name for name in NAMES]
        # The cut falls at 40 % of the listing of /huge.
        cut = sum(len(line) + 2 for line in lines) * 4 // 10
        server = d.fault_ftpd(root, folders={"huge": lines}, list_cut=cut, list_cut_when=FLAG, list_cut_in="huge")

        app = d.start(j.binary)
        d.wait_window("^home$", deadline=30, pid=app.pid)
        site = tysteps.log_in(d, app, server, title=SITE)
        site.click_control(name="huge", role="list item", deadline=30)
        harness.wait_until(lambda: site.find_all(role="list item", name=NAMES[0]), 30, "/huge to show its files")
        harness.log("listed: %r" % site.texts())

        harness.write_file(os.path.join(root, FLAG), "")
        site.activate()
        d.key("ctrl+r")

        def told():
            for w in d.find_windows("", pid=app.pid):
                texts = " ".join(w.texts())
                if "cut off" in texts:
                    return w, texts
            return None
        alert, texts = harness.wait_until(told, 60, "the user to be told that the listing was cut off")
        harness.log("told: %r" % texts)
        harness.check("The listing of /huge was cut off (the connection closed)" in texts, "the folder is named: %r" % texts)
        harness.check("Tried 3 times" in texts, "the tries are said: %r" % texts)
        alert.activate()
        d.key("Return")
        harness.wait_until(lambda: not told(), 30, "the message to close")

        harness.check(site.find_all(role="list item", name=NAMES[0]), "the folder still shows its files: %r"
                      % site.texts())
        harness.check("0 items" not in site.texts(), "not shown as empty: %r" % site.texts())
        with open(server.logs[1], encoding="utf-8") as commands:
            cuts = sum(1 for entry in commands if entry.startswith("#cut"))
        harness.check(cuts == 3, "the listing was asked for 3 times, not %d" % cuts)

        os.remove(os.path.join(root, FLAG))
        site.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
