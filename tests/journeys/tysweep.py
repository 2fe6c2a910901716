"""The sweep of Tessaray: every item a user can reach, in every state where
it can be used (the local disk, an FTP site as a user, an anonymous FTP site,
a shell site), reached as a user reaches it and checked three ways:

  (a) its enabled state matches what the viewer's site can do (CAN);
  (b) chosen, it does its job (seen on screen, on disk or in the server's
      log), or tells the user why not (EFFECTS);
  (c) afterwards the program still answers, its viewer still follows one
      more navigation (title and path line) and no window of it is left
      unpainted (the screen sampled where it shows them).

The items are read from the program's own resources (the main menu of
MainMenu.interface) and from its toolbar as the accessibility tree shows
it, so that an item added later is swept without a change here: an item
missing from EFFECTS is chosen and checked for (c) only. In the local state
the items that have a key are chosen by it, elsewhere through the menus.
The context menu of a file is opened, compared with its resource where the
accessibility tree shows its items, and Show Info is chosen from it. Items
that end what the sweep works in (Close, Disconnect, Quit) come last.

One journey per state (tessaray_sweep_<state>_<wm>.py), one program start
each, so that they run side by side; the states are spread over the two
window managers (the local disk and the anonymous site under openbox, the
user's FTP site and the shell site under icewm), so that the sweeps fit in
`make test`."""
import os
import plistlib
import re
import stat
import time

import harness
import tysteps

MENU_ROLES = ("menu item", "menu", "check menu item", "radio menu item")
STATES = ("local", "ftp", "anonymous", "shell")


# Items whose title the program changes as it goes: the resource's title and
# the shown one.
SHOWN_AS = {
    "Current Site Preferences...": re.compile(r"^Site Preferences"),
    "Disconnect": re.compile(r"^Disconnect"),
    "Show Toolbar": re.compile(r"^(Show|Hide) Toolbar$"),
    "Show Status Bar": re.compile(r"^(Show|Hide) Status Bar$"),
}

# What each kind of site can do, as its items' enabled states say it (with a
# file selected in the viewer). An item not named is not checked for (a).
CAN = {
    "local": {"Files/Download": False, "Files/FTP Transfer Style": False, "Files/New Folder": True, "Files/Delete": True,
              "Files/Move to Trash": True, "Files/Duplicate": True, "Files/Make Link": True, "Files/Compress": True,
              "Files/Find...": True, "Files/Eject": False},
    "ftp": {"Files/Download": True, "Files/FTP Transfer Style": True, "Files/New Folder": True, "Files/Delete": True,
            "Files/Move to Trash": False, "Files/Eject": False},
    "anonymous": {"Files/Download": True, "Files/FTP Transfer Style": True, "Files/New Folder": False, "Files/Delete": False,
                  "Files/Move to Trash": False, "Files/New Empty File": False, "Files/Duplicate": False, "Files/Make Link": False,
                  "Files/Compress": False, "Files/Decompress": False, "Files/Eject": False},
    "shell": {"Files/Download": True, "Files/FTP Transfer Style": False, "Files/New Folder": True, "Files/Delete": True,
              "Files/Move to Trash": False, "Files/Eject": False},
}


# --- the program's own item lists ----------------------------------------------------------

class Item:
    def __init__(self, title, key, submenu, path):
        self.title = title
        self.key = key
        self.submenu = submenu     # [Item] or None
        self.path = path           # titles from the bar down

    def __repr__(self):
        return "/".join(self.path)


def read_menus(source):
    """(main menu: [(bar title, [Item])], context menu: [title]) as the
    program's MainMenu.interface has them."""
    with open(os.path.join(source, "resources", "tessaray", "MainMenu.interface"), "rb") as f:
        doc = plistlib.load(f)

    def items(entries, path):
        out = []
        for e in entries:
            if e.get("separator"):
                continue
            sub = e.get("submenu")
            p = path + [e.get("title", "")]
            out.append(Item(e.get("title", ""), e.get("keyEquivalent", ""),
                            items(sub.get("items", []), p) if sub is not None else None, p))
        return out

    main, context = [], []
    for o in doc["objects"]:
        if o.get("class") != "Menu":
            continue
        if o.get("name") == "contextMenu":
            context = [e["title"] for e in o.get("items", []) if not e.get("separator")]
        elif o.get("name") == "mainMenu":
            main = [(top.title, top.submenu or []) for top in items(o.get("items", []), [])]
    return main, context


def shown_title(name):
    """A menu item's shown title without its key."""
    return (name or "").split("\t")[0]


def matches(item_title, shown):
    want = SHOWN_AS.get(item_title)
    return bool(want.search(shown)) if want else item_title == shown


# --- the sweep -----------------------------------------------------------------------------

