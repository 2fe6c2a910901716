#!/usr/bin/env python3
"""A double click on a server's link to a file downloads it: the server
refuses to change into it, and the window then fetches the file."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402


def journey(j):
    with j.desktop() as d:
        root = os.path.join(d.work, "server")
        harness.write_file(os.path.join(root, "target.txt"), "the target's text\n")
        os.symlink("target.txt", os.path.join(root, "link.txt"))
        os.makedirs(os.path.join(root, "folder"))
        server = d.vsftpd(root)
        # Links are shown (the preference "Show links and aliases").
        steps.set_preferences(d, ShowAlias=1)
        app = d.start(j.binary)
        w = steps.main_window(d, app)
        steps.quick_connect(d, w, server)
        w.activate()
        steps.click_button(d, w, "local home")
        steps.click_row(d, w, "remote", "link.txt", double=True)
        # The download asks for the name to save under (the preference
        # "MouseConf"): the link's own.
        steps.confirm(d)
        got = os.path.join(d.home, "link.txt")
        harness.wait_until(lambda: os.path.exists(got), 30, "link.txt downloaded into the home folder")
        harness.expect_same_file(got, os.path.join(root, "target.txt"))
        steps.wait_row(w, "link.txt", "local")
        # The remote pane stays in its folder.
        steps.wait_row(w, "folder", "remote")
        steps.wait_ready(w, 30)
        w.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
