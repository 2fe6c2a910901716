#!/usr/bin/env python3
"""A shell site (kind UNIX) on the rexec fixture, logged in from the login
panel: its folder is listed; a remote tree dragged onto a local folder and a
local tree dragged onto a remote folder arrive byte for byte (names with
blanks and non-ASCII letters, binary data)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import tysteps  # noqa: E402


def make_tree(base):
    harness.write_file(os.path.join(base, "blank name.txt"), "some text\n")
    harness.write_file(os.path.join(base, "gr\u00f6\u00dfe.bin"), os.urandom(100000))
    harness.write_file(os.path.join(base, "sub dir", "inner file.bin"), bytes(range(256)) * 300)
    os.makedirs(os.path.join(base, "empty folder"))


def icon(rect):
    """Where a drag starts or drops: the icon at the left end of a list item
    (a drop lands on an item only over its icon and name, not past them)."""
    return (rect.x + rect.h // 2, rect.y + rect.h // 2)


def journey(j):
    with j.desktop() as d:
        remote_home = os.path.join(d.work, "shell-home")
        remote_tree = os.path.join(remote_home, "remote tree")
        make_tree(remote_tree)
        os.makedirs(os.path.join(remote_home, "inbox"))
        local_tree = os.path.join(d.home, "local tree")
        make_tree(local_tree)
        server = d.rexec(home=remote_home)

        app = d.start(j.binary)
        local = d.wait_window("^home$", deadline=30, pid=app.pid)
        login = tysteps.login_panel(d, app)
        # The kind's pop-up opens with no item active; UNIX is its last kind,
        # chosen by keyboard (the accessibility tree gives the open pop-up's
        # items no place on screen).
        tysteps.choose_kind(d, login, "FTP", "UNIX", "Up")
        site = tysteps.log_in(d, app, server, login=login)
        site.find(name="remote tree", role="list item", deadline=30)
        site.find(name="inbox", role="list item")
        local.move(5, 40)
        site.move(650, 40)

        # Download: the remote tree onto the local home folder.
        # A transfer that started makes its folder first.
        copied = os.path.join(d.home, "remote tree")
        d.drag_taken(lambda: icon(site.find(name="remote tree", role="list item")),
                     lambda: icon(local.find(name="home", role="list item", deadline=20)),
                     lambda: os.path.exists(copied), "the download to start")
        harness.wait_until(lambda: harness.same_tree(remote_tree, copied), 60, "the remote tree to arrive whole")

        # Upload: the local tree onto the remote folder "inbox".
        uploaded = os.path.join(remote_home, "inbox", "local tree")
        d.drag_taken(lambda: icon(local.find(name="local tree", role="list item", deadline=20)),
                     lambda: icon(site.find(name="inbox", role="list item")),
                     lambda: os.path.exists(uploaded), "the upload to start")
        harness.wait_until(lambda: harness.same_tree(local_tree, uploaded), 60, "the local tree to arrive whole")
        harness.check(not d.find_windows("^Alert$|^Error$", pid=app.pid), "no alert: %r" % d.windows())

        site.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
