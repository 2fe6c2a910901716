#!/usr/bin/env python3
"""Brimfile's menus as a screen reader reads them: the File menu, read in
the first window and then in a second one, gives its items to the
accessibility tree in both, with names, keys and enabled states; so does a
pane's context menu (Get Info, clicked where the tree places it, opens the
information window of the row) and the transfer-type pop-up, whose chosen
type is read as checked: ASCII, clicked where the tree places it, is the
checked one when the pop-up opens again. The quit ends with status 0."""
import os
import plistlib
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402

MENU_ROLES = ("menu item", "check menu item", "radio menu item", "menu")
INFO = r"^Information$"


def resource_menus(source):
    """({bar title: [item title]}, {number: [item title]}) as main.interface has them."""
    with open(os.path.join(source, "resources", "brimfile", "main.interface"), "rb") as f:
        data = plistlib.load(f)
    bar, numbered = {}, {}

    def titles(menu):
        return [i["title"] for i in menu.get("items", []) if not i.get("separator")]
    for o in data["objects"]:
        if o.get("class") == "Menu" and o.get("mainMenu"):
            bar = {m["title"]: titles(m["submenu"]) for m in o["items"]}
        elif o.get("class") == "Menu" and "number" in o:
            numbered[o["number"]] = titles(o)
    return bar, numbered


def title_of(name):
    return name.split("\t")[0]


def open_menu(d, pid, opener, what, count):
    """Opens a menu (opener clicks); waits until the tree gives its `count`
    items on the menu's window; (its items top down, the pop-ups before)."""
    before = d.popups()
    opener()
    new = harness.wait_until(lambda: d.popups() - before, 30, "%s to open" % what)
    g = harness.Window(d, int(sorted(new)[0], 16)).geometry()

    def read():
        # An item spans its menu's width: titles of a bar behind it do not.
        items = [a for a in d.atspi.collect(pid) if a.role in MENU_ROLES and a.rect.w > g.w // 2
                 and g.x <= a.center[0] < g.x + g.w and g.y <= a.center[1] < g.y + g.h]
        return sorted(items, key=lambda a: a.rect.y) if len(items) >= count else None
    return harness.wait_until(read, 30, "the %d items of %s in the accessibility tree" % (count, what)), before


def file_menu(d, w, titles):
    w.activate()
    title = w.find_accessible(name="File", role=re.compile(r"^menu( item)?$"), deadline=30)
    items, before = open_menu(d, w.pid(), lambda: d.click(*title.center), "the File menu of %r" % w.title(),
                              len(titles))
    read = [title_of(a.name) for a in items]
    harness.check(read == titles, "the File menu of %r reads %r, its resource has %r" % (w.title(), read, titles))
    named = {title_of(a.name): a for a in items}
    harness.check(named["Quick Connect..."].name == "Quick Connect...\tCtrl+Shift+K",
                  "Quick Connect... shows its key: %r" % named["Quick Connect..."].name)
    harness.check("enabled" in named["New Window"].states, "New Window is enabled")
    harness.check("enabled" not in named["Disconnect"].states, "Disconnect is disabled without a connection")
    d.close_popups(before)


def checked_type(d, app, w, types):
    items, before = open_menu(d, app.pid, lambda: steps.click_button(d, w, "type"), "the transfer-type pop-up",
                              len(types))
    read = [title_of(a.name) for a in items]
    harness.check(read == types, "the transfer-type pop-up reads %r, its resource has %r" % (read, types))
    return items, before, [title_of(a.name) for a in items if "checked" in a.states]


def journey(j):
    bar, numbered = resource_menus(j.source)
    with j.desktop() as d:
        harness.write_file(os.path.join(d.home, "notes.txt"), "notes")
        app = d.start(j.binary)
        first = steps.main_window(d, app)
        first.activate()
        d.key("ctrl+n")
        second = harness.wait_until(lambda: [x for x in d.find_windows(steps.TITLE, pid=app.pid)
                                             if x.id != first.id], 30, "a second main window")[0]

        # The same menu in both windows: the second reads its own.
        file_menu(d, first, bar["File"])
        file_menu(d, second, bar["File"])
        second.close()
        harness.wait_until(lambda: not second.exists(), 30, "the second window to close")

        # A pane's context menu; Get Info where the tree places it.
        first.activate()
        steps.wait_row(first, "notes.txt", "local")
        items, before = open_menu(d, app.pid, lambda: steps.click_row(d, first, "local", "notes.txt", button=3),
                                  "the context menu of notes.txt", len(numbered[129]))
        read = [title_of(a.name) for a in items]
        harness.check(read == numbered[129], "the context menu reads %r, its resource has %r" % (read, numbered[129]))
        info = [a for a in items if title_of(a.name) == "Get Info"][0]
        harness.check("enabled" in info.states, "Get Info is enabled in the context menu")
        d.click(*info.center)
        shown = d.wait_window(INFO, deadline=40, pid=app.pid)
        steps.wait_text(shown, "^notes.txt$")
        shown.close()
        harness.wait_until(lambda: not shown.exists(), 30, "the information window to close")

        # The transfer-type pop-up: ASCII chosen where the tree places it.
        first.activate()
        types = numbered[128]
        items, before, checked = checked_type(d, app, first, types)
        harness.check(len(checked) == 1 and checked[0] != "ASCII", "one type other than ASCII checked: %r" % checked)
        ascii_item = [a for a in items if title_of(a.name) == "ASCII"][0]
        d.click(*ascii_item.center)
        harness.wait_until(lambda: not d.popups() - before, 30, "the transfer-type pop-up to close")
        items, before, checked = checked_type(d, app, first, types)
        harness.check(checked == ["ASCII"], "ASCII is the checked type after it was chosen: %r" % checked)
        d.close_popups(before)

        first.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
