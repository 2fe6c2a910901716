#!/usr/bin/env python3
"""Names are UTF-8: a local "ünï 目录.txt" reaches the server as its UTF-8
bytes and a server's "Grüße.txt" lands on the disk as the same bytes, both
shown as written. A site whose names are Mac Roman ("The server uses Unicode
names" off) gets and gives its names in Mac Roman, shown and stored locally
in UTF-8."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402

LOCAL = "ünï 目录.txt"
REMOTE = "Grüße.txt"
# The Unicode check box of the quick-connect dialog.
UNICODE_BOX = (110, 60, 270, 18)


def names(folder):
    return sorted(os.listdir(os.fsencode(folder)))


def journey(j):
    with j.desktop() as d:
        home = os.fsencode(d.home)
        root = os.path.join(d.work, "server")
        os.makedirs(root)
        harness.write_file(os.path.join(d.home, LOCAL), "local text")
        harness.write_file(os.path.join(root, REMOTE), "remote text")
        server = d.vsftpd(root)
        app = d.start(j.binary)
        w = steps.main_window(d, app)
        steps.quick_connect(d, w, server)
        steps.click_button(d, w, "local home")
        # Shown as written.
        steps.wait_row(w, REMOTE, "remote")
        steps.wait_row(w, LOCAL, "local")

        steps.click_row(d, w, "local", LOCAL)
        d.key("ctrl+t")
        steps.confirm(d)
        harness.wait_until(lambda: LOCAL.encode() in names(root), 30,
                           "the UTF-8 bytes of %r on the server (it holds %r)" % (LOCAL, names(root)))
        steps.click_row(d, w, "remote", REMOTE)
        d.key("ctrl+t")
        steps.confirm(d)
        harness.wait_until(lambda: REMOTE.encode() in names(d.home), 30,
                           "the UTF-8 bytes of %r in the home folder (it holds %r)" % (REMOTE, names(d.home)))
        harness.expect_same_file(os.path.join(home, REMOTE.encode()), os.path.join(os.fsencode(root), REMOTE.encode()))
        steps.wait_row(w, REMOTE, "local")
        steps.wait_ready(w, 30)
        w.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)

        # A site in Mac Roman: its names read and written in Mac Roman.
        mac_root = os.path.join(d.work, "macserver")
        os.makedirs(mac_root)
        with open(os.path.join(os.fsencode(mac_root), b"Caf\x8e.txt"), "wb") as f:   # e acute in Mac Roman
            f.write(b"mac text")
        harness.write_file(os.path.join(d.home, "ünï.txt"), "to a Mac server")
        mac = d.vsftpd(mac_root)
        app = d.start(j.binary)
        w = steps.main_window(d, app)
        w.activate()
        d.key("ctrl+shift+k")
        q = d.wait_window(r"^Quick Connect$", deadline=40)
        boxes = harness.wait_until(lambda: steps.fields(q)[:3] if len(steps.fields(q)) >= 3 else None, 30,
                                   "the quick-connect fields")
        steps.type_into(d, boxes[0], "%s:%d" % (mac.host, mac.port))
        steps.type_into(d, boxes[1], mac.user)
        steps.type_into(d, boxes[2], mac.password)
        d.click(*steps.dialog_point(d, q, UNICODE_BOX))
        d.click(*steps.dialog_point(d, q, steps.QUICK_CONNECT))
        steps.wait_gone(q)
        steps.wait_row(w, "Café.txt", "remote", deadline=30)
        steps.click_button(d, w, "local home")
        steps.click_row(d, w, "remote", "Café.txt")
        d.key("ctrl+t")
        steps.confirm(d)
        harness.wait_until(lambda: "Café.txt".encode() in names(d.home), 30,
                           "Café.txt in UTF-8 in the home folder (it holds %r)" % names(d.home))
        steps.click_row(d, w, "local", "ünï.txt")
        d.key("ctrl+t")
        steps.confirm(d)
        harness.wait_until(lambda: b"\x9fn\x95.txt" in names(mac_root), 30,
                           "ünï.txt in Mac Roman on the server (it holds %r)" % names(mac_root))
        # The upload ends with the server's folder listed again: quitting
        # before would ask whether to stop the running command.
        steps.wait_row(w, "ünï.txt", "remote", deadline=30)
        steps.wait_ready(w, 30)
        w.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
