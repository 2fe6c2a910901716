#!/usr/bin/env python3
"""The keyboard and the focus as a Linux user knows them: F10 opens the menu
bar and Alt+F the File menu, Escape closes them again; in a pane, Delete
removes the selected file after its question, F2 renames it, Backspace and
Alt+Up go to the folder above; Escape closes the information window. After
Quick Connect the server's list has the keys; Tab goes round a question's
buttons and Space presses the focused one. The
pane that commands act on draws its selection in the strong colour, the
other pane in the paler one, and the colours change sides with the focus.
Everything is checked on the server and on disk; Ctrl+Q quits with 0."""
import collections
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402


def menu_items_shown(d, w):
    """The names of the menu items on screen (an open menu's), without their keys."""
    bars = [a for a in w.accessibles() if a.role == "menu bar"]
    bar = bars[0].rect if bars else None
    return {a.name.split("\t")[0] for a in d.atspi.collect(w.pid())
            if a.role in ("menu item", "check menu item", "radio menu item") and a.rect.w > 0
            and (bar is None or a.rect.y > bar.y + bar.h - 2)}


def wait_menu(d, w, item, what):
    harness.wait_until(lambda: item in menu_items_shown(d, w), 30, what)


def wait_menus_closed(d, w, before):
    harness.wait_until(lambda: not (d.popups() - before), 30, "the menu to close")


def selection_colour(d, w, pane, name):
    """The colour filling most of a row's name cell."""
    c = steps.cell(w, pane, name)
    r = harness.Rect(c.rect.x + 2, c.rect.y + 1, max(1, c.rect.w - 4), max(1, c.rect.h - 2))
    pixels = d.grab(r)
    counts = collections.Counter(pixels[i:i + 3] for i in range(0, len(pixels) - 2, 3))
    return counts.most_common(1)[0][0]


def expect_focus_colours(d, w, focused, focused_row, other, other_row):
    """The focused pane's selected row is drawn in another colour than the
    other pane's selected row; returns (focused colour, other colour)."""
    found = {}

    def differ():
        found["a"] = selection_colour(d, w, focused, focused_row)
        found["b"] = selection_colour(d, w, other, other_row)
        return found["a"] != found["b"]
    harness.wait_until(differ, 30, "the %s pane (focused) to draw its selection unlike the %s pane (both %r)"
                       % (focused, other, found.get("a")), interval=0.25)
    return found["a"], found["b"]


def focused_button(q):
    return [a.name for a in q.accessibles() if a.role == "push button" and "focused" in a.states]


def press_by_tab(d, q, name):
    """Tabs round the window's buttons until `name` has the focus, then
    presses it with Space."""
    seen = []
    for _ in range(8):
        d.key("Tab")
        harness.wait_until(lambda: focused_button(q), 30, "a button of the question to take the focus")
        seen.append(focused_button(q)[0])
        if seen[-1] == name:
            d.key("space")
            return
    harness.check(False, "Tab never reached %r (it went to %r)" % (name, seen))


