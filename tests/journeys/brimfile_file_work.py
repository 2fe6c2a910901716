#!/usr/bin/env python3
"""File work on both panes, as a user does it with the menus, the panes'
context menus and the keyboard: on the server a new folder, a rename (the
new name selected once the folder is listed again), a file and a folder
with contents removed after their question; the same on this computer. On
both sides a rename onto a name that exists shows why it failed and changes
nothing. Both sides hold the same names, so a command that acted on the
other pane than the one the user worked in shows on disk. Only ".."
selected, Rename and Remove say that nothing is selected; two rows are
one too many for Rename; ".." beside a folder is left out of a removal.
Ctrl+Q quits with status 0."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402

# The same names on both sides; the contents tell the sides apart.
TREE = ("notes.txt", "trash.txt", "box/inner.txt", "box/deeper/more.txt")

# The panes' context menu ends with items that are always enabled; counted
# from its foot (Up from no item chosen reaches the last one), "New Folder",
# "Remove" and "Rename" are the 5th, 6th and 7th while one file or folder is
# selected.
FROM_FOOT = {"New Folder": 5, "Remove": 6, "Rename": 7}


def make_tree(base, side):
    for rel in TREE:
        harness.write_file(os.path.join(base, rel), ("%s of %s\n" % (rel, side)).encode())


def snapshot(base):
    """What a side holds: every path under it (but the desktop's own hidden
    folders at its top) with the file's bytes, or None for a folder."""
    found = {}
    for top in sorted(os.listdir(base)):
        if top.startswith("."):
            continue
        path = os.path.join(base, top)
        found[top] = None if os.path.isdir(path) else open(path, "rb").read()
        if os.path.isdir(path) and not os.path.islink(path):
            for folder, dirs, files in os.walk(path):
                for name in dirs:
                    found[os.path.relpath(os.path.join(folder, name), base)] = None
                for name in files:
                    with open(os.path.join(folder, name), "rb") as f:
                        found[os.path.relpath(os.path.join(folder, name), base)] = f.read()
    return found


def expect_unchanged(base, before, what):
    now = snapshot(base)
    gone = sorted(set(before) - set(now))
    added = sorted(set(now) - set(before))
    changed = sorted(k for k in set(before) & set(now) if before[k] != now[k])
    harness.check(not (gone or added or changed), "%s is left alone (gone %r, added %r, changed %r)"
                  % (what, gone, added, changed))


def wait_selected(w, pane, name, deadline=40):
    """Waits until the row is listed and selected in the pane."""
    harness.wait_until(lambda: "selected" in steps.cell(w, pane, name, deadline).states, deadline,
                       "the row %r to be selected in the %s pane" % (name, pane), interval=0.25)


def context_menu(d, w, pane, row, item):
    """Chooses an item of a row's context menu: a right click on the row,
    then the keyboard (the menu's items have no place in the accessibility
    tree)."""
    before = d.popups()
    steps.click_row(d, w, pane, row, button=3)
    harness.wait_until(lambda: d.popups() - before, 30, "the context menu of %r" % row)
    for _ in range(FROM_FOOT[item]):
        d.key("Up")
    d.key("Return")
    harness.wait_until(lambda: not (d.popups() - before), 30, "the context menu to close")


def name_dialog(d, title, prompt, name):
    """Enters a name into the input dialog titled `title`, which shows the
    prompt, from the keyboard, and confirms it with Return."""
    dialog = d.wait_window(r"^%s$" % title, deadline=40)
    dialog.wait_active()
    steps.wait_text(dialog, prompt)
    harness.wait_until(lambda: [a for a in dialog.accessibles() if a.role == "text" and "focused" in a.states], 30,
                       "the name field to take the keys")
    d.key("ctrl+a")
    d.type(name)
    harness.wait_until(lambda: [f for f in steps.fields(dialog) if f.text == name], 30,
                       "the name %r in the field" % name)
    d.key("Return")
    steps.wait_gone(dialog)


def question(d, text, key="Return"):
    """Waits for the question or message showing the text (a pattern) and
    answers it from the keyboard (Return: its default button)."""
    q = d.wait_window(steps.QUESTION, deadline=40)
    q.wait_active()
    steps.wait_text(q, text)
    d.key(key)
    steps.wait_gone(q)