class Sweep:
    """One state's sweep: the program, its viewer and the folder the viewer
    shows (a folder of the local disk, or the folder behind the site)."""

    def __init__(self, d, app, viewer, state, folder, source, server=None, path=None, shown=None):
        self.path = path or folder   # the folder as Go to Folder takes it
        self.shown = shown or self.path   # the folder as the path line shows it
        self.d = d
        self.app = app
        self.viewer = viewer
        self.state = state
        self.folder = folder
        self.server = server
        self.menus, self.context = read_menus(source)
        self.swept = 0
        self.faults = []
        self.by_key = state == "local"
        self.pages = os.path.join(d.work, "pages.txt")
        self.pids = {}    # X window id: its process (which never changes)
        self.keys = {}    # (menu, item title): the item's key as its menu shows it

    def noted(self):
        try:
            with open(self.pages) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    # -- looking ----------------------------------------------------------------------------

    def popup_items(self):
        acc = self.d.atspi.collect_menus(self.app.pid)
        pops = [a.rect for a in acc if a.role == "popup menu" and a.rect.w > 0]
        return [a for a in acc if a.role in MENU_ROLES and a.rect.w > 0
                and any(p.x <= a.center[0] < p.x + p.w and p.y <= a.center[1] < p.y + p.h
                        for p in pops)] if pops else []

    def open_menu(self, window, top):
        """Opens a menu of the window's bar; its items as shown, in order."""
        window.activate()

        def bar_item():
            # The window's title at this look: a local viewer's follows the
            # entry selected (a folder just made, then the file clicked).
            return [a for a in self.d.atspi.collect_menus(self.app.pid, window_title=window.title())
                    if a.name == top and a.role in ("menu", "menu item") and a.rect.w > 0]
        bar = harness.wait_until(bar_item, 20, "the menu %s in %r" % (top, window.title()))[0]
        before = self.d.popups()
        self.base_popups = before
        self.d.click(*bar.center)
        harness.wait_until(lambda: self.d.popups() - before, 10, "the menu %s to open" % top)

        def shown():
            items = [a for a in self.popup_items() if shown_title(a.name) not in ("",)]
            # Not the bar's own titles.
            items = [a for a in items if abs(a.rect.y - bar.rect.y) > 2]
            return items

        return harness.wait_until(shown, 15, "the items of the menu %s in %r" % (top, window.title()))

    def close_menus(self):
        base = getattr(self, "base_popups", set())
        for _ in range(4):
            if not self.d.popups() - base:
                return
            self.d.key("Escape")
            self.d.programs_caught_up()
        harness.wait_until(lambda: not self.d.popups() - base, 10, "the menus to close on Escape")

    def enabled_in(self, window, top, items):
        """Opens the menu and matches its items to the resource's: the
        enabled state of each, by title."""
        shown = self.open_menu(window, top)
        self.close_menus()
        states = {}
        for item, a in zip(items, shown):
            harness.check(matches(item.title, shown_title(a.name)),
                          "the menu %s shows %r where its resource has %r (shown: %r)"
                          % (top, shown_title(a.name), item.title, [shown_title(s.name) for s in shown]))
            states[item.title] = "enabled" in a.states
            self.keys[(top, item.title)] = a.name
        harness.check(len(shown) >= len(items), "the menu %s shows all its %d items: %r"
                      % (top, len(items), [shown_title(s.name) for s in shown]))
        return states

    def fault(self, text):
        harness.log("FAULT (%s): %s" % (self.state, text))
        self.faults.append("%s: %s" % (self.state, text))

    # -- choosing ---------------------------------------------------------------------------

    def choose(self, window, item):
        """Chooses the item as a user would: by its key where it has one and
        the sweep goes by keys in this state, else through its menu."""
        top = item.path[0]
        items = dict(self.menus)[top]
        if len(item.path) == 2 and self.by_key and not item.submenu:
            key = self.key_of(window, top, item)
            if key:
                window.activate()
                self.d.key(key)
                return
        shown = self.open_menu(window, top)
        level = items
        for depth, title in enumerate(item.path[1:]):
            index = [i.title for i in level].index(title)
            target = shown[index]
            before = self.d.popups()
            self.d.click(*target.center)
            if level[index].submenu is None:
                return True
            # A submenu: its items are those right of its title.
            level = level[index].submenu

            def sub():
                return [a for a in self.popup_items() if a.rect.x > target.rect.x + target.rect.w // 2]

            if not level:
                # A list the program fills: its first enabled entry, if any.
                self.d.programs_caught_up()
                entries = sub()
                entries = [a for a in entries if "enabled" in a.states]
                harness.log("  %s lists %r" % (title, [shown_title(a.name) for a in entries]))
                if not entries:
                    self.close_menus()
                    return False
                self.d.click(*entries[0].center)
                return True
            harness.wait_until(lambda: self.d.popups() - before, 10, "the submenu %s" % title)
            shown = harness.wait_until(sub, 10, "the items of the submenu %s" % title)
        # The path ends at a submenu: its entries, open.
        return shown

    def key_of(self, window, top, item):
        """The key the menu shows for the item, as xdotool names it (as the
        menu showed it when its enabled states were read)."""
        name = self.keys.get((top, item.title))
        if name is None:
            shown = self.open_menu(window, top)
            self.close_menus()
            index = [i.title for i in dict(self.menus)[top]].index(item.title)
            name = shown[index].name
        if "\t" not in name:
            return None
        parts = name.split("\t")[1].split("+")
        names = {"Backspace": "BackSpace", "[": "bracketleft", "]": "bracketright", ",": "comma",
                 "?": "question", "`": "grave", "Del": "Delete"}
        return "+".join(p.lower() if p in ("Ctrl", "Shift", "Alt") else names.get(p, p.lower() if len(p) == 1 else p)
                        for p in parts)

    # -- checking ---------------------------------------------------------------------------

    def windows(self):
        """The program's windows on screen, by id (the process of each
        window read once)."""
        out = {}
        for w in self.d.window_list():
            wid = w.id
            if wid not in self.pids:
                pid = harness.Window(self.d, wid).pid()
                if pid is None:
                    continue
                self.pids[wid] = pid
            if self.pids[wid] == self.app.pid:
                out[wid] = harness.Window(self.d, wid)
        return out

    def titled(self, title):
        """The program's windows on screen titled so."""
        return [w for w in self.windows().values() if w.title() == title]

    def new_window(self, before, what, deadline=20):
        def fresh():
            return [w for i, w in self.windows().items() if i not in before]
        return harness.wait_until(fresh, deadline, what)[0]

    def close_window(self, w):
        """Closes a window as a user would: a sheet or panel by its Done,
        Close or Cancel button, another one by the window manager."""
        wid = w.id
        buttons = [a for a in w.find_all(role="push button") if a.name in ("Done", "Close", "Cancel")
                   and "enabled" in a.states]
        if buttons:
            w.activate()
            self.d.click(*buttons[0].center)
        else:
            w.close()
        harness.wait_until(lambda: wid not in self.windows(), 20, "the window %r to close" % w.title())

    def unpainted(self, wins):
        """The windows (of those given) whose part of the screen shows a
        single colour on a grid of samples (none painted: black or blank).
        The screen is read once, as it shows them (XGetImage on the root)."""
        width, height, rows = self.d._screen()
        out = []
        for w in wins:
            try:
                g = w.geometry()
            except harness.JourneyFailure:
                continue    # gone meanwhile
            x0, y0 = max(0, g.x), max(0, g.y)
            x1, y1 = min(width, g.x + g.w), min(height, g.y + g.h)
            if x1 - x0 < 8 or y1 - y0 < 8:
                continue    # off screen (miniaturized)
            colours = set()
            for y in range(y0, y1, max(1, (y1 - y0) // 40)):
                row = rows[y]
                for x in range(x0, x1, max(1, (x1 - x0) // 40)):
                    colours.add(row[x * 3:x * 3 + 3])
            if len(colours) <= 2:
                out.append(w)
        return out

    def alive(self, what):
        """(c): the program answers and its windows are painted."""
        harness.check(self.app.running(), "the program still runs after %s" % what)
        self.d.programs_caught_up()
        wins = list(self.windows().values())
        titles = sorted(w.title() for w in wins)
        if titles != getattr(self, "titles", None):
            harness.log("  the program's windows: %r" % titles)
            self.titles = titles
        if self.unpainted(wins):
            harness.wait_until(lambda: not self.unpainted(wins), 10, "the windows %r to be painted after %s"
                               % ([w.title() for w in self.unpainted(wins)], what))

    def title_is(self, name, deadline=20):
        if self.state != "local":
            # A site's viewer is titled by its site; its path line follows.
            harness.wait_until(lambda: self.viewer.find_all(name=re.compile("/%s$" % re.escape(name)), role="label"),
                               deadline, "the path line to follow to %s" % name)
            return
        harness.wait_until(lambda: self.viewer.title() == name or self.viewer.title().endswith(" - " + name)
                           or name in self.viewer.title(), deadline,
                           "the viewer's title to follow to %s (it is %r)" % (name, self.viewer.title()))

    def go_to(self, path, what):
        self.viewer.activate()
        self.d.key("ctrl+g")
        sheet = harness.wait_until(lambda: self.titled("Go to Folder"), 20, "the Go to Folder sheet")[0]
        sheet.wait_active()
        self.type_path(path)
        self.d.key("Return")
        harness.wait_until(lambda: not self.titled("Go to Folder"), 20, "the Go to Folder sheet to close")
        name = os.path.basename(path.rstrip("/"))
        # The path line follows and the folder's files are listed (read
        # together, in one look at the viewer).
        listing = "deep.txt" if name == "inner" else "sample.txt" if path in (self.path, self.shown) else None
        line = re.compile("/%s$" % re.escape(name))

        def followed():
            shown = self.viewer.accessibles()
            return ([a for a in shown if a.role == "label" and line.search(a.name)]
                    and (listing is None or [a for a in shown if a.name == listing]))
        harness.wait_until(followed, 30 if listing else 20, "the path line to follow to %s%s after %s"
                           % (path, " and %s to be listed" % listing if listing else "", what))
        if self.state == "local":
            # A site's viewer keeps its site's title: its path line, seen
            # above, is what follows.
            self.title_is(name)

    def navigates(self, what):
        """(c): the viewer follows one more navigation, title and path line."""
        self.go_to(self.path + "/inner", what)
        self.go_to(self.path, what)

    def type_path(self, path):
        """Types a path into the field in front. Its characters are all on
        the keyboard's map (xdotool remaps no key for them), so that the
        keys can follow each other closely: they queue, in order, for the
        field that has the focus."""
        harness.check(re.fullmatch(r"[A-Za-z0-9/._-]*", path), "a path typed quickly: %r" % path)
        self.d._x("xdotool", "type", "--delay", "8", "--", path)

    def select(self, name, double=False):
        self.viewer.activate()
        self.viewer.click_control(name=name, role="list item", deadline=30, double=double)

    def listed(self, name, deadline=20):
        return self.viewer.find(name=name, role="list item", deadline=deadline)

    def on_disk(self, *parts):
        return os.path.join(self.folder, *parts)

    def entries(self):
        return set(os.listdir(self.folder))

    def pick(self, item):
        self.choose(self.viewer, item)

    # -- the run ----------------------------------------------------------------------------

    def check_enabled(self, top, states):
        subs = {i.title for i in dict(self.menus)[top] if i.submenu}
        for title, on in states.items():
            if title in subs:
                continue   # checked by its entries
            want = CAN[self.state].get("%s/%s" % (top, title))
            if want is not None and want != on:
                self.fault("%s > %s is %s" % (top, title, "enabled" if on else "disabled"))

    def run(self, skip_tops=()):
        """Sweeps every menu of the viewer's bar (those of skip_tops for
        their enabled states only), then its context menu and toolbar."""
        last = []
        for top, items in self.menus:
            self.select("sample.txt")
            states = self.enabled_in(self.viewer, top, items)
            self.check_enabled(top, states)
            if top in skip_tops:
                continue
            for item in items:
                if not states.get(item.title):
                    continue
                if item.title in LAST:
                    last.append(item)
                    continue
                self.sweep_item(item)
            self.navigates("the menu %s" % top)
        self.sweep_context()
        self.sweep_toolbar()
        for item in sorted(last, key=lambda i: LAST.index(i.title)):
            self.sweep_item(item)
        harness.log("swept %d items in the %s state" % (self.swept, self.state))
        return self.faults

    def sweep_item(self, item):
        effect = EFFECTS.get("/".join(item.path[:-1]) + "/*", EFFECTS.get(item.title))
        if effect is None and item.submenu:
            effect = submenu_entries
        harness.log("choosing %s" % item)
        self.viewer.activate()
        (effect or discover)(self, item)
        self.swept += 1
        if self.app.running():
            self.close_menus()
        if self.app.running():
            self.alive(repr(item))

    def sweep_context(self):
        """The context menu of a file: its items as the resource has them,
        each enabled as the same item of the Files menu is, and Show Info
        chosen from it."""
        self.select("sample.txt")
        files = self.enabled_in(self.viewer, "Files", dict(self.menus)["Files"])
        r = self.viewer.find(name="sample.txt", role="list item", deadline=20)
        before = self.d.popups()
        self.base_popups = before
        self.d.click(r.x + r.w // 2, r.y + r.h // 2, button=3)
        harness.wait_until(lambda: self.d.popups() - before, 10, "the context menu")
        self.d.programs_caught_up()
        shown = self.popup_items()
        wins = self.windows()
        if shown:
            titles = [shown_title(a.name) for a in shown]
            harness.check(titles[:len(self.context)] == self.context,
                          "the context menu shows %r, its resource has %r" % (titles, self.context))
            for a in shown:
                t = shown_title(a.name)
                if t in files and t != "Open as Folder" and files[t] != ("enabled" in a.states):
                    self.fault("the context menu's %s is %s, the Files menu's is not" %
                               (t, "enabled" if "enabled" in a.states else "disabled"))
            info = [a for a in shown if shown_title(a.name) == "Show Info"][0]
            self.d.click(*info.center)
        else:
            # The context menu's items are not in the accessibility tree:
            # Show Info is its second enabled item, reached by keys.
            harness.log("the context menu's items are not in the accessibility tree")
            self.d.key("Down", "Down", "Return")
        w = self.new_window(wins, "the Inspector from the context menu")
        harness.check(w.title() == "Inspector", "Show Info of the context menu opens the Inspector, not %r" % w.title())
        self.close_window(w)
        self.swept += len(shown) or len(self.context)
        self.alive("the context menu")

    def sweep_toolbar(self):
        """Each enabled button of the toolbar clicked once (the removing
        ones are the menu's items, swept there), then the folder again."""
        shown = self.viewer.accessibles()
        bars = [a for a in shown if a.role == "tool bar"]
        if not bars:
            return
        bar = bars[0].rect
        inside = [a for a in shown if a.role in ("push button", "toggle button")
                  and bar.x <= a.center[0] < bar.x + bar.w and bar.y <= a.center[1] < bar.y + bar.h
                  and a.name not in ("Trash", "Delete", "")]
        for a in inside:
            # The navigating buttons leave the folder: back to it first.
            shown = self.viewer.accessibles()
            if not [b for b in shown if b.name == "sample.txt"]:
                self.go_to(self.path, "the toolbar's %r" % a.name)
                harness.wait_until(lambda: self.viewer.find_all(name="sample.txt"), 30, "sample.txt listed")
                shown = self.viewer.accessibles()
            rows = [b for b in shown if b.name == "sample.txt" and b.role == "list item"]
            if rows and "selected" not in rows[0].states:
                self.select("sample.txt")
                shown = self.viewer.accessibles()
            # The button's state as the look that found the file selected
            # shows it (read again only after a click selected it).
            now = [b for b in shown if b.role == a.role and b.name == a.name]
            if not now or "enabled" not in now[0].states:
                continue
            harness.log("clicking the toolbar's %r" % a.name)
            wins = self.windows()
            self.d.click(*now[0].center)
            self.d.programs_caught_up()
            for i, w in self.windows().items():
                if i not in wins:
                    harness.log("  it opened %r" % w.title())
                    self.close_window(w)
            self.swept += 1
            self.alive("the toolbar's %r" % a.name)
        # The pop-ups of the toolbar (sort, transfer style) are swept by
        # their menu items; back to the folder and its column view.
        self.viewer.activate()
        self.go_to(self.path, "the toolbar")

# --- how each item's effect is seen --------------------------------------------------------

def discover(sw, item):
    """An item without an entry of its own: chosen, and whatever window it
    opens is closed again."""
    before = sw.windows()
    sw.pick(item)
    sw.d.programs_caught_up()
    for i, w in sw.windows().items():
        if i not in before:
            harness.log("  %s opened %r" % (item, w.title()))
            sw.close_window(w)


def submenu_entries(sw, item):
    """A submenu: each of its entries in turn (a static one), or the first
    of a list the program fills (sites, recent folders)."""
    if item.submenu:
        shown = sw.choose(sw.viewer, item)
        sw.close_menus()
        on = {i.title: "enabled" in a.states for i, a in zip(item.submenu, shown)}
        want = CAN[sw.state].get("/".join(item.path))
        if want is not None and want != any(on.values()):
            sw.fault("%s offers %s" % (" > ".join(item.path), "its entries" if any(on.values()) else "none of its entries"))
        for sub in item.submenu:
            if on.get(sub.title):
                sw.sweep_item(sub)
        return
    discover(sw, item)


EFFECTS = {}
LAST = ["Close", "Disconnect", "Quit Tessaray"]


def quit_effect(sw, item):
    if sw.state == "local":
        sw.pick(item)
    else:
        # From the local viewer left after Disconnect, by its key: that
        # viewer's menus, opened after the site's, show no items to the
        # accessibility tree.
        sw.viewer.activate()
        sw.d.key("ctrl+q")
    sw.app.expect_exit_ok(30)


def opens_window(title=None):
    def effect(sw, item):
        before = sw.windows()
        sw.pick(item)
        if title is not None:
            # The window of that title among those new (a window a slow
            # program opens late for an item before is closed too).
            def fresh():
                return [w for i, w in sw.windows().items() if i not in before and re.search(title, w.title())]
            try:
                w = harness.wait_until(fresh, 20, "a window %r from %s" % (title, item))[0]
            except harness.JourneyFailure:
                w = sw.new_window(before, "a window from %s" % item)
                harness.check(False, "%s opens %r, not %r" % (item, title, w.title()))
        else:
            w = sw.new_window(before, "a window from %s" % item)
        harness.check(w.accessibles(limit=50), "the window %r has controls" % w.title())
        sw.close_window(w)
        for i, other in sw.windows().items():
            if i not in before:
                harness.log("  closing %r, opened late" % other.title())
                sw.close_window(other)
    return effect


def site_preferences(sw, item):
    """An entry of File > Site Preferences: the list of the sites of one
    kind; its first site's preferences open in a window of their own."""
    before = sw.windows()
    if not sw.choose(sw.viewer, item):
        return
    w = sw.new_window(before, "the preferences of a site from %s" % item)
    harness.wait_until(lambda: re.search("Site Preferences$", w.title()), 20,
                       "%s to open a site's preferences (it opened %r)" % (item, w.title()))
    sw.close_window(w)


def toggles(sw, item):
    """Show/Hide: chosen twice, the item's title turns and turns back."""
    def shown_name():
        top = item.path[0]
        index = [i.title for i in dict(sw.menus)[top]].index(item.title)
        shown = sw.open_menu(sw.viewer, top)
        sw.close_menus()
        return shown_title(shown[index].name)
    first = shown_name()
    sw.pick(item)
    sw.d.programs_caught_up()
    harness.check(shown_name() != first, "%s turns from %r" % (item, first))
    sw.pick(item)
    sw.d.programs_caught_up()
    harness.check(shown_name() == first, "%s turns back to %r" % (item, first))


def makes_entry(select="sample.txt"):
    """A new file or folder appears in the folder behind the viewer."""
    def effect(sw, item):
        sw.select(select)
        before = sw.entries()
        sw.pick(item)
        harness.wait_until(lambda: sw.entries() - before, 30, "%s to make an entry in %s" % (item, sw.folder))

        def listed():
            # The entries new on disk at each look: one made under a
            # temporary name first (Compress) is listed by its last name.
            rows = {a.name for a in sw.viewer.find_all(role="list item")}
            return sorted((sw.entries() - before) & rows)
        name = harness.wait_until(listed, 30, "the entry %s made in %s to be listed" % (item, sw.folder))[0]
        harness.log("  %s made %r" % (item, name))
    return effect


def removes(name):
    def effect(sw, item):
        sw.select(name)
        before = sw.windows()
        sw.pick(item)

        def gone():
            # A question asked first is answered with its default button.
            for i, w in sw.windows().items():
                if i not in before and w.title() not in ("Operations",):
                    w.activate()
                    sw.d.key("Return")
            return not os.path.exists(sw.on_disk(name))
        harness.wait_until(gone, 30, "%s to remove %s" % (item, name))
    return effect


def downloads(sw, item):
    sw.select("sample.txt")
    got = os.path.join(sw.d.download_dir, "sample.txt")
    sw.pick(item)
    harness.wait_until(lambda: os.path.exists(got) and harness.same_file(got, sw.on_disk("sample.txt")), 60,
                       "%s to bring sample.txt into the download folder" % item)
    os.remove(got)
    # The local viewer comes forward on the download folder: it stays (it
    # is the viewer the program keeps once the site is disconnected).
    sw.viewer.activate()


def updates(sw, item):
    sw.updated = getattr(sw, "updated", 0) + 1
    name = "fresh-%d.txt" % sw.updated
    harness.write_file(sw.on_disk(name), "new\n")
    sw.pick(item)
    sw.listed(name, deadline=30)


def opens_folder(sw, item):
    sw.select("inner")
    sw.pick(item)
    sw.title_is("inner")
    sw.listed("deep.txt")
    sw.go_to(sw.path, repr(item))


def transfer_style(label):
    def effect(sw, item):
        sw.pick(item)
        sw.viewer.find(name=label, role="label", deadline=20)
    return effect


def noted_page(sw, item):
    before = sw.noted()
    sw.pick(item)
    harness.wait_until(lambda: len(sw.noted()) > len(before), 20, "%s to open a page in the desktop's browser" % item)


def miniaturizes(sw, item):
    sw.pick(item)

    def hidden():
        out = sw.d._x("xprop", "-id", str(sw.viewer.id), "_NET_WM_STATE", "WM_STATE", check=False)
        return "_NET_WM_STATE_HIDDEN" in out or "Iconic" in out
    harness.wait_until(hidden, 20, "the viewer to be miniaturized")
    sw.viewer.activate()


def new_viewer_closed(sw, item):
    """Close: on a second viewer of the folder, made for it."""
    before = sw.windows()
    sw.pick(Item("New Viewer", "", None, ["File", "New Viewer"]))
    w = sw.new_window(before, "a second viewer")
    # Its key: the two viewers have one title, which the menus are found by.
    key = sw.key_of(sw.viewer, "File", item)
    harness.check(key, "%s has a key" % item)
    w.activate()
    sw.d.key(key)
    harness.wait_until(lambda: w.id not in sw.windows(), 20, "%s to close the second viewer" % item)
    sw.viewer.activate()


def disconnects(sw, item):
    """The site's viewer goes; the sweep goes on in the local viewer. On the
    local disk, whose last viewer it closes, the login panel comes back,
    and its Local Viewer (Ctrl+L) opens a viewer again."""
    if sw.state == "local":
        wid = sw.viewer.id
        sw.pick(item)
        harness.wait_until(lambda: wid not in sw.windows(), 30, "%s to close the local viewer" % item)
        login = harness.wait_until(lambda: sw.titled("Connect to Site"), 30,
                                   "the login panel after %s closed the last viewer" % item)[0]
        login.activate()
        sw.d.key("ctrl+l")
        sw.viewer = harness.wait_until(lambda: [w for w in sw.windows().values() if w.title() in ("sweep", "home")],
                                       30, "a local viewer from the login panel's Local Viewer")[0]
        sw.viewer.activate()
        return
    wid = sw.viewer.id
    before = sw.windows()
    sw.pick(item)
    # It asks first ("Disconnect Site"): its default button answers.
    question = sw.new_window(before, "the question of %s" % item)
    harness.check(question.title() == "Disconnect Site", "%s asks, in %r" % (item, question.title()))
    question.activate()
    sw.d.key("Return")
    harness.wait_until(lambda: wid not in sw.windows(), 30, "%s to close the site's viewer" % item)
    sw.viewer = harness.wait_until(lambda: list(sw.windows().values()), 20, "the local viewer")[0]


def goes_up(sw, item):
    sw.go_to(sw.path, repr(item))
    sw.pick(item)
    parent = os.path.dirname(sw.shown.rstrip("/"))
    if sw.state == "local":
        sw.title_is(os.path.basename(parent) or "/")
    else:
        # A long path line is shown cut at its start: its end is compared.
        end = re.compile("(^|/)%s$" % re.escape(os.path.basename(parent)))
        harness.wait_until(lambda: sw.viewer.find_all(name=end, role="label"), 20,
                           "the path line to follow up to %s" % parent)
    sw.go_to(sw.path, repr(item))


def back_and_forth(sw, item):
    """Back, then Forward (which Back turns on), after a visit to inner."""
    sw.go_to(sw.path + "/inner", "going back")
    sw.go_to(sw.path, "going back")
    sw.pick(item)
    sw.title_is("inner")
    forward = [i for i in dict(sw.menus)["Go"] if i.title == "Forward"][0]
    # The viewer's history follows once the folder is listed.
    harness.wait_until(lambda: sw.enabled_in(sw.viewer, "Go", dict(sw.menus)["Go"]).get("Forward"), 30,
                       "Go > Forward to be enabled after Go > Back")
    sw.pick(forward)
    sw.title_is(os.path.basename(sw.path))
    sw.swept += 1


def goes_to_folder(sw, item):
    before = sw.windows()
    sw.pick(item)
    sheet = sw.new_window(before, "the Go to Folder sheet")
    sheet.wait_active()
    sw.type_path(sw.path + "/inner")
    sw.d.key("Return")
    sw.title_is("inner")
    sw.go_to(sw.path, repr(item))
    if sw.shown != sw.path:
        # The path as the path line shows it is taken too.
        sw.go_to(sw.shown + "/inner", "%r with the path shown" % item)
        sw.go_to(sw.path, repr(item))


def shows_view(sw, item):
    sw.pick(item)
    harness.wait_until(lambda: sw.viewer.find_all(name="sample.txt"), 20, "%s to show sample.txt" % item)


def local_viewer(sw, item):
    sw.pick(item)

    def in_front():
        # The active window read once a look: it can change between two.
        active = sw.d.active_window_id()
        return [w for w in sw.windows().values() if w.title() and active and w.id == active]
    harness.wait_until(in_front, 20, "a local viewer in front")
    sw.viewer.activate()


def tells_why(text):
    """An item that cannot do its work here says why, in an alert."""
    def effect(sw, item):
        before = sw.windows()
        sw.pick(item)
        w = sw.new_window(before, "an alert from %s" % item)
        harness.wait_until(lambda: any(text in t for t in w.texts()), 20,
                           "the alert of %s to say %r" % (item, text))
        w.activate()
        sw.d.key("Return")
        harness.wait_until(lambda: w.id not in sw.windows(), 20, "the alert of %s to close on Return" % item)
    return effect


def finds(sw, item):
    before = sw.noted()
    sw.pick(item)
    harness.wait_until(lambda: "find" in sw.noted()[len(before):], 20, "%s to start the desktop's find program" % item)


EFFECTS.update({
    "Quit Tessaray": quit_effect,
    "About Tessaray": opens_window("^Info$"),
    "Preferences...": opens_window("^Preferences$"),
    "Refresh Application List": opens_window("^Application Search$"),
    "Connect...": opens_window("^Connect to Site$"),
    "Download URL...": opens_window("^Connect to Site$"),
    "Local Viewer Preferences...": opens_window("Local File Viewer"),
    "Current Site Preferences...": opens_window("Preferences"),
    "File/Site Preferences/*": site_preferences,
    "New Viewer": opens_window(),
    "Close": new_viewer_closed,
    "Disconnect": disconnects,
    "Local Viewer": local_viewer,
    "Update": updates,
    "Update All": updates,
    "Open": opens_folder,
    "New Folder": makes_entry(),
    "New Empty File": makes_entry(),
    "Duplicate": makes_entry(),
    "Make Link": makes_entry(),
    "Compress": makes_entry(),
    "Move to Trash": removes("victim.txt"),
    "Delete": removes("victim2.txt"),
    "Download": downloads,
    "Show Info": opens_window("^Inspector$"),
    "Inspector": opens_window("^Inspector$"),
    "Attributes": opens_window("^Inspector$"),
    "Tools": opens_window("^Inspector$"),
    "Access and Type": opens_window("^Inspector$"),
    "Find...": finds,
    "Binary": transfer_style("BIN"),
    "Text": transfer_style("TEXT"),
    "By Kind": transfer_style("AUTO"),
    "As Columns": shows_view,
    "As List": shows_view,
    "As Icons": shows_view,
    "Show Toolbar": toggles,
    "Show Status Bar": toggles,
    "Customize Toolbar...": opens_window("^Customize Toolbar$"),
    "Back": back_and_forth,
    "Enclosing Folder": goes_up,
    "Go to Folder...": goes_to_folder,
    "Miniaturize": miniaturizes,
    "Operations": opens_window("^Operations$"),
    "Tessaray Help": noted_page,
    "Getting Started": noted_page,
    "Release Notes": noted_page,
    "What Is New": noted_page,
    "Send a Suggestion": noted_page,
    # No address is set for it by default: chosen, it says so.
    "Check for a New Version": tells_why("no address to check for a new version"),
})
# Chosen last, in this order: they end what the sweep works in.
LAST = ["Close", "Disconnect", "Quit Tessaray"]


def install_browser(d):
    """A desktop browser that notes the pages it is asked to open."""
    marker = os.path.join(d.work, "pages.txt")
    script = harness.write_file(os.path.join(d.work, "bin", "note-page"),
                                "#!/bin/sh\nprintf '%%s\\n' \"$@\" >> '%s'\n" % marker)
    os.chmod(script, os.stat(script).st_mode | stat.S_IXUSR)
    kinds = ["text/html", "x-scheme-handler/http", "x-scheme-handler/https", "x-scheme-handler/mailto"]
    harness.write_file(os.path.join(d.data_home, "applications", "note-page.desktop"),
                       "[Desktop Entry]\nType=Application\nName=Note Page\nExec=%s %%u\nMimeType=%s;\n"
                       % (script, ";".join(kinds)))
    harness.write_file(os.path.join(d.config_home, "mimeapps.list"),
                       "[Default Applications]\n" + "".join("%s=note-page.desktop\n" % k for k in kinds))
    # The desktop's find program, started by name.
    finder = harness.write_file(os.path.join(d.work, "bin", "catfish"), "#!/bin/sh\necho find >> '%s'\n" % marker)
    os.chmod(finder, os.stat(finder).st_mode | stat.S_IXUSR)
    harness.write_file(os.path.join(d.data_home, "applications", "catfish.desktop"),
                       "[Desktop Entry]\nType=Application\nName=Find Files\nExec=%s\n" % finder)
    return marker


# --- the states ----------------------------------------------------------------------------

def make_folder(base):
    harness.write_file(os.path.join(base, "sample.txt"), "sample text\n" * 20)
    harness.write_file(os.path.join(base, "victim.txt"), "to be removed\n")
    harness.write_file(os.path.join(base, "victim2.txt"), "to be removed too\n")
    harness.write_file(os.path.join(base, "inner", "deep.txt"), "deep\n")
    return base


def first_viewer(d, app, title):
    """The viewer of the folder the program was started on; the first
    start's other windows (the home viewer, the login panel) go."""
    viewer = d.wait_window("^%s$" % title, deadline=30, pid=app.pid)
    for w in d.find_windows("^(home|Connect to Site)$", pid=app.pid):
        w.close()
    d.wait_no_window("^(home|Connect to Site)$", deadline=20)
    viewer.move(0, 30)
    viewer.activate()
    return viewer


def local_state(j, d):
    folder = make_folder(os.path.join(d.home, "sweep"))
    install_browser(d)
    app = d.start(j.binary, [folder])
    viewer = first_viewer(d, app, "sweep")
    viewer.find(name="sample.txt", role="list item", deadline=30)
    return tysweep_run(d, app, viewer, "local", folder, j.source)


def site_state(j, d, state):
    """A site's viewer on its folder "sweep"."""
    install_browser(d)
    if state == "shell":
        home = os.path.join(d.work, "shell-home")
        folder = make_folder(os.path.join(home, "sweep"))
        server = d.rexec(home=home)
        path = folder
    else:
        root = os.path.join(d.work, "ftp-root")
        folder = make_folder(os.path.join(root, "sweep"))
        server = d.vsftpd(root) if state == "anonymous" else d.pureftpd(root)
        # Go to Folder takes the folder from the root the server serves;
        # vsftpd's path line shows it as the disk names it.
        path = "/sweep"
    app = d.start(j.binary)
    local = d.wait_window("^home$", deadline=30, pid=app.pid)
    local.move(700, 30)
    login = tysteps.login_panel(d, app)
    if state == "anonymous":
        viewer = tysteps.log_in_anonymously(d, app, server.port, r"127\.0\.0\.1")
    else:
        if state == "shell":
            tysteps.choose_kind(d, login, "FTP", "UNIX", "Up")
        viewer = tysteps.log_in(d, app, server, login=login)
    viewer.move(0, 30)
    sw = Sweep(d, app, viewer, state, folder, j.source, server, path=path,
               shown=folder if state in ("anonymous", "shell") else path)
    sw.go_to(path, "logging in")
    sw.listed("sample.txt", deadline=30)
    faults = sw.run()
    if app.running():
        app.stop()
    return sw.swept, faults


def tysweep_run(d, app, viewer, state, folder, source, server=None):
    sw = Sweep(d, app, viewer, state, folder, source, server)
    faults = sw.run()
    if app.running():
        app.stop()
    return sw.swept, faults


def journey(j, window_manager, states):
    """Sweeps the states, one program start each, under the window manager
    (tessaray_sweep_<state>_<window manager>.py: one journey each, so that
    they run side by side)."""
    found, counts = [], {}
    for state in states:
        with j.desktop(name=state, window_manager=window_manager, downloads="Downloads", x_in_process=True) as d:
            if state == "local":
                counts[state], faults = local_state(j, d)
            else:
                counts[state], faults = site_state(j, d, state)
            found += faults
    harness.log("items swept per state: %r" % counts)
    harness.check(not found, "the sweep found faults:\n  " + "\n  ".join(found))
