#!/usr/bin/env python3
"""FTP with a password, from the login panel: Files > Download fetches a
50 MiB file into the desktop's download folder (XDG_DOWNLOAD_DIR) and the
local viewer shows it there; a tree with blanks and non-ASCII names dragged
from the site onto a local folder arrives whole; a local folder dragged onto
a folder of the site is uploaded whole. Every byte is compared."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import tysteps  # noqa: E402


def make_tree(base):
    harness.write_file(os.path.join(base, "blank name.txt"), "some text\n")
    harness.write_file(os.path.join(base, "gr\u00f6\u00dfe \u20ac.bin"), os.urandom(70000))
    harness.write_file(os.path.join(base, "sub dir", "inner file.bin"), os.urandom(300000))
    harness.write_file(os.path.join(base, "sub dir", "deeper", "\u65e5\u672c.txt"), "nihon\n")
    os.makedirs(os.path.join(base, "empty folder"))


def item(window, name, deadline=30):
    """A list item of the window by its name, with a rectangle on screen."""
    return window.find(name=name, role="list item", deadline=deadline)


def icon(rect):
    """Where a drag starts or drops: the icon at the left end of a list item
    (a drop lands on an item only over its icon and name, not past them)."""
    return (rect.x + rect.h // 2, rect.y + rect.h // 2)


def journey(j):
    with j.desktop(downloads="Downloads") as d:
        root = os.path.join(d.work, "ftp-root")
        big = os.path.join(root, "big.bin")
        harness.write_file(big, os.urandom(50 * 1024 * 1024))
        remote_tree = os.path.join(root, "tree with blanks")
        make_tree(remote_tree)
        os.makedirs(os.path.join(root, "incoming"))
        local_tree = os.path.join(d.home, "upload \u00e7a")
        make_tree(local_tree)
        server = d.pureftpd(root)

        app = d.start(j.binary)
        local = d.wait_window("^home$", deadline=30, pid=app.pid)
        site = tysteps.log_in(d, app, server)
        # Side by side: the local viewer on the left, the site on the right.
        local.move(5, 40)
        site.move(650, 40)
        item(site, "big.bin")

        # Files > Download: into the download folder, and the local viewer
        # shows the file there.
        site.click_control(name="big.bin", role="list item")
        d.menu(site, "Files", "Download")
        downloaded = os.path.join(d.download_dir, "big.bin")
        harness.wait_until(lambda: os.path.exists(downloaded) and harness.same_file(big, downloaded), 120,
                           "big.bin to arrive whole in the download folder")
        harness.wait_until(lambda: any(w.find_all(name=re.compile(r"/Downloads$"), role="label")
                                       and w.find_all(name="big.bin", role="list item")
                                       for w in d.find_windows("", pid=app.pid)),
                           30, "a viewer to show big.bin in the download folder")
        harness.check(not os.path.exists(os.path.join(d.home, "Desktop", "big.bin")), "nothing went to the desktop")

        # The tree dragged from the site onto the download folder, shown in
        # the local viewer now.
        source = item(site, "tree with blanks")
        d.drag(icon(source), icon(item(local, "Downloads")))
        copied = os.path.join(d.download_dir, "tree with blanks")
        harness.wait_until(lambda: harness.same_tree(remote_tree, copied), 60, "the tree to arrive whole")

        # A local folder dragged onto a folder of the site.
        source = item(local, "upload \u00e7a")
        target = item(site, "incoming")
        d.drag(icon(source), icon(target))
        uploaded = os.path.join(root, "incoming", "upload \u00e7a")
        harness.wait_until(lambda: harness.same_tree(local_tree, uploaded), 60, "the folder to be uploaded whole")

        harness.check(not d.find_windows("^Alert$|^Error$", pid=app.pid), "no alert is left: %r" % d.windows())
        site.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
