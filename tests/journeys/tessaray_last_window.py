#!/usr/bin/env python3
"""The local disk's last window closed: with the login panel closed first,
closing the local disk's two viewers (the folder the program was started on
and the home folder) saves the local disk's viewers and brings the login
panel back, from whose File menu Local Viewer (Ctrl+L) opens a viewer
again. The quit ends with status 0."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


def journey(j):
    with j.desktop() as d:
        tree = os.path.join(d.home, "tree")
        harness.write_file(os.path.join(tree, "inner", "inside.txt"), "i\n")
        app = d.start(j.binary, [tree])
        viewer = d.wait_window("^tree$", deadline=30, pid=app.pid)
        home = d.wait_window("^home$", deadline=30, pid=app.pid)
        d.wait_window("^Connect to Site$", deadline=30, pid=app.pid).close()
        d.wait_no_window("^Connect to Site$", deadline=20)

        document = os.path.join(d.data_home, "Tessaray", "Local File Viewer")
        if os.path.exists(document):
            os.unlink(document)
        home.close()
        d.wait_no_window("^home$", deadline=20)
        harness.check(app.running(), "the program runs on with one viewer left")
        viewer.close()
        d.wait_no_window("^tree$", deadline=20)

        # The program offers a way on: the login panel, with its menus.
        login = d.wait_window("^Connect to Site$", deadline=20, pid=app.pid)
        harness.wait_until(lambda: os.path.exists(document), 20, "the local disk's viewers to be saved in %s" % document)
        login.activate()
        d.key("ctrl+l")
        again = d.wait_window("^(tree|home)$", deadline=30, pid=app.pid)
        again.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
