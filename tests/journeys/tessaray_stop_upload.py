#!/usr/bin/env python3
"""An upload stopped from the Operations panel: a local file dragged onto a
folder of an FTP site that holds an older file of the same name (the user
says to replace it), stopped with the kill button in the middle. Its row
goes, the older file stays as it was under its name and nothing truncated
stands there; the same upload made again arrives whole under its name with
nothing left beside it. The quit ends with status 0."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import tysteps  # noqa: E402

SITE = r"127\.0\.0\.1"
SIZE = 48 * 1024 * 1024
OLD = b"the older file, kept until the new one is whole\n"


def icon(rect):
    """Where a drag starts or drops: the icon at the left end of a list item."""
    return (rect.x + rect.h // 2, rect.y + rect.h // 2)


def upload(d, app, local, site, started):
    """Drags big.bin onto the folder "uploads" of the site and answers each
    question about the older file with Replace, until started() holds."""
    d.drag_taken(lambda: icon(local.find(name="big.bin", role="list item", deadline=30)),
                 lambda: icon(site.find(name="uploads", role="list item", deadline=30)),
                 lambda: d.find_windows("^File Transfer$", pid=app.pid) or started(),
                 "the question whether to replace big.bin")
    while True:
        asked = harness.wait_until(lambda: d.find_windows("^File Transfer$", pid=app.pid) or started(), 60,
                                   "a question about big.bin or the upload to begin")
        if asked is True:
            return
        question = asked[0]
        texts = " ".join(question.texts())
        harness.log("asked: %r" % texts)
        # The older file is compared by size with the one dropped.
        harness.check("(smaller)" in texts and "big.bin" in texts, "the question names both: %r" % texts)
        question.click_control(name="Replace", role="push button")
        harness.wait_until(lambda: not question.exists(), 20, "the question to close")


def journey(j):
    with j.desktop() as d:
        root = os.path.join(d.work, "ftp-root")
        folder = os.path.join(root, "uploads")
        remote = os.path.join(folder, "big.bin")
        harness.write_file(remote, OLD)
        big = os.path.join(d.home, "big.bin")
        harness.write_file(big, os.urandom(SIZE))
        # Slow enough to be stopped in the middle.
        server = d.vsftpd(root, extra_config=["anon_max_rate=1500000"])

        app = d.start(j.binary)
        local = d.wait_window("^home$", deadline=30, pid=app.pid)
        site = tysteps.log_in_anonymously(d, app, server.port, SITE)
        local.move(5, 40)
        site.move(650, 40)

        partial = lambda: harness.bytes_in(folder) >= len(OLD) + 2 * 1024 * 1024  # noqa: E731
        upload(d, app, local, site, partial)
        harness.wait_until(partial, 60, "a part of big.bin to arrive")
        panel = d.wait_window("^Operations$", deadline=30, pid=app.pid)
        panel.find(name=re.compile(r"big\.bin"), role="list item")
        panel.activate()
        panel.click_control(role="push button")
        harness.wait_until(lambda: not panel.find_all(role="list item"), 60, "the stopped row to leave the panel")

        # The older file under the real name; at most a partial one beside it.
        with open(remote, "rb") as f:
            harness.check(f.read() == OLD, "a stopped upload changed big.bin on the server")
        left = sorted(os.listdir(folder))
        harness.log("left after the stop: %r" % [(n, os.path.getsize(os.path.join(folder, n))) for n in left])
        harness.check(all(n == "big.bin" or n.startswith("big.bin.") for n in left), "only big.bin: %r" % left)

        # Made again: the whole file under its name, nothing beside it.
        upload(d, app, local, site, lambda: harness.same_file(big, remote))
        harness.wait_until(lambda: harness.same_file(big, remote), 180, "big.bin to arrive whole")
        harness.wait_until(lambda: os.listdir(folder) == ["big.bin"], 30,
                           "nothing but big.bin in uploads (%r)" % os.listdir(folder))
        harness.check(not d.find_windows("^Alert$|^Error$", pid=app.pid), "no alert: %r" % d.windows())
        site.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