def journey(j):
    with j.desktop() as d:
        root = os.path.join(d.work, "server")
        home = d.home
        make_tree(root, "the server")
        make_tree(home, "this computer")
        server = d.vsftpd(root)
        app = d.start(j.binary)
        w = steps.main_window(d, app)
        steps.quick_connect(d, w, server)
        steps.click_button(d, w, "local home")
        for name in ("notes.txt", "trash.txt", "box"):
            steps.wait_row(w, name, "remote")
            steps.wait_row(w, name, "local")

        # --- the server's pane ---------------------------------------------------------
        # Each command follows a click in the local pane, then one in the
        # remote pane: it acts on the remote pane alone.
        local_before = snapshot(home)
        steps.click_row(d, w, "local", "notes.txt")
        steps.click_row(d, w, "remote", "notes.txt")
        d.menu(w, "File", "New Folder", deadline=30)
        name_dialog(d, "New Folder", r"^Name of the new folder:$", "made")
        harness.wait_until(lambda: os.path.isdir(os.path.join(root, "made")), 30, "the folder made on the server")
        wait_selected(w, "remote", "made")
        steps.wait_ready(w)
        expect_unchanged(home, local_before, "this computer")

        # The context menu acts on its own pane, even with the other one focused.
        steps.click_row(d, w, "local", "trash.txt")
        context_menu(d, w, "remote", "notes.txt", "Rename")
        name_dialog(d, "Rename", r'^New name of "notes\.txt":$', "renamed.txt")
        harness.wait_until(lambda: os.path.exists(os.path.join(root, "renamed.txt")), 30,
                           "renamed.txt on the server")
        harness.check(not os.path.exists(os.path.join(root, "notes.txt")), "notes.txt renamed on the server")
        with open(os.path.join(root, "renamed.txt"), "rb") as f:
            harness.check(f.read() == b"notes.txt of the server\n", "the renamed file keeps its contents")
        wait_selected(w, "remote", "renamed.txt")
        steps.wait_ready(w)
        expect_unchanged(home, local_before, "this computer")

        # A rename onto a name the server lists is refused before the server
        # could replace that file, as on this computer.
        server_now = snapshot(root)
        context_menu(d, w, "remote", "renamed.txt", "Rename")
        name_dialog(d, "Rename", r'^New name of "renamed\.txt":$', "trash.txt")
        question(d, r'^"renamed\.txt" could not be renamed: an item named "trash\.txt" exists already\.$')
        steps.wait_ready(w)
        expect_unchanged(root, server_now, "the server after the refused rename")

        # Cancel keeps the file; OK removes it.
        steps.click_row(d, w, "local", "trash.txt")
        steps.click_row(d, w, "remote", "trash.txt")
        d.menu(w, "File", "Remove", deadline=30)
        question(d, r'^Remove "trash\.txt" from the server\?$', key="Escape")
        steps.wait_ready(w)
        harness.check(os.path.exists(os.path.join(root, "trash.txt")), "trash.txt kept after Cancel")
        d.menu(w, "File", "Remove", deadline=30)
        question(d, r'^Remove "trash\.txt" from the server\?$')
        harness.wait_until(lambda: not os.path.exists(os.path.join(root, "trash.txt")), 30,
                           "trash.txt removed from the server")
        steps.wait_no_row(w, "trash.txt", "remote")
        steps.wait_ready(w)
        expect_unchanged(home, local_before, "this computer")

        # A folder with contents, from its context menu.
        steps.click_row(d, w, "local", "box")
        context_menu(d, w, "remote", "box", "Remove")
        question(d, r'^Remove "box" from the server\?$')
        harness.wait_until(lambda: not os.path.exists(os.path.join(root, "box")), 30,
                           "the folder box and its contents removed from the server")
        steps.wait_no_row(w, "box", "remote")
        steps.wait_ready(w)
        expect_unchanged(home, local_before, "this computer")
        harness.check(sorted(snapshot(root)) == ["made", "renamed.txt"],
                      "the server holds the new folder and the renamed file (it holds %r)" % sorted(snapshot(root)))

        # --- this computer's pane -----------------------------------------------------------
        # Each command follows a click in the remote pane, then one in the
        # local pane: it acts on the local pane alone.
        server_before = snapshot(root)
        steps.click_row(d, w, "remote", "made")
        context_menu(d, w, "local", "notes.txt", "New Folder")
        name_dialog(d, "New Folder", r"^Name of the new folder:$", "made")
        harness.wait_until(lambda: os.path.isdir(os.path.join(home, "made")), 30, "the folder made here")
        wait_selected(w, "local", "made")
        expect_unchanged(root, server_before, "the server")

        steps.click_row(d, w, "remote", "renamed.txt")
        steps.click_row(d, w, "local", "notes.txt")
        d.menu(w, "File", "Rename", deadline=30)
        name_dialog(d, "Rename", r'^New name of "notes\.txt":$', "renamed.txt")
        harness.wait_until(lambda: os.path.exists(os.path.join(home, "renamed.txt")), 30, "renamed.txt here")
        harness.check(not os.path.exists(os.path.join(home, "notes.txt")), "notes.txt renamed here")
        wait_selected(w, "local", "renamed.txt")
        expect_unchanged(root, server_before, "the server")

        # A rename onto a name that exists says why and changes nothing.
        local_before = snapshot(home)
        steps.click_row(d, w, "remote", "renamed.txt")
        context_menu(d, w, "local", "trash.txt", "Rename")
        name_dialog(d, "Rename", r'^New name of "trash\.txt":$', "renamed.txt")
        question(d, r'^"trash\.txt" could not be renamed: an item named "renamed\.txt" exists already\.$')
        wait_selected(w, "local", "renamed.txt")
        steps.wait_row(w, "trash.txt", "local")
        expect_unchanged(home, local_before, "this computer after the refused rename")
        expect_unchanged(root, server_before, "the server")

        steps.click_row(d, w, "remote", "renamed.txt")
        context_menu(d, w, "local", "trash.txt", "Remove")
        question(d, r'^Remove "trash\.txt" from this computer\?$')
        harness.wait_until(lambda: not os.path.exists(os.path.join(home, "trash.txt")), 30, "trash.txt removed here")
        steps.wait_no_row(w, "trash.txt", "local")
        expect_unchanged(root, server_before, "the server")

        steps.click_row(d, w, "remote", "made")
        steps.click_row(d, w, "local", "box")
        d.menu(w, "File", "Remove", deadline=30)
        question(d, r'^Remove "box" from this computer\?$')
        harness.wait_until(lambda: not os.path.exists(os.path.join(home, "box")), 30,
                           "the folder box and its contents removed here")
        steps.wait_no_row(w, "box", "local")
        expect_unchanged(root, server_before, "the server")
        harness.check(sorted(snapshot(home)) == ["made", "renamed.txt"],
                      "this computer holds the new folder and the renamed file (it holds %r)" % sorted(snapshot(home)))

        # --- only ".." selected ---------------------------------------------------------------
        local_before = snapshot(home)
        for pane in ("remote", "local"):
            steps.click_row(d, w, pane, "..")
            wait_selected(w, pane, "..")
            for command in ("Rename", "Remove"):
                d.menu(w, "File", command, deadline=30)
                question(d, r"^Nothing is selected\.$")
            expect_unchanged(root, server_before, "the server")
            expect_unchanged(home, local_before, "this computer")

        # Two rows: Rename asks for one; ".." and a folder: Remove takes the folder alone.
        steps.click_row(d, w, "remote", "made")
        steps.click_row(d, w, "remote", "renamed.txt", hold="ctrl")
        wait_selected(w, "remote", "made")
        d.menu(w, "File", "Rename", deadline=30)
        question(d, r"^Please select one item only\.$")
        expect_unchanged(root, server_before, "the server")
        steps.click_row(d, w, "local", "..")
        steps.click_row(d, w, "local", "made", hold="ctrl")
        wait_selected(w, "local", "..")
        d.menu(w, "File", "Remove", deadline=30)
        question(d, r'^Remove "made" from this computer\?$')
        harness.wait_until(lambda: not os.path.exists(os.path.join(home, "made")), 30, "the folder made removed here")
        steps.wait_no_row(w, "made", "local")
        harness.check(sorted(snapshot(home)) == ["renamed.txt"],
                      "only the folder is removed with \"..\" selected too (this computer holds %r)"
                      % sorted(snapshot(home)))
        expect_unchanged(root, server_before, "the server")

        w.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
