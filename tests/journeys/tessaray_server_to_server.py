#!/usr/bin/env python3
"""Server to server: a tree dragged from one vsftpd site onto a folder of
another vsftpd site (logged in without passive transfers), and onto a folder
of a proftpd site (with passive transfers), arrives whole on each: the data
goes from one server to the other. Names with blanks and non-ASCII letters,
a nested folder and an empty one."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from tysteps import drag_to_folder, open_site, two_sites  # noqa: E402


def make_tree(base):
    harness.write_file(os.path.join(base, "blank name.txt"), "some text\n")
    harness.write_file(os.path.join(base, "gr\u00f6\u00dfe \u20ac.bin"), os.urandom(150000))
    harness.write_file(os.path.join(base, "sub dir", "inner file.bin"), os.urandom(400000))
    harness.write_file(os.path.join(base, "sub dir", "deeper", "last"), os.urandom(10))
    os.makedirs(os.path.join(base, "empty folder"))


def copy_tree(d, source, target, tree, root):
    arrived = os.path.join(root, "target folder", "tree to copy")
    # A copy that started makes its folder on the target first.
    drag_to_folder(d, source, "tree to copy", target, "target folder", arrived)
    harness.wait_until(lambda: harness.same_tree(tree, arrived), 60,
                       "the tree to arrive whole in %s" % arrived)


def journey(j):
    with j.desktop() as d:
        first_root = os.path.join(d.work, "first")
        tree = os.path.join(first_root, "tree to copy")
        make_tree(tree)
        second_root = os.path.join(d.work, "second")
        third_root = os.path.join(d.work, "third")
        for r in (second_root, third_root):
            os.makedirs(os.path.join(r, "target folder"))
        first = d.vsftpd(first_root)
        second = d.vsftpd(second_root)
        third = d.proftpd(third_root)

        app, source, target = two_sites(d, j.binary, first, second, passive=False, target_user="ftp")
        copy_tree(d, source, target, tree, second_root)

        # To proftpd, with passive transfers: its viewer takes the place of
        # the second one.
        target.activate()
        d.key("ctrl+w")
        # Closing a site's last viewer asks whether to disconnect it.
        d.wait_window("^Disconnect Site$", deadline=20, pid=app.pid).click_control(name="Disconnect",
                                                                                  role="push button")
        d.wait_no_window(r"127\.0\.0\.1 - ftp$", deadline=20)
        other = open_site(d, app, third, passive=True, opener=source, user="ftp")
        other.move(650, 40)
        copy_tree(d, source, other, tree, third_root)
        harness.check(harness.same_tree(tree, os.path.join(first_root, "tree to copy")), "the source stays whole")
        harness.check(not d.find_windows("^Alert$|^Error$", pid=app.pid), "no alert: %r" % d.windows())

        source.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
