"""Steps of the journeys that read Tessaray's menus as a screen reader
does (tessaray_menus_read_<window manager>.py). A menu read in the local
viewer and then in a site's viewer (a window made after it), where it is
the first menu opened, shows painted on the screen and gives its items to
the accessibility tree in both, with names, keys and enabled states; so
does the context menu of a file (Show Info, clicked where the tree places
it, opens the Inspector), and the File menu of a second viewer of the site,
made through the first one's File menu as the tree places its items, where
the item the keyboard reaches is read as focused. The quit ends with status
0."""
import os
import plistlib
import re

import harness
import tysteps

MENU_ROLES = ("menu item", "check menu item", "radio menu item", "menu")
# The share of a menu's area the screen may show black: menus are light,
# with a little black text.
MOST_BLACK = 0.3


def resource_menus(source):
    """({bar title: [item title]}, [context menu title]) as the program's
    MainMenu.interface has them."""
    with open(os.path.join(source, "resources", "tessaray", "MainMenu.interface"), "rb") as f:
        doc = plistlib.load(f)
    bar, context = {}, []
    for o in doc["objects"]:
        if o.get("class") != "Menu":
            continue
        titles = [e["title"] for e in o.get("items", []) if not e.get("separator")]
        if o.get("name") == "contextMenu":
            context = titles
        elif o.get("name") == "mainMenu":
            for top in o.get("items", []):
                bar[top["title"]] = [e["title"] for e in top["submenu"].get("items", []) if not e.get("separator")]
    return bar, context


def title_of(name):
    """An item's title: its name without the key shown after a tab."""
    return name.split("\t")[0]


def key_of(name):
    return name.split("\t")[1] if "\t" in name else ""


def items_on(d, pid, rect):
    """The menu items the tree places on the open menu at rect, top down
    (an item spans its menu's width: titles of a bar behind it do not)."""
    shown = [a for a in d.atspi.collect(pid) if a.role in MENU_ROLES and a.rect.w > rect.w // 2
             and rect.x <= a.center[0] < rect.x + rect.w and rect.y <= a.center[1] < rect.y + rect.h]
    return sorted(shown, key=lambda a: a.rect.y)


def open_menu(d, pid, click, what, count, button=1):
    """Opens a menu by a click of the button; waits until the screen shows it painted and
    the tree gives its `count` items; (the menu's rectangle, its items)."""
    before = d.popups()
    d.click(*click, button=button)
    new = harness.wait_until(lambda: d.popups() - before, 20, "%s to open" % what)
    g = harness.Window(d, int(sorted(new)[0], 16)).geometry()
    rect = harness.Rect(g.x, g.y, g.w, g.h)

    def black_share():
        pixels = d.grab(rect)
        total = len(pixels) // 3
        return sum(1 for i in range(0, len(pixels), 3) if pixels[i:i + 3] == b"\0\0\0") / max(total, 1)
    harness.wait_until(lambda: black_share() < MOST_BLACK, 20, "%s to show painted on the screen" % what)

    def read():
        items = items_on(d, pid, rect)
        return items if len(items) >= count else None
    items = harness.wait_until(read, 20, "the %d items of %s in the accessibility tree" % (count, what))
    return rect, before, items


def bar_menu(d, window, top, count):
    window.activate()
    title = window.find_accessible(name=top, role=re.compile(r"^menu( item)?$"), deadline=20)
    return open_menu(d, window.pid(), title.center, "the menu %s of %r" % (top, window.title()), count)


def expect_titles(items, want, what):
    titles = [title_of(a.name) for a in items]
    harness.check(titles == want, "%s reads %r, its resource has %r" % (what, titles, want))


def journey(j, manager):
    """The steps on a desktop under the window manager (one a journey: the
    tree is read through the first desktop's session bus)."""
    bar, context = resource_menus(j.source)
    with j.desktop(name="desktop-" + manager, window_manager=manager) as d:
        root = os.path.join(d.work, "ftp-root")
        harness.write_file(os.path.join(root, "sample.txt"), "sample\n")
        server = d.vsftpd(root)
        app = d.start(j.binary)
        local = d.wait_window("^home$", deadline=30, pid=app.pid)
        local.move(700, 30)
        site = tysteps.log_in_anonymously(d, app, server.port, r"127\.0\.0\.1")
        site.move(0, 30)
        site.find(name="sample.txt", role="list item", deadline=30)

        # The Edit menu, read in the local viewer first and then in the
        # site's viewer (the first of its menus opened there): the items
        # are the same, each window's menu shows them. The pasteboard of
        # the fresh display is empty: Paste is disabled.
        _, before, items = bar_menu(d, local, "Edit", len(bar["Edit"]))
        expect_titles(items, bar["Edit"], "the local viewer's Edit menu")
        d.close_popups(before)
        _, before, items = bar_menu(d, site, "Edit", len(bar["Edit"]))
        expect_titles(items, bar["Edit"], "the site viewer's Edit menu")
        read = {title_of(a.name): a for a in items}
        harness.check(key_of(read["Cut"].name) == "Ctrl+X", "Cut shows its key: %r" % read["Cut"].name)
        harness.check("enabled" in read["Select All"].states, "Select All is enabled")
        harness.check("enabled" not in read["Paste"].states, "Paste is disabled with nothing copied")
        d.close_popups(before)

        # The context menu of a file; Show Info where the tree places it.
        r = site.find(name="sample.txt", role="list item", deadline=20)
        _, before, items = open_menu(d, app.pid, (r.x + r.w // 2, r.y + r.h // 2), "the context menu",
                                     len(context), button=3)
        expect_titles(items, context, "the context menu")
        info = [a for a in items if title_of(a.name) == "Show Info"][0]
        harness.check("enabled" in info.states, "Show Info is enabled in the context menu")
        wins = {w.id for w in d.find_windows("", pid=app.pid)}
        d.click(*info.center)
        inspector = harness.wait_until(lambda: [w for w in d.find_windows("", pid=app.pid) if w.id not in wins],
                                       20, "a window from Show Info")[0]
        harness.check(inspector.title() == "Inspector", "Show Info opens the Inspector, not %r" % inspector.title())
        inspector.close()
        d.wait_no_window("^Inspector$", deadline=20)

        # A second viewer of the site, made through the File menu as the
        # tree places its items.
        viewers = {w.id for w in d.find_windows(r"127\.0\.0\.1", pid=app.pid)}
        d.menu(site, "File", "New Viewer")
        other = harness.wait_until(lambda: [w for w in d.find_windows(r"127\.0\.0\.1", pid=app.pid)
                                            if w.id not in viewers], 30, "a second viewer of the site")[0]
        # The first viewer goes: the tree names windows by title.
        site.close()
        harness.wait_until(lambda: not site.exists(), 20, "the first viewer of the site to close")
        # Its File menu, read before in the first site viewer.
        menu, before, items = bar_menu(d, other, "File", len(bar["File"]))
        read = {title_of(a.name): a for a in items}
        harness.check(len(items) == len(bar["File"]) and "New Viewer" in read,
                      "the second site viewer's File menu reads %r" % [a.name for a in items])
        harness.check(key_of(read["Close"].name) == "Ctrl+W", "Close shows its key: %r" % read["Close"].name)
        # The keyboard's item is read as focused: Down reaches the first.
        d.key("Down")

        def focused():
            return [title_of(a.name) for a in items_on(d, other.pid(), menu) if "focused" in a.states]
        harness.wait_until(lambda: focused() == [bar["File"][0]], 20, "%s to be read as focused" % bar["File"][0])
        d.close_popups(before)

        local.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)
