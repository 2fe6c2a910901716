#!/usr/bin/env python3
"""Every refused item is named to the user, whatever the server's last
reply was. An upload of a folder holding a file with a line break in its
name says which file it refused (and sends nothing of it). A download of
a folder nested deeper than a walk goes says so, instead of ending in
"Ready." with nothing done."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402


def message(d, pattern, deadline=60):
    """The message showing a text matching the pattern, answered with OK."""
    q = d.wait_window(steps.QUESTION, deadline=deadline)
    q.wait_active()
    text = steps.wait_text(q, pattern)
    harness.log("the window says: %r" % " ".join(steps.texts_of(q)))
    d.key("Return")
    steps.wait_gone(q)
    return text


def journey(j):
    with j.desktop() as d:
        root = os.path.join(d.work, "server")
        deep = os.path.join(root, "deep", *(["d"] * 260))
        harness.write_file(os.path.join(deep, "bottom.txt"), b"too deep\n")
        os.makedirs(os.path.join(root, "incoming"))
        local = os.path.join(d.home, "up")
        harness.write_file(os.path.join(local, "fine.txt"), b"fine\n")
        harness.write_file(os.path.join(local, "two\nlines.txt"), b"refused\n")
        server = d.vsftpd(root)
        app = d.start(j.binary)
        w = steps.main_window(d, app)
        steps.quick_connect(d, w, server)
        steps.click_button(d, w, "local home")

        # The upload: the refused file is named.
        steps.click_row(d, w, "remote", "incoming", double=True)
        steps.wait_ready(w)
        steps.click_row(d, w, "local", "up")
        steps.click_button(d, w, "copy")
        steps.confirm(d)
        message(d, r"two")
        steps.wait_ready(w)
        harness.check(not [n for n in os.listdir(os.path.join(root, "incoming", "up")) if "lines" in n],
                      "nothing of the refused name reached the server")

        # The download of a folder nested too deeply.
        steps.click_button(d, w, "remote up")
        steps.wait_row(w, "deep", "remote")
        steps.wait_ready(w)
        steps.click_row(d, w, "remote", "deep")
        steps.click_button(d, w, "copy")
        steps.confirm(d)
        message(d, r"\w", deadline=120)
        steps.wait_ready(w)
        harness.check(not os.path.exists(os.path.join(d.home, "deep", *(["d"] * 259))),
                      "the walk stopped at its limit")

        w.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
