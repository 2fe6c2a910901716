#!/usr/bin/env python3
"""Transfers, compared byte for byte: a 50 MiB file (its progress showing
the bytes, the rate and the time left besides the bar) and a tree come down,
a folder goes up by the copy button and another by a drag between the panes;
a file keeps the modification time the server gives for it (MDTM)."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402

MIB = 1 << 20
DATED = 1136214245   # 2006-01-02 15:04:05 UTC


def make_tree(base, seed):
    files = {"a.txt": b"alpha\n" * 50, "sub/b.bin": bytes(range(256)) * 40, "sub/deeper/c.txt": b"c\n",
             "empty/": None, "sub/d.dat": bytes([seed]) * 3000}
    for rel, data in files.items():
        path = os.path.join(base, rel)
        if data is None:
            os.makedirs(path, exist_ok=True)
        else:
            harness.write_file(path, data)


def journey(j):
    with j.desktop() as d:
        root = os.path.join(d.work, "server")
        os.makedirs(root)
        with open(os.path.join(root, "big.bin"), "wb") as f:
            block = os.urandom(MIB)
            for i in range(50):
                f.write(block[i:] + block[:i])
        make_tree(os.path.join(root, "tree"), 1)
        harness.write_file(os.path.join(root, "dated.txt"), "from 2006\n")
        os.utime(os.path.join(root, "dated.txt"), (DATED, DATED))
        make_tree(os.path.join(d.home, "up1"), 2)
        make_tree(os.path.join(d.home, "up2"), 3)
        # About 4 MB/s: the 50 MiB take some seconds, time to see the progress
        # even when reading the window's texts is slow on a loaded machine.
        server = d.vsftpd(root, extra_config=["anon_max_rate=4000000"])
        app = d.start(j.binary)
        w = steps.main_window(d, app)
        steps.quick_connect(d, w, server)
        steps.click_button(d, w, "local home")

        # The big file, by the copy button.
        steps.click_row(d, w, "remote", "big.bin")
        steps.click_button(d, w, "copy")
        steps.confirm(d)
        shown = harness.wait_until(
            lambda: [t for t in w.texts() if re.search(r"big\.bin\s+\S+ [kMG] of 50\.0 M", t)], 60,
            "the bytes of the download in the status line (it shows %r)" % w.texts())
        harness.log("status: %r" % shown[0])
        left = harness.wait_until(
            lambda: [t for t in w.texts() if re.search(r"\d\d:\d\d:\d\d left\s+\(\d+\.\d [kM]?B/s\)", t)], 60,
            "the time left and the rate beside the bar")
        harness.log("time left: %r" % left[0])
        got = os.path.join(d.home, "big.bin")
        harness.wait_until(lambda: os.path.exists(got) and os.path.getsize(got) == 50 * MIB, 90,
                           "big.bin downloaded")
        steps.wait_ready(w, 30)
        harness.expect_same_file(got, os.path.join(root, "big.bin"))

        # A tree, and a file with its server's date.
        for name in ("tree", "dated.txt"):
            steps.click_row(d, w, "remote", name)
            d.key("ctrl+t")
            steps.confirm(d)
            steps.wait_row(w, name, "local", deadline=30)
            steps.wait_ready(w, 30)
        harness.expect_same_tree(os.path.join(root, "tree"), os.path.join(d.home, "tree"))
        mtime = int(os.stat(os.path.join(d.home, "dated.txt")).st_mtime)
        harness.check(mtime == DATED, "dated.txt has the server's modification time (%d, not %d)" % (DATED, mtime))

        # Up: one folder by the copy button, one by a drag onto the remote pane.
        steps.click_row(d, w, "local", "up1")
        steps.click_button(d, w, "copy")
        steps.confirm(d)
        steps.wait_row(w, "up1", "remote", deadline=30)
        steps.wait_ready(w, 30)
        harness.expect_same_tree(os.path.join(d.home, "up1"), os.path.join(root, "up1"))
        source = steps.cell(w, "local", "up2")
        remote, _ = steps.trees(w)
        d.drag((source.rect.x + 20, source.rect.y + source.rect.h // 2),
               (remote.rect.x + remote.rect.w // 2, remote.rect.y + remote.rect.h - 30))
        steps.confirm(d)
        steps.wait_row(w, "up2", "remote", deadline=30)
        steps.wait_ready(w, 30)
        harness.expect_same_tree(os.path.join(d.home, "up2"), os.path.join(root, "up2"))
        w.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
