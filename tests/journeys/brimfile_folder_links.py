#!/usr/bin/env python3
"""A server folder with links inside comes down with "Follow links on the
server" on, then off: on, a link to a file arrives as that file and a link
to a folder elsewhere as that folder, while a link back to the folder
itself is left out and named; off, no link comes down and the window says
how many were left out."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402


PREFS_OK = (456, 12, 90, 26)   # the preferences window's OK, as its interface file places it


def download(d, w, into):
    """Downloads the server's folder "pack" into the local folder `into`
    (a folder of the home) and answers the message about the links left out;
    answers that message's text."""
    steps.click_button(d, w, "local home")
    steps.click_row(d, w, "local", into, double=True)
    steps.wait_ready(w, 30)
    steps.click_row(d, w, "remote", "pack")
    d.key("ctrl+t")
    steps.confirm(d)
    q = d.wait_window(steps.QUESTION, deadline=60)
    text = steps.wait_text(q, r"not transferred")
    harness.log("the window says: %r" % text)
    steps.answer(d, steps.QUESTION_YES)
    steps.wait_ready(w, 30)
    return text


def tree(folder):
    """The files and folders under `folder`, as relative paths (folders end in "/")."""
    out = []
    for parent, folders, files in os.walk(folder):
        rel = os.path.relpath(parent, folder)
        out += [os.path.normpath(os.path.join(rel, n)) + "/" for n in folders]
        out += [os.path.normpath(os.path.join(rel, n)) for n in files]
    return sorted(out)


def journey(j):
    with j.desktop() as d:
        root = os.path.join(d.work, "server")
        pack = os.path.join(root, "pack")
        harness.write_file(os.path.join(pack, "real.txt"), "the real file\n")
        harness.write_file(os.path.join(root, "elsewhere", "inside.txt"), "inside the other folder\n")
        os.symlink("real.txt", os.path.join(pack, "to_file.txt"))
        os.symlink("../elsewhere", os.path.join(pack, "to_folder"))
        os.symlink(".", os.path.join(pack, "to_itself"))
        for name in ("follow", "keep"):
            os.makedirs(os.path.join(d.home, name))
        server = d.vsftpd(root)
        steps.set_preferences(d, ShowAlias=1, ResolveLinks=1, WarnExist=1)
        app = d.start(j.binary)
        w = steps.main_window(d, app)
        steps.quick_connect(d, w, server)

        text = download(d, w, "follow")
        harness.check(text == "1 link was not transferred.", "the link back to the folder is named: %r" % text)
        got = os.path.join(d.home, "follow", "pack")
        harness.check(tree(got) == ["real.txt", "to_file.txt", "to_folder/", "to_folder/inside.txt"],
                      "the links followed: %r" % tree(got))
        harness.expect_same_file(os.path.join(got, "to_file.txt"), os.path.join(pack, "real.txt"))
        harness.expect_same_file(os.path.join(got, "to_folder", "inside.txt"),
                                 os.path.join(root, "elsewhere", "inside.txt"))
        harness.check(not any(os.path.islink(os.path.join(p, n)) for p, fs, ns in os.walk(got) for n in fs + ns),
                      "no link was made on this computer")

        # Off, through the preferences window's box.
        w.activate()
        d.key("ctrl+comma")
        prefs = d.wait_window(r"Preferences$", deadline=40)
        prefs.activate()
        prefs.click_control(name="Transfers", role="page tab")

        def box():
            found = prefs.find_all("Follow links on the server", "check box", None)
            return found[0] if found and found[0].rect.w > 0 else None
        harness.wait_until(lambda: box() and "checked" in box().states, 30, "the box to show the links followed")
        d.click(*box().center)
        harness.wait_until(lambda: "checked" not in box().states, 10, "the box to be off")
        d.click(*steps.dialog_point(d, prefs, PREFS_OK))
        steps.wait_gone(prefs)

        text = download(d, w, "keep")
        harness.check(text == "3 links were not transferred.", "the three links are counted: %r" % text)
        got = os.path.join(d.home, "keep", "pack")
        harness.check(tree(got) == ["real.txt"], "only the real file came down: %r" % tree(got))
        log = server.log_text()
        harness.check(os.path.exists(os.path.join(root, "pack", "to_itself")), "the server's folder is unchanged")
        harness.check("RETR" in log, "the server's log shows the downloads")
        w.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
