#!/usr/bin/env python3
"""Dialogs take the keyboard as they show: Quick Connect's first field gets
what is typed at once, Escape closes it without connecting, and the whole
dialog is filled in and confirmed from the keyboard (Tab, Return).

Commands act on the pane the user clicked, and on nothing else: with the
local "notes.txt" clicked, Remove removes the local file (the server's file of
the same name stays); Select All and Copy (Ctrl+A, Ctrl+T) upload the local
files; a click on a server file makes the copy button download it, and
Rename and Get Info act on it."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402


def journey(j):
    with j.desktop() as d:
        home = d.home
        harness.write_file(os.path.join(home, "notes.txt"), "local notes")
        harness.write_file(os.path.join(home, "upload.txt"), "goes up")
        root = os.path.join(d.work, "server")
        harness.write_file(os.path.join(root, "notes.txt"), "remote notes")
        harness.write_file(os.path.join(root, "other.txt"), "from the server")
        server = d.vsftpd(root)
        app = d.start(j.binary)
        w = steps.main_window(d, app)

        # Quick Connect comes up active with its first field taking the keys:
        # typed without a click, the address goes there; Escape closes it.
        w.activate()
        d.key("ctrl+shift+k")
        q = d.wait_window(r"^Quick Connect$", deadline=40)
        harness.wait_until(lambda: len(steps.fields(q)) >= 3, 30, "the quick-connect fields")
        harness.wait_until(lambda: d.active_window_id() == q.id, 30, "Quick Connect to become active by itself")
        d.type("typed.example.org")
        harness.wait_until(lambda: steps.fields(q)[0].text == "typed.example.org", 30,
                           "the address typed without a click in the first field (the fields show %r)"
                           % [f.text for f in steps.fields(q)])
        d.key("Escape")
        steps.wait_gone(q)
        harness.check(re.match(r"^Brimfile \(", w.title()), "not connected after Escape: %r" % w.title())

        # Again, from the keyboard alone: Tab to the next field, Return connects.
        w.activate()
        d.key("ctrl+shift+k")
        q = d.wait_window(r"^Quick Connect$", deadline=40)
        harness.wait_until(lambda: len(steps.fields(q)) >= 3, 30, "the quick-connect fields")
        harness.wait_until(lambda: d.active_window_id() == q.id, 30, "Quick Connect to become active by itself")
        d.type("%s:%d" % (server.host, server.port))
        d.key("Tab")
        d.type(server.user)
        d.key("Tab")
        d.type(server.password)
        d.key("Return")
        steps.wait_gone(q)
        harness.wait_until(lambda: steps.rows(w, "remote"), 30, "the remote listing", interval=0.25)
        steps.click_button(d, w, "local home")
        steps.wait_row(w, "notes.txt", "remote")
        steps.wait_row(w, "notes.txt", "local")

        # A left click in the local pane, Select All and Copy: the local files
        # go up; the server's notes.txt is kept (Skip).
        steps.click_row(d, w, "local", "upload.txt")
        d.key("ctrl+a")
        d.key("ctrl+t")
        steps.confirm(d)
        steps.answer(d, steps.QUESTION_NO)
        harness.wait_until(lambda: os.path.exists(os.path.join(root, "upload.txt")), 30,
                           "upload.txt on the server")
        steps.wait_row(w, "upload.txt", "remote")
        harness.expect_same_file(os.path.join(home, "upload.txt"), os.path.join(root, "upload.txt"))
        with open(os.path.join(root, "notes.txt")) as f:
            harness.check(f.read() == "remote notes", "the server's notes.txt is kept")

        # The local file clicked, then File > Remove: the local file goes.
        steps.click_row(d, w, "local", "notes.txt")
        d.menu(w, "File", "Remove", deadline=30)
        question = d.wait_window(steps.QUESTION, deadline=40)
        steps.wait_text(question, r'^Remove "notes\.txt" from this computer\?$')
        steps.answer(d, steps.QUESTION_YES)
        steps.wait_no_row(w, "notes.txt", "local")
        harness.check(not os.path.exists(os.path.join(home, "notes.txt")), "the local notes.txt is removed")
        harness.check(os.path.exists(os.path.join(root, "notes.txt")), "the server's notes.txt is still there")

        # A server file clicked: the copy button downloads it.
        steps.click_row(d, w, "remote", "other.txt")
        steps.click_button(d, w, "copy")
        steps.confirm(d)
        harness.wait_until(lambda: os.path.exists(os.path.join(home, "other.txt")), 30, "other.txt downloaded")
        steps.wait_row(w, "other.txt", "local")
        harness.expect_same_file(os.path.join(home, "other.txt"), os.path.join(root, "other.txt"))

        # Rename acts on the server file clicked.
        steps.click_row(d, w, "remote", "other.txt")
        d.menu(w, "File", "Rename", deadline=30)
        rename = d.wait_window(r"^Rename$", deadline=40)
        box = harness.wait_until(lambda: steps.fields(rename), 30, "the name field")[0]
        steps.type_into(d, box, "renamed.txt")
        steps.answer(d, steps.COPY_AS_OK, title=r"^Rename$")
        harness.wait_until(lambda: os.path.exists(os.path.join(root, "renamed.txt")), 30, "the rename on the server")
        harness.check(not os.path.exists(os.path.join(root, "other.txt")), "other.txt is renamed on the server")
        harness.check(os.path.exists(os.path.join(home, "other.txt")), "the local other.txt keeps its name")

        # Get Info on a local file clicked.
        steps.click_row(d, w, "local", "upload.txt")
        d.key("ctrl+i")
        info = d.wait_window(r"^Information$", deadline=40)
        steps.wait_text(info, r"upload\.txt")
        info.close()
        d.wait_no_window(r"^Information$", deadline=40)

        w.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