def journey(j):
    with j.desktop() as d:
        root = os.path.join(d.work, "server")
        home = d.home
        for rel in ("notes.txt", "trash.txt", "up/ra/report.txt", "up/other.txt"):
            harness.write_file(os.path.join(root, rel), ("%s on the server\n" % rel).encode())
        for rel in ("notes.txt", "trash.txt", "box/deep.txt"):
            harness.write_file(os.path.join(home, rel), ("%s here\n" % rel).encode())
        server = d.vsftpd(root)
        app = d.start(j.binary)
        w = steps.main_window(d, app)
        steps.quick_connect(d, w, server)
        # Quick Connect closed: the server's list has the keys, without a Tab.
        harness.wait_until(lambda: "focused" in steps.trees(w)[0].states, 30,
                           "the remote list to have the focus after Quick Connect closes")
        steps.click_button(d, w, "local home")
        for name in ("notes.txt", "trash.txt", "up"):
            steps.wait_row(w, name, "remote")
        steps.wait_row(w, "box", "local")

        # --- the menus from the keyboard ----------------------------------------------
        steps.click_row(d, w, "remote", "notes.txt")
        before = d.popups()
        d.key("F10")
        wait_menu(d, w, "About Brimfile", "F10 to open the first menu of the bar")
        d.key("Escape")
        d.key("Escape")
        wait_menus_closed(d, w, before)
        d.key("alt+f")
        wait_menu(d, w, "Quick Connect...", "Alt+F to open the File menu")
        harness.check("About Brimfile" not in menu_items_shown(d, w), "Alt+F opens the File menu alone")
        d.key("Escape")
        d.key("Escape")
        wait_menus_closed(d, w, before)

        # --- the selection's colour follows the focus ---------------------------------
        steps.click_row(d, w, "local", "notes.txt")
        steps.click_row(d, w, "remote", "trash.txt")
        strong, pale = expect_focus_colours(d, w, "remote", "trash.txt", "local", "notes.txt")
        steps.click_row(d, w, "local", "notes.txt")
        strong2, pale2 = expect_focus_colours(d, w, "local", "notes.txt", "remote", "trash.txt")
        harness.check((strong2, pale2) == (strong, pale),
                      "the colours change sides with the focus (%r/%r, then %r/%r)" % (strong, pale, strong2, pale2))

        # --- Delete removes, after its question ---------------------------------------
        # The server's trash.txt: Cancel keeps it, OK removes it; this computer's stays.
        # Cancel by keys: Tab goes round the question's buttons, Space presses one.
        steps.click_row(d, w, "remote", "trash.txt")
        d.key("Delete")
        q = d.wait_window(steps.QUESTION, deadline=40)
        steps.wait_text(q, r'^Remove "trash\.txt" from the server\?$')
        q.wait_active()
        press_by_tab(d, q, "Cancel")
        steps.wait_gone(q)
        steps.wait_ready(w)
        harness.check(os.path.exists(os.path.join(root, "trash.txt")), "Cancel keeps the server's trash.txt")
        steps.click_row(d, w, "remote", "trash.txt")
        d.key("Delete")
        q = d.wait_window(steps.QUESTION, deadline=40)
        steps.wait_text(q, r'^Remove "trash\.txt" from the server\?$')
        steps.answer(d, steps.QUESTION_YES)
        harness.wait_until(lambda: not os.path.exists(os.path.join(root, "trash.txt")), 30,
                           "trash.txt removed from the server")
        steps.wait_no_row(w, "trash.txt", "remote")
        harness.check(os.path.exists(os.path.join(home, "trash.txt")), "this computer's trash.txt is kept")

        # This computer's trash.txt, in the local pane.
        steps.click_row(d, w, "local", "trash.txt")
        d.key("Delete")
        q = d.wait_window(steps.QUESTION, deadline=40)
        steps.wait_text(q, r'^Remove "trash\.txt" from this computer\?$')
        steps.answer(d, steps.QUESTION_YES)
        steps.wait_no_row(w, "trash.txt", "local")
        harness.check(not os.path.exists(os.path.join(home, "trash.txt")), "this computer's trash.txt is removed")

        # --- F2 renames ---------------------------------------------------------------
        steps.click_row(d, w, "remote", "notes.txt")
        d.key("F2")
        rename = d.wait_window(r"^Rename$", deadline=40)
        rename.wait_active()
        harness.wait_until(lambda: [a for a in rename.accessibles() if a.role == "text" and "focused" in a.states],
                           30, "the name field to take the keys")
        d.key("ctrl+a")
        d.type("renamed.txt")
        harness.wait_until(lambda: [f for f in steps.fields(rename) if f.text == "renamed.txt"], 30,
                           "the new name in the field")
        d.key("Return")
        steps.wait_gone(rename)
        harness.wait_until(lambda: os.path.exists(os.path.join(root, "renamed.txt")), 30,
                           "renamed.txt on the server")
        harness.check(not os.path.exists(os.path.join(root, "notes.txt")), "notes.txt is renamed on the server")
        harness.check(os.path.exists(os.path.join(home, "notes.txt")), "this computer's notes.txt keeps its name")
        steps.wait_ready(w)

        # --- Backspace and Alt+Up go up -----------------------------------------------
        steps.click_row(d, w, "remote", "up", double=True)
        steps.wait_row(w, "ra", "remote")
        steps.wait_ready(w)
        steps.click_row(d, w, "remote", "ra", double=True)
        steps.wait_row(w, "report.txt", "remote")
        steps.wait_ready(w)
        steps.click_row(d, w, "remote", "report.txt")
        d.key("BackSpace")
        steps.wait_row(w, "other.txt", "remote")
        steps.wait_ready(w)
        harness.check(os.path.exists(os.path.join(root, "up/ra/report.txt")), "Backspace removed nothing")
        steps.click_row(d, w, "remote", "other.txt")
        d.key("alt+Up")
        steps.wait_row(w, "renamed.txt", "remote")
        steps.wait_ready(w)
        harness.check(os.path.exists(os.path.join(root, "up/other.txt")), "Alt+Up removed nothing")

        steps.click_row(d, w, "local", "box", double=True)
        steps.wait_row(w, "deep.txt", "local")
        steps.click_row(d, w, "local", "deep.txt")
        d.key("alt+Up")
        steps.wait_row(w, "box", "local")
        steps.wait_no_row(w, "deep.txt", "local")
        steps.click_row(d, w, "local", "box", double=True)
        steps.wait_row(w, "deep.txt", "local")
        steps.click_row(d, w, "local", "deep.txt")
        d.key("BackSpace")
        steps.wait_row(w, "box", "local")
        harness.check(os.path.exists(os.path.join(home, "box/deep.txt")), "going up removed nothing here")

        # --- Escape closes the information window -------------------------------------
        steps.click_row(d, w, "local", "notes.txt")
        d.key("ctrl+i")
        info = d.wait_window(r"^Information$", deadline=40)
        steps.wait_text(info, r"notes\.txt")
        info.wait_active()
        d.key("Escape")
        d.wait_no_window(r"^Information$", deadline=40)

        w.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
