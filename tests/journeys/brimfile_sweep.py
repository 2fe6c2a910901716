#!/usr/bin/env python3
"""Every item a user can reach, tried once where it can be used: each item
of the menu bar (read from the program's own menus, as the accessibility
tree shows them, and from its interface file), each key equivalent, each
item of the panes' context menus, each picture button, and the windows they
open (opened, used once, closed). The states: disconnected, and connected
to an FTP server, with each pane focused.

For each item: its enabled state is the one the table below expects there
(an item the table does not know is only recorded); chosen, it does its job,
seen on disk, on the server or on screen, or tells the user why not; after
it the program still answers, its windows are painted (sampled from the
screen where the window shows) and a pane still follows a navigation. Also
the path pop-ups and the path texts' context menu, the bookmark import with
real bookmark files, and the site's stored folders (the window connects to
a site of the site list). Quit comes last. This file sweeps the states not
connected, under openbox; brimfile_sweep_icewm.py the connected ones, under
icewm: each state once, the two together within the suite's time."""
import os
import plistlib
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402

MENU_ROLES = ("menu item", "check menu item", "radio menu item")


# --- the program's own item lists ----------------------------------------------------------

def interface_menus(source):
    """The menus of the main interface file: {"bar": [(title, [item, ...])],
    number: [item, ...]} where an item is a dict (title, command, ...) and a
    separator is None; and the main window's buttons."""
    with open(os.path.join(source, "resources", "brimfile", "main.interface"), "rb") as f:
        data = plistlib.load(f)
    out = {"bar": [], "buttons": []}

    def items(menu):
        return [None if i.get("separator") else i for i in menu.get("items", [])]
    for o in data["objects"]:
        if o.get("class") == "Menu" and o.get("mainMenu"):
            out["bar"] = [(m["title"], items(m["submenu"])) for m in o["items"]]
        elif o.get("class") == "Menu" and "number" in o:
            out[o["number"]] = items(o)
        elif o.get("class") == "Window" and o.get("name") == "MainWindow":
            for v in o.get("subviews", []):
                if v.get("class") == "Button":
                    out["buttons"].append(v)
    return out


def bare(name):
    """A menu item's name without its shortcut."""
    return name.split("\t")[0]


def shortcut_keys(name):
    """The xdotool chord of a shortcut shown beside an item ("Ctrl+Shift+K"), or None."""
    if "\t" not in name:
        return None
    keys = {"Del": "Delete", ",": "comma", ".": "period", "Backspace": "BackSpace", "Esc": "Escape"}
    parts = name.split("\t", 1)[1].split("+")
    last = parts[-1] if parts[-1] else "+"
    mods = [p.lower() for p in parts[:-1] if p]
    last = keys.get(last, last.lower() if len(last) == 1 else last)
    return "+".join(mods + [last])


# --- looking at the program ----------------------------------------------------------------

def painted(d, wid):
    """Whether the X window shows a painted picture on the screen (read from
    the root window, as the user sees it), sampled on a grid: not one flat
    colour, not mostly black."""
    g = harness.Window(d, wid).geometry()
    if g.w < 8 or g.h < 8:
        return None
    pixels = d.grab(harness.Rect(g.x, g.y, g.w, g.h))
    width = min(g.w, len(pixels) // 3 // max(1, g.h))
    if width < 8:
        return None
    seen = set()
    dark = total = 0
    for y in range(2, g.h, max(1, g.h // 40)):
        for x in range(2, width, max(1, width // 40)):
            i = 3 * (y * width + x)
            px = pixels[i:i + 3]
            if len(px) < 3:
                continue
            seen.add(px)
            total += 1
            dark += sum(px) < 30
    return total and len(seen) >= 4 and dark < total * 0.9


def expect_painted(d, window, what):
    harness.wait_until(lambda: painted(d, window.id), 30, "%s to be painted (%r)" % (what, window.title()),
                       interval=0.3)


OPENED = []   # the menu windows the last bar_menu opened


def bar_menu(d, w, title):
    """The items of a menu of the bar, opened by a click: [(name, enabled, accessible)]."""
    w.activate()
    # The menu bar and the menus open under it are read, not the panes.
    pid = w.pid()
    bar = harness.wait_until(lambda: [a for a in d.atspi.collect_menus(pid, window_title=w.title())
                                      if a.name == title and a.role in ("menu", "menu item")], 30,
                             "the menu %r in the bar of %r" % (title, w.title()), interval=0.1)[0]
    before = d.popups()
    d.click(*bar.center)
    opened = harness.wait_until(lambda: d.popups() - before, 30, "the menu %r to open" % title)
    OPENED[:] = list(opened)

    def shown():
        found = [a for a in d.atspi.collect_menus(pid)
                 if a.role in MENU_ROLES + ("separator",) and a.rect.w > 0 and a.rect.y > bar.rect.y + 2]
        return found if [a for a in found if a.role != "separator"] else None
    found = harness.wait_until(shown, 30, "the items of the menu %r" % title)
    found.sort(key=lambda a: a.rect.y)
    return [(a.name, "enabled" in a.states, a) for a in found if a.role != "separator"]


def close_menus(d, before):
    opened = set(OPENED)
    for _ in range(3):
        if not (d.popups() & opened):
            return
        d.key("Escape")
        harness.pause(0.1)
    harness.wait_until(lambda: not (d.popups() & opened), 30, "the menus to close")


# --- reading the main window: what a check needs, not the whole tree --------------------
# A read of the whole window goes through each row of both panes; most looks
# need one pane (its rows) or the window without its panes (the status
# line, the path texts, the menu bar's place). These read just that: the
# window's controls with the two lists unopened, then the one list asked.

def outside_panes(w, texts=True):
    """The window's controls but what its two lists hold, with the lists'
    nodes: [(accessible, node)]."""
    return w.desktop.atspi.collect(w.pid(), window_title=w.title(), prune=("tree", "menu bar"), texts=texts,
                                   nodes=True)


def trees(w):
    """The two lists: (remote, local), by their place (the remote one on the left)."""
    found = harness.wait_until(lambda: [a for a, _ in outside_panes(w, texts=False) if a.role == "tree"][:2], 30,
                               "the two panes")
    harness.check(len(found) == 2, "two panes in %r" % w.title())
    found.sort(key=lambda a: a.rect.x)
    return found[0], found[1]


# The node of each pane's list, by (window id, pane): a list stays the same
# control while its window lives; found again when it is not read so.
PANE_NODES = {}


def pane_read(w, pane):
    """(the pane's list, its column titles, its cells), the list's content
    read alone (without texts: a row's cells show their names)."""
    atspi = w.desktop.atspi
    node = PANE_NODES.get((w.id, pane))
    # The list itself (its state and place), read anew.
    tree = atspi.read_node(node, texts=False) if node is not None else None
    if tree is None or tree.role != "tree":
        lists = sorted([(a, n) for a, n in outside_panes(w, texts=False) if a.role == "tree"],
                       key=lambda p: p[0].rect.x)
        if len(lists) < 2:
            return None, [], []
        tree, node = lists[0] if pane == "remote" else lists[1]
        PANE_NODES[(w.id, pane)] = node
    inside = [a for a in atspi.collect_below(node, texts=False) if steps._inside(a.rect, tree.rect)]
    return (tree, [a for a in inside if a.role == "table column header"],
            [a for a in inside if a.role == "table cell"])


def name_cells(w, pane):
    """(the pane's list, the cells of its name column, top to bottom)."""
    tree, headers, cells = pane_read(w, pane)
    name_header = min(headers, key=lambda a: a.rect.x) if headers else None
    return tree, sorted([a for a in cells if a.rect.w > 0
                         and (name_header is None or abs(a.rect.x - name_header.rect.x) <= 2)],
                        key=lambda a: a.rect.y)


def rows(w, pane):
    """The names in a pane ("remote" or "local"), top to bottom."""
    return [c.name for c in name_cells(w, pane)[1]]


def cell(w, pane, name, deadline=40, column=0):
    """The accessible of a row's cell (column 0 the name) in a pane."""
    def find():
        tree, _, cells = pane_read(w, pane)
        names = [a for a in cells if a.name == name]
        if not names:
            return None
        row = names[0]
        if column == 0:
            return row
        same_row = sorted([a for a in cells if a.rect.y == row.rect.y], key=lambda a: a.rect.x)
        return same_row[column] if column < len(same_row) else None
    return harness.wait_until(find, deadline, "the row %r in the %s pane of %r" % (name, pane, w.title()),
                              interval=0.1)


def wait_row(w, name, pane="local", deadline=40):
    return cell(w, pane, name, deadline)


def wait_no_row(w, name, pane, deadline=40):
    harness.wait_until(lambda: name not in rows(w, pane), deadline,
                       "the row %r to leave the %s pane" % (name, pane), interval=0.1)


def click_row(d, w, pane, name, double=False, button=1):
    """Clicks a row of a pane (what it does is waited for by the caller)."""
    c = cell(w, pane, name)
    d.click(c.rect.x + min(20, c.rect.w // 2), c.rect.y + c.rect.h // 2, button=button, double=double)
    return c


def window_texts(w):
    """The names and texts shown in the window outside its two lists."""
    out = []
    for a, _ in outside_panes(w):
        for t in (a.name, a.text):
            if t and t not in out:
                out.append(t)
    return out


def wait_ready(w, deadline=30):
    """Waits until the window's command has ended: the status line says "Ready."."""
    harness.wait_until(lambda: "Ready." in window_texts(w), deadline, "the window to be ready", interval=0.1)


def outside_control(w, name, role, deadline=30):
    """A control of the window outside its lists (the path box's check box)."""
    return harness.wait_until(lambda: [a for a, _ in outside_panes(w) if a.name == name and a.role == role], deadline,
                              "a control %r (%s) in %r" % (name, role, w.title()), interval=0.1)[0]


def content_origin(d, w):
    """The screen point of the content's top-left corner (below the menu bar)."""
    x, y, _, _ = steps.client_rect(d, w)
    bars = [a for a, _ in outside_panes(w, texts=False) if a.role == "menu bar"]
    return x, y + (bars[0].rect.h if bars else 0)


def click_button(d, w, which):
    """Clicks a picture button of the main window by its place."""
    if which in steps.PANE_BUTTONS:
        pane, dx, dy = steps.PANE_BUTTONS[which]
        remote, local = trees(w)
        tree = remote if pane == "remote" else local
        d.click(tree.rect.x + dx, tree.rect.y + dy)
    else:
        x0, y0 = content_origin(d, w)
        x, y, width, height = steps.BUTTONS[which]
        d.click(x0 + x + width // 2, y0 + steps.CONTENT_HEIGHT - y - height // 2)


def pane_state(w, pane):
    """(the pane's tree, the names of its rows, the names selected), from
    one read of the pane."""
    tree, cells = name_cells(w, pane)
    if tree is None:
        return None, [], set()
    return tree, [c.name for c in cells], {c.name for c in cells if "selected" in c.states}


def selected_rows(w, pane):
    return pane_state(w, pane)[2]


def wait_selection(w, pane, expected, what):
    harness.wait_until(lambda: selected_rows(w, pane) == expected, 30,
                       "%s: the %s pane to select %r (it selects %r)" % (what, pane, sorted(expected),
                                                                         sorted(selected_rows(w, pane))),
                       interval=0.25)


def clipboard(d):
    r = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=d.env, stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL, timeout=30)
    return r.stdout.decode("utf-8", "replace")


# --- the sweep -----------------------------------------------------------------------------

class Sweep:
    """The desktop, the program and its window, the two sides' folders, and
    the record of what was swept."""

    def __init__(self, j, d, app, w, root):
        self.j, self.d, self.app, self.w = j, d, app, w
        self.root, self.home = root, d.home
        self.connected = False
        self.pane = "local"
        self.swept = {}        # state -> number of items tried
        self.faults = []
        self.unknown = []
        self.started = 0
        self.stored = {}       # what Store ... Folder in Site put in the site, by key

    # -- where things are --
    def state(self):
        return "%s, %s pane" % ("connected" if self.connected else "disconnected", self.pane)

    def side(self, pane=None):
        return self.root if (pane or self.pane) == "remote" else self.home

    def other(self):
        return "local" if self.pane == "remote" else "remote"

    def count(self):
        self.swept[self.state()] = self.swept.get(self.state(), 0) + 1

    def focus(self, pane, row="notes.txt"):
        """Focuses a pane with one row selected (the disconnected remote pane
        has none: a click in it gives it the focus)."""
        self.pane = pane
        d, w = self.d, self.w
        w.activate()
        if pane == "remote" and not self.connected:
            tree = trees(w)[0]
            d.click(tree.rect.x + tree.rect.w // 2, tree.rect.y + tree.rect.h - 20)
            harness.wait_until(lambda: "focused" in trees(w)[0].states, 30, "the empty remote pane's focus")
            return
        # Already so (the pane has the focus and the row alone is selected):
        # nothing to click.
        tree, _, chosen = pane_state(w, pane)
        if not (tree and "focused" in tree.states and chosen == {row}):
            click_row(d, w, pane, row)
            wait_selection(w, pane, {row}, "focus")
        self.selected = row

    # -- after every item --
    def alive(self, what):
        """The program answers, its windows are painted, nothing else is left open."""
        d, w = self.d, self.w
        harness.check(self.app.running(), "the program still runs after %s" % what)
        d.programs_caught_up()
        left = [x for x in d.find_windows(r".", pid=self.app.pid) if x.id != w.id]
        harness.check(not left, "%s leaves no window open (%r)" % (what, [x.title() for x in left]))
        expect_painted(d, w, "the main window after %s" % what)

    def navigates(self, what):
        """The focused pane still follows a navigation: into box and back up."""
        d, w = self.d, self.w
        if self.pane == "remote" and not self.connected:
            return
        click_row(d, w, self.pane, "box", double=True)
        wait_row(w, "inner.txt", self.pane)
        self.ready()
        d.key("alt+Up")
        wait_row(w, "box", self.pane)
        wait_no_row(w, "inner.txt", self.pane)
        self.ready()
        self.focus(self.pane)

    def ready(self):
        if self.connected:
            wait_ready(self.w)
        else:
            self.d.programs_caught_up()

    def wait_started(self, argument, editor=False):
        """The opener (or the editor) was started with the argument."""
        log = os.path.join(self.d.work, "started.log")

        def lines():
            if not os.path.exists(log):
                return []
            with open(log) as f:
                return [x.rstrip("\n") for x in f]
        harness.wait_until(lambda: [x for x in lines()[self.started:] if x.endswith(argument)], 30,
                           "the %s to be started with %r (it got %r)" % ("editor" if editor else "opener", argument,
                                                                          lines()[self.started:]))
        self.started = len(lines())

    def fault(self, text):
        harness.log("FAULT (%s): %s" % (self.state(), text))
        self.faults.append("%s: %s" % (self.state(), text))


# --- what each item does, and where it is enabled ------------------------------------------
# Each check gets the sweep after the item was chosen; it waits for the
# effect and undoes what it opened. An item no row names is checked by
# `generic` only.

def window_opens(title, close="escape", look=None):
    def check(s):
        win = s.d.wait_window(title, deadline=40, pid=s.app.pid)
        win.wait_active()
        expect_painted(s.d, win, "the window %r" % title)
        if look:
            look(s, win)
        if close == "escape":
            s.d.key("Escape")
        else:
            win.close()
        steps.wait_gone(win)
    return check


def has_fields(n):
    def look(s, win):
        harness.wait_until(lambda: len(steps.fields(win)) >= n, 30, "%d fields in %r" % (n, win.title()))
    return look


def answered_question(pattern, key="Return"):
    """A question or message with that text, answered from the keyboard."""
    def check(s):
        q = s.d.wait_window(steps.QUESTION, deadline=40, pid=s.app.pid)
        q.wait_active()
        steps.wait_text(q, pattern)
        s.d.key(key)
        steps.wait_gone(q)
    return check


def name_dialog(title, name):
    def check(s):
        win = s.d.wait_window(r"^%s$" % title, deadline=40, pid=s.app.pid)
        win.wait_active()
        harness.wait_until(lambda: [a for a in win.accessibles() if a.role == "text" and "focused" in a.states],
                           30, "the name field of %r to take the keys" % title)
        s.d.key("ctrl+a")
        s.d.type(name)
        harness.wait_until(lambda: [f for f in steps.fields(win) if f.text == name], 30, "%r typed" % name)
        s.d.key("Return")
        steps.wait_gone(win)
    return check


def check_new_folder(s):
    # A name not used before: an existing one would be refused (and said so).
    s.made = getattr(s, "made", 0) + 1
    name = "made-%s-%d" % (s.pane, s.made)
    name_dialog("New Folder", name)(s)
    harness.wait_until(lambda: os.path.isdir(os.path.join(s.side(), name)), 30, "the folder %s made" % name)
    wait_row(s.w, name, s.pane)
    s.ready()
    s.focus(s.pane)


def prepare_rename(s):
    old = "to-rename-%s" % s.pane
    if not os.path.isdir(os.path.join(s.side(), old)):
        os.makedirs(os.path.join(s.side(), old))
        s.refresh()
    s.focus(s.pane, old)


def check_rename(s):
    old, new = "to-rename-%s" % s.pane, "renamed-%s" % s.pane
    name_dialog("Rename", new)(s)
    harness.wait_until(lambda: os.path.isdir(os.path.join(s.side(), new)), 30, "%s renamed to %s" % (old, new))
    wait_row(s.w, new, s.pane)
    s.ready()
    s.focus(s.pane)


def prepare_remove(s):
    name = "renamed-%s" % s.pane
    if not os.path.isdir(os.path.join(s.side(), name)):
        os.makedirs(os.path.join(s.side(), name))
        s.refresh()
    s.focus(s.pane, name)


def check_remove(s):
    name = "renamed-%s" % s.pane
    place = "the server" if s.pane == "remote" else "this computer"
    answered_question(r'^Remove "%s" from %s\?$' % (name, place))(s)
    harness.wait_until(lambda: not os.path.exists(os.path.join(s.side(), name)), 30, "%s removed" % name)
    wait_no_row(s.w, name, s.pane)
    s.ready()
    s.focus(s.pane)


def check_copy(s):
    """The selected file goes to the other side."""
    name = s.selected
    target = s.side(s.other())
    steps.confirm(s.d)
    harness.wait_until(lambda: os.path.exists(os.path.join(target, name)), 30, "%s copied" % name)
    harness.expect_same_file(os.path.join(s.side(), name), os.path.join(target, name))
    wait_row(s.w, name, s.other())
    s.ready()
    s.focus(s.pane)


def check_open(s):
    """This computer's item opens in its application (the opener); the
    server's folder opens in the pane, as a double click opens it."""
    if s.pane == "local":
        s.wait_started(os.path.join(s.home, "box"))
    elif s.connected:
        wait_row(s.w, "inner.txt", "remote")
        s.ready()
        click_button(s.d, s.w, "remote up")
        wait_row(s.w, "box", "remote")
        s.ready()
    else:
        check_told_or_nothing(s)


def window_state(s):
    return s.d._x("xprop", "-id", str(s.w.id), "_NET_WM_STATE", check=False)


def check_zoom(s):
    """Zoom: the window fills the screen (maximised), and the second Zoom
    gives it its own size back."""
    before = s.unzoomed
    screen = s.d._x("xdotool", "getdisplaygeometry").split()
    sw, sh = int(screen[0]), int(screen[1])
    def filled():
        g = s.w.geometry()
        return g.w > before.w and g.w >= sw * 0.9 and g.h >= sh * 0.8
    harness.wait_until(filled, 30,
                       "the window to fill the screen (%dx%d; it is %r, %r)" % (sw, sh, s.w.geometry(), window_state(s)))
    expect_painted(s.d, s.w, "the zoomed window")
    s.choose_again()
    harness.wait_until(lambda: (s.w.geometry().w, s.w.geometry().h) == (before.w, before.h), 30,
                       "the window to take its own size again (%r; it is %r)" % (before, s.w.geometry()))


def prepare_zoom(s):
    s.unzoomed = s.w.geometry()


def check_all_to_front(s):
    """Every window of the program comes over the others: the main window is
    the top one of the stacking order and keeps the focus."""
    def top():
        out = s.d._x("xprop", "-root", "_NET_CLIENT_LIST_STACKING", check=False)
        ids = [int(x, 16) for x in re.findall(r"0x[0-9a-fA-F]+", out)]
        return ids and ids[-1] == s.w.id
    harness.wait_until(top, 30, "the main window on top of the others")
    s.w.wait_active()


def check_size(s):
    harness.wait_until(lambda: (cell(s.w, s.pane, "box", column=1).name or "").strip() not in ("", "--"), 30,
                       "the size of box in the %s pane" % s.pane)
    s.ready()
    s.focus(s.pane)


def prepare_refresh(s):
    s.fresh = "fresh-%s-%d.txt" % (s.pane, sum(s.swept.values()))
    harness.write_file(os.path.join(s.side(), s.fresh), b"new\n")


def check_refresh(s):
    name = s.fresh
    wait_row(s.w, name, s.pane)
    s.ready()


def check_select(expected_of):
    def check(s):
        names = set(rows(s.w, s.pane)) - {".."}
        wait_selection(s.w, s.pane, expected_of(names), "select")
        s.focus(s.pane)
    return check


def check_group(select):
    def check(s):
        win = s.d.wait_window(r"^Select Group$", deadline=40, pid=s.app.pid)
        win.wait_active()
        box = harness.wait_until(lambda: steps.fields(win), 30, "the pattern field")[0]
        steps.type_into(s.d, box, "*.txt")
        s.d.key("Return")
        steps.wait_gone(win)
        names = set(rows(s.w, s.pane)) - {".."}
        txt = {n for n in names if n.endswith(".txt")}
        wait_selection(s.w, s.pane, txt if select else names - txt, "group")
        s.focus(s.pane)
    return check


def check_full_path(s):
    """The path texts above the panes show, and go again at the second choice."""
    def shown():
        return [t for t in window_texts(s.w) if t.rstrip("/") == s.home.rstrip("/")]
    harness.wait_until(shown, 30, "the full path of this computer's folder to show (texts %r)" % window_texts(s.w))
    s.choose_again()
    harness.wait_until(lambda: not shown(), 30, "the full path to hide again")


def check_copy_path(s):
    expected = s.side() if s.pane == "local" else "/"
    got = harness.wait_until(lambda: clipboard(s.d) or None, 30, "the path on the clipboard")
    harness.check(got.rstrip("/") == expected.rstrip("/") or got.rstrip("/").endswith("/notes.txt"),
                  "Copy Path puts the %s path on the clipboard (%r)" % (s.pane, got))


def check_minimize(s):
    wid = str(s.w.id)
    harness.wait_until(lambda: "Iconic" in s.d._x("xprop", "-id", wid, "WM_STATE", check=False), 30,
                       "the window to be minimised")
    s.d._x("xdotool", "windowmap", wid, check=False)
    s.w.activate()
    harness.wait_until(lambda: "Normal" in s.d._x("xprop", "-id", wid, "WM_STATE", check=False), 30,
                       "the window to come back")


def check_new_window(s):
    second = harness.wait_until(lambda: [x for x in s.d.find_windows(steps.TITLE, pid=s.app.pid) if x.id != s.w.id],
                                40, "a second main window")[0]
    second.wait_active()
    expect_painted(s.d, second, "the new window")
    harness.wait_until(lambda: rows(second, "local"), 30, "the new window's local pane")
    # Close Window, by its key, on the new window: the first stays.
    s.d.key("ctrl+w")
    steps.wait_gone(second)
    harness.check(s.w.exists(), "closing the second window keeps the first")


def check_disconnect(s):
    harness.wait_until(lambda: not rows(s.w, "remote"), 30, "the remote pane to empty")
    s.connected = False


def check_quick_connect(s):
    window_opens(r"^Quick Connect$", look=has_fields(3))(s)


def check_stop(s):
    harness.wait_until(lambda: "Ready." in window_texts(s.w) or not s.connected, 30, "the window to stay ready")


SITE = "Sweep site"
BOOKMARKS = {"Fetch": ("Fetch Shortcuts", ("Example", "Anon")), "Transmit": ("Transmit Favorites", ("Web", "Other"))}


def stored_sites(s):
    """The site list as the program wrote it: {name: record}."""
    path = os.path.join(s.d.config_home, "org.brimfile.Brimfile.plist")
    try:
        with open(path, "rb") as f:
            data = plistlib.load(f)
    except (OSError, plistlib.InvalidFileException, ValueError):
        return {}
    return {r.get("Name"): r for r in data.get("SrvList", []) if isinstance(r, dict)}


def close_sites(s):
    for x in s.d.find_windows(r"^Sites$", pid=s.app.pid):
        x.close()
        steps.wait_gone(x)


def check_import(kind):
    """The import window lists the bookmarks of the other program's file;
    Import All puts them in the site list (asking about each one there
    already), which opens and shows them, and is written to disk."""
    names = BOOKMARKS[kind][1]

    def check(s):
        win = s.d.wait_window(r"^Import Bookmarks$", deadline=40, pid=s.app.pid)
        for name in names:
            win.find(name=name, role="table cell", deadline=30)
        win.wait_active()
        win.click_control(name="Import All", role="push button")
        steps.wait_gone(win)

        def sites_or_question():
            for q in s.d.find_windows(steps.QUESTION, pid=s.app.pid):
                if q.id != s.w.id and not q.title().startswith("Brimfile"):
                    q.activate()
                    s.d.key("Return")
                    steps.wait_gone(q)
                    return None
            return s.d.find_windows(r"^Sites$", pid=s.app.pid)
        sites = harness.wait_until(sites_or_question, 40, "the site list after the import")[0]
        for name in names:
            sites.find(name=name, role="table cell", deadline=30)
        close_sites(s)
        harness.wait_until(lambda: set(names) <= set(stored_sites(s)), 30,
                           "the imported sites %r in the stored list (it holds %r)" % (names, sorted(stored_sites(s))))
    return check


def check_store(remote):
    """The site the window is connected to keeps the folder the pane shows:
    the site list's file holds it after the end of the program (the list is
    written to disk then)."""
    def check(s):
        key, want = ("Remote", "/box") if remote else ("LocalPath", os.path.join(s.home, "box"))
        s.stored[key] = want
        click_button(s.d, s.w, "remote up" if remote else "local up")
        wait_row(s.w, "box", "remote" if remote else "local")
        s.ready()
    return check


def prepare_store(remote):
    def prepare(s):
        pane = "remote" if remote else "local"
        if "inner.txt" not in rows(s.w, pane):
            click_row(s.d, s.w, pane, "box", double=True)
            wait_row(s.w, "inner.txt", pane)
            s.ready()
    return prepare


def connect_from_site_list(s, server):
    """A new site of the site list, chosen there: the window connects to it."""
    d, w = s.d, s.w
    w.activate()
    d.key("ctrl+k")
    sites = d.wait_window(r"^Sites$", deadline=40, pid=s.app.pid)
    sites.wait_active()
    sites.click_control(name="New Site", role="push button")
    editor = d.wait_window(r"^Site$", deadline=40, pid=s.app.pid)
    editor.fill("Name:", SITE)
    editor.fill("Address:", "%s:%d" % (server.host, server.port))
    editor.fill("User:", server.user)
    editor.fill("Password:", server.password)
    editor.click_control(name="OK", role="push button")
    steps.wait_gone(editor)
    sites.find(name=SITE, role="table cell", deadline=30)
    close_sites(s)
    # The site list button's pop-up: "Site List...", a line, the site (the
    # last item; a window not connected takes it without a question).
    w.activate()
    before = d.popups()
    click_button(d, w, "sites")
    opened = harness.wait_until(lambda: d.popups() - before, 30, "the site list button's pop-up")
    r = popup_rect(s, opened)
    d.click(r.x + r.w // 2, r.y + r.h - 10)
    harness.wait_until(lambda: not (d.popups() & opened), 30, "the site list button's pop-up to close")
    harness.wait_until(lambda: w.title().startswith("Brimfile: " + SITE), 40,
                       "the window connected to the site (%r)" % w.title())
    harness.wait_until(lambda: rows(w, "remote"), 40, "the remote listing of the site")


def check_window_item(s):
    s.w.wait_active()


def snapshot(base):
    found = {}
    for folder, dirs, files in os.walk(base):
        if folder == base:
            # The desktop's own settings and caches are not the user's files.
            dirs[:] = [x for x in dirs if not x.startswith(".")]
            files = [x for x in files if not x.startswith(".")]
        for n in dirs + files:
            path = os.path.join(folder, n)
            found[os.path.relpath(path, base)] = None if os.path.isdir(path) else os.path.getsize(path)
    return found


def window_or_told(s, title):
    """A window opens (closed again), or a message tells why not (answered)."""
    found = harness.wait_until(lambda: s.d.find_windows(title, pid=s.app.pid) or
                               [q for q in s.d.find_windows(steps.QUESTION, pid=s.app.pid) if q.id != s.w.id],
                               40, "the window /%s/ or a message" % title)
    win = found[0]
    win.wait_active()
    expect_painted(s.d, win, "the window %r" % win.title())
    harness.log("it shows %r: %r" % (win.title(), steps.texts_of(win)[:4]))
    s.d.key("Escape")
    steps.wait_gone(win)


def check_told_or_nothing(s):
    """An item that has nothing to act on: it tells the user why (a message,
    answered) or does nothing; either way neither side changes."""
    s.d.programs_caught_up()
    for q in s.d.find_windows(steps.QUESTION, pid=s.app.pid):
        if q.id != s.w.id:
            harness.log("it says: %r" % steps.texts_of(q))
            q.activate()
            s.d.key("Escape")
            steps.wait_gone(q)
    for name in ("Rename", "New Folder", "Information", "Select Group"):
        for q in s.d.find_windows(r"^%s$" % name, pid=s.app.pid):
            s.fault("%s opens %r with nothing to act on" % (s.item, name))
            q.activate()
            s.d.key("Escape")
            steps.wait_gone(q)
    for side, before in ((s.root, s.before_root), (s.home, s.before_home)):
        now = snapshot(side)
        changed = sorted(k for k in set(now) | set(before) if now.get(k, "-") != before.get(k, "-"))
        harness.check(not changed, "nothing changes in %s (changed: %r)" % (side, changed))


# Items that act on the focused pane's rows: in the empty pane of a window
# not connected they have nothing to act on.
PANE_WORK = {"Open", "Edit in Editor", "Get Info", "New Folder", "Rename", "Remove", "Folder Size",
             "Copy Path", "Refresh", "Select Group...", "Unselect Group..."}

# Items that act on the focused pane: tried with each pane focused.
PANE_ITEMS = PANE_WORK | {"Copy", "Select All", "Select None", "Invert Selection"}

CHECKS = {
    "About Brimfile": window_opens(r"^About"),
    "Brimfile on the Web": window_opens(r"^About"),
    "Preferences...": window_opens(r"Preferences$"),
    "Change Drive...": window_opens(r"^Drive$"),
    "Edit in Editor": lambda s: s.wait_started("%s/notes.txt" % (s.home if s.pane == "local" else ""), editor=True),
    "New Window": check_new_window,
    "Sites...": window_opens(r"^Sites$", close="window"),
    "Quick Connect...": check_quick_connect,
    "Disconnect": check_disconnect,
    "Open": check_open,
    "Get Info": window_opens(r"^Information$", look=lambda s, win: steps.wait_text(win, r"notes\.txt")),
    "Copy": check_copy,
    "New Folder": check_new_folder,
    "Rename": check_rename,
    "Remove": check_remove,
    "Folder Size": check_size,
    "Find...": window_opens(r"^Find$", close="window"),
    "Default Permissions...": lambda s: window_or_told(s, r"^Permissions$"),
    "Refresh": check_refresh,
    "Stop": check_stop,
    "Copy Path": check_copy_path,
    "Select All": check_select(lambda names: names),
    "Select None": check_select(lambda names: set()),
    "Unselect All": check_select(lambda names: set()),
    "Invert Selection": check_select(lambda names: names - {"notes.txt"}),
    "Select Group...": check_group(True),
    "Unselect Group...": check_group(False),
    "Show Full Path": check_full_path,
    "Minimize": check_minimize,
    "Zoom": check_zoom,
    "Import Bookmarks of Fetch": check_import("Fetch"),
    "Import Bookmarks of Transmit": check_import("Transmit"),
    "Store Remote Folder in Site": check_store(True),
    "Store Local Folder in Site": check_store(False),
    "Bring All to Front": check_all_to_front,
}



def prepare_copy(s):
    """A new file on the focused side, selected."""
    s.copies = getattr(s, "copies", 0) + 1
    name = "copy-%d-%s.txt" % (s.copies, s.pane)
    harness.write_file(os.path.join(s.side(), name), ("copy %d\n" % s.copies).encode() * 500)
    s.refresh()
    wait_row(s.w, name, s.pane)
    s.focus(s.pane, name)


def prepare_unselect_group(s):
    s.d.key("ctrl+a")
    names = set(rows(s.w, s.pane)) - {".."}
    wait_selection(s.w, s.pane, names, "Select All before Unselect Group")


def prepare_box(s):
    s.focus(s.pane, "box")


# What an item needs before it is chosen (notes.txt is selected otherwise).
PREPARE = {
    "Rename": prepare_rename,
    "Remove": prepare_remove,
    "Copy": prepare_copy,
    "Open": prepare_box,
    "Folder Size": prepare_box,
    "Refresh": prepare_refresh,
    "Unselect Group...": prepare_unselect_group,
    "Zoom": prepare_zoom,
    "Store Remote Folder in Site": prepare_store(True),
    "Store Local Folder in Site": prepare_store(False),
}



def connected_only(c, pane):
    return c


# Where an item can do its work, from whether the window is connected and
# which pane has the focus: enabled (True), disabled (False), or either (None).
ENABLED = {
    "Disconnect": connected_only,
    "Copy": connected_only,
    # Nothing in the window answers it: it stays disabled.
    "New File in Editor": lambda c, pane: False,
    "Default Permissions...": connected_only,
    # The window is connected to a site of the site list: its folders can be stored in it.
    "Store Remote Folder in Site": connected_only,
    "Store Local Folder in Site": connected_only,
    # The other programs' bookmark files are there (written before the start).
    "Import Bookmarks of Fetch": lambda c, pane: True,
    "Import Bookmarks of Transmit": lambda c, pane: True,
}
for title in ("About Brimfile", "Preferences...", "Quit Brimfile", "New Window", "Sites...", "Quick Connect...",
              "Close Window", "Find...", "Refresh", "Brimfile on the Web", "Select All", "Select None",
              "Invert Selection", "Select Group...", "Unselect Group...", "Show Full Path", "Fit Columns",
              "Minimize"):
    ENABLED[title] = lambda c, pane: True
ENABLED["Zoom"] = ENABLED["Bring All to Front"] = lambda c, pane: True

# Kept for the end: they end the session or the program.
LAST = {"Quit Brimfile", "Close Window", "Disconnect"}


# --- the panes' context menu and the picture buttons ---------------------------------------

# The context menu's items that are the bar's under another name.
CONTEXT_AS = {"Unselect All": "Select None"}


def context_enabled(s, title, folder):
    """Whether an item of the context menu is enabled with one row selected."""
    if title == "Edit in Editor":
        return not folder
    if title == "Copy":
        return s.connected
    return True


def open_context(s, row):
    d = s.d
    before = d.popups()
    click_row(d, s.w, s.pane, row, button=3)
    return harness.wait_until(lambda: d.popups() - before, 30, "the context menu of %r" % row)


def sweep_context(s, menu):
    """Each item of the pane's context menu, chosen from the keyboard (its
    items have no place in the accessibility tree): Down goes from one
    enabled item to the next."""
    d = s.d
    for item in [i for i in menu if i]:
        title = item["title"]
        name = CONTEXT_AS.get(title, title)
        s.item = name
        try:
            if title == "Copy" and not context_enabled(s, title, False):
                continue
            if name in PREPARE:
                PREPARE[name](s)
            folder = os.path.isdir(os.path.join(s.side(), s.selected))
            if not context_enabled(s, title, folder):
                continue
            harness.log("sweep (%s): context menu > %s" % (s.state(), title))
            downs = 1 + sum(1 for i in menu[:menu.index(item)] if i and context_enabled(s, i["title"], folder))

            def choose(row=None):
                opened = open_context(s, row or s.selected)
                d.key(*(["Down"] * downs + ["Return"]))
                harness.wait_until(lambda: not (d.popups() & opened), 30, "the context menu to close")
            s.choose_again = choose
            s.before_root, s.before_home = snapshot(s.root), snapshot(s.home)
            choose()
            s.count()
            check = CHECKS.get(name)
            if check:
                check(s)
            s.alive("context menu > %s" % title)
            s.focus(s.pane)
        except harness.JourneyFailure as e:
            s.fault("context menu > %s: %s" % (title, e))
            recover(s)


def button_picture(s, which):
    x0, y0 = content_origin(s.d, s.w)
    x, y, width, height = steps.BUTTONS[which]
    return s.d.grab(harness.Rect(x0 + x, y0 + steps.CONTENT_HEIGHT - y - height, width, height))


def press_sites(s):
    before = s.d.popups()
    click_button(s.d, s.w, "sites")
    opened = harness.wait_until(lambda: s.d.popups() - before, 30, "the site menu")
    # Its first item opens the site list.
    s.d.key("Down", "Return")
    harness.wait_until(lambda: not (s.d.popups() & opened), 30, "the site menu to close")
    window_opens(r"^Sites$", close="window")(s)


def popup_rect(s, opened):
    """The rectangle of a pop-up menu's window on the screen."""
    out = s.d._x("xwininfo", "-id", sorted(opened)[0])

    def field(label):
        return int(re.search(r"%s:\s*(-?\d+)" % label, out).group(1))
    return harness.Rect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                        field("Height"))


def press_type(s):
    """Each type of the transfer-type button's menu (from its resource),
    clicked in the menu: the button shows each with its own picture."""
    menu = [i for i in s.menus[128] if i]
    pictures = {}
    for n in range(len(menu), 0, -1):
        before = s.d.popups()
        click_button(s.d, s.w, "type")
        opened = harness.wait_until(lambda: s.d.popups() - before, 30, "the transfer-type menu")
        r = popup_rect(s, opened)
        # The items share the menu's height (a few pixels of frame aside).
        s.d.click(r.x + r.w // 2, r.y + 3 + (r.h - 6) * (2 * n - 1) // (2 * len(menu)))
        harness.wait_until(lambda: not (s.d.popups() & opened), 30, "the transfer-type menu to close")
        s.d.programs_caught_up()
        pictures[menu[n - 1]["title"]] = button_picture(s, "type")
    harness.check(len(set(pictures.values())) == len(menu),
                  "each transfer type shows its own picture on the button (%d pictures for %d types)"
                  % (len(set(pictures.values())), len(menu)))


def press_up_home(s, which):
    pane = which.split()[0]
    s.focus(pane, "box")
    click_row(s.d, s.w, pane, "box", double=True)
    wait_row(s.w, "inner.txt", pane)
    s.ready()
    click_button(s.d, s.w, which)
    wait_row(s.w, "box", pane)
    wait_no_row(s.w, "inner.txt", pane)
    s.ready()


def press_full_path(s):
    box = s.w.find_accessible(name="Full path", role="check box", deadline=30)
    s.d.click(*box.center)
    s.choose_again = lambda: s.d.click(*box.center)
    check_full_path(s)


def press_copy(s):
    prepare_copy(s)
    click_button(s.d, s.w, "copy")
    check_copy(s)


def press_refresh(s):
    prepare_refresh(s)
    click_button(s.d, s.w, "refresh")
    check_refresh(s)


def press_stop(s):
    click_button(s.d, s.w, "stop")
    check_stop(s)


# The main window's buttons, by the help text (or title) of the interface
# file, or by the control index of the buttons that show neither.
BUTTON_PRESS = {
    "Sites": press_sites,
    "Refresh": press_refresh,
    "Stop": press_stop,
    "Copy": press_copy,
    "Transfer type": press_type,
    "Full path": press_full_path,
    32: lambda s: press_up_home(s, "local up"),
    33: lambda s: press_up_home(s, "remote up"),
    34: lambda s: press_up_home(s, "local home"),
    35: lambda s: press_up_home(s, "remote home"),
    # The drive button shows only for a server of drives; Change Drive... is its item.
    "C:": None,
}


def sweep_buttons(s, buttons):
    for b in buttons:
        key = b.get("toolTip") or b.get("title") or b.get("controlID", {}).get("index")
        harness.check(key in BUTTON_PRESS, "the button %r of the main window has a row in the button table" % key)
        press = BUTTON_PRESS[key]
        if press is None:
            continue
        s.item = str(key)
        harness.log("sweep (%s): button %s" % (s.state(), key))
        try:
            s.before_root, s.before_home = snapshot(s.root), snapshot(s.home)
            press(s)
            s.count()
            s.alive("the button %s" % key)
            s.focus(s.pane)
        except harness.JourneyFailure as e:
            s.fault("button %s: %s" % (key, e))
            recover(s)


def path_controls(s, pane, roles):
    """The controls of that role just above a pane (its path pop-up, its path text)."""
    remote, local = trees(s.w)
    tree = remote if pane == "remote" else local
    return sorted([a for a in s.w.accessibles() if a.role in roles and a.rect.w > 0
                   and tree.rect.y - 60 < a.rect.y < tree.rect.y
                   and tree.rect.x - 4 <= a.rect.x < tree.rect.x + tree.rect.w], key=lambda a: a.rect.y)


def sweep_paths(s):
    """Each pane's path pop-up leads to the folder above; each path text's
    context menu copies that side's folder address."""
    d = s.d
    for pane in ("remote", "local"):
        s.pane = pane
        s.item = "%s path pop-up" % pane
        harness.log("sweep (%s): the %s path pop-up" % (s.state(), pane))
        try:
            click_row(d, s.w, pane, "box", double=True)
            wait_row(s.w, "inner.txt", pane)
            s.ready()
            popup = harness.wait_until(lambda: path_controls(s, pane, ("combo box",)), 30,
                                       "the %s path pop-up" % pane)[0]
            before = d.popups()
            d.click(*popup.center)
            opened = harness.wait_until(lambda: d.popups() - before, 30, "the %s path pop-up's menu" % pane)
            # Its first item is the folder shown, the next the one above
            # (the first Down enters the menu at its first item).
            d.key("Down", "Down", "Return")
            harness.wait_until(lambda: not (d.popups() & opened), 30, "the path pop-up to close")
            wait_row(s.w, "box", pane)
            wait_no_row(s.w, "inner.txt", pane)
            s.ready()
            s.count()
            s.alive("the %s path pop-up" % pane)
        except harness.JourneyFailure as e:
            s.fault("the %s path pop-up: %s" % (pane, e))
            recover(s)
    box = s.w.find_accessible(name="Full path", role="check box", deadline=30)
    d.click(*box.center)
    harness.wait_until(lambda: "checked" in s.w.find_accessible(name="Full path", role="check box").states, 30,
                       "the path texts to show")
    for pane in ("remote", "local"):
        s.pane = pane
        s.item = "%s path text" % pane
        harness.log("sweep (%s): the %s path text's context menu" % (s.state(), pane))
        try:
            want = "ftp://" if pane == "remote" else "file://localhost" + s.home
            label = harness.wait_until(
                lambda: [a for a in path_controls(s, pane, ("label", "text", "static"))
                         if (a.name or a.text or "").strip()], 30, "the %s path text" % pane)[-1]
            subprocess.run(["xclip", "-selection", "clipboard"], input=b"before", env=d.env, timeout=30)
            before = d.popups()
            d.click(*label.center, button=3)
            opened = harness.wait_until(lambda: d.popups() - before, 30, "the %s path text's menu" % pane)
            d.key("Down", "Return")
            harness.wait_until(lambda: not (d.popups() & opened), 30, "the path text's menu to close")
            got = harness.wait_until(lambda: clipboard(d) if clipboard(d) != "before" else None, 30,
                                     "the %s folder's address on the clipboard" % pane)
            harness.check(got.startswith(want) and "\n" not in got,
                          "the %s path text copies its folder (%r)" % (pane, got))
            s.count()
            s.alive("the %s path text's menu" % pane)
        except harness.JourneyFailure as e:
            s.fault("the %s path text's context menu: %s" % (pane, e))
            recover(s)
    d.click(*box.center)
    harness.wait_until(lambda: "checked" not in s.w.find_accessible(name="Full path", role="check box").states,
                       30, "the path texts to hide")
    s.pane = "remote"
    s.focus("remote")


def journey_under(wm, part=None):
    """The sweep under a window manager: of the states not connected
    (part "disconnected"), of the connected ones ("connected"), or of all."""
    def journey(j):
        with j.desktop(window_manager=wm, x_in_process=True) as d:
            run_sweep(j, d, part)
    return journey


def make_sides(root, home):
    for base, side in ((root, "server"), (home, "here")):
        for rel in ("notes.txt", "box/inner.txt", "a.txt"):
            harness.write_file(os.path.join(base, rel), ("%s %s\n" % (rel, side)).encode())
    harness.write_file(os.path.join(root, "down.txt"), b"comes down\n" * 100)
    harness.write_file(os.path.join(home, "up.txt"), b"goes up\n" * 100)


RECORDER = """#!/bin/sh
printf '%%s\\n' "$*" >> %s
"""


def run_sweep(j, d, part=None):
    root = os.path.join(d.work, "server")
    make_sides(root, d.home)
    # Opening an item and editing one start a program that notes its argument.
    recorder = os.path.join(d.work, "recorder.sh")
    harness.write_file(recorder, RECORDER % os.path.join(d.work, "started.log"))
    os.chmod(recorder, 0o755)
    os.makedirs(d.config_home, exist_ok=True)
    with open(os.path.join(d.config_home, "org.brimfile.Brimfile.plist"), "wb") as f:
        plistlib.dump({"EditorCommand": [recorder, "%f"], "Opener": recorder}, f)
    for kind, (name, _) in BOOKMARKS.items():
        shutil.copyfile(j.fixture("brimfile", "bookmarks", name), os.path.join(d.config_home, name))
    server = d.vsftpd(root)
    menus = interface_menus(j.source)
    app = d.start(j.binary)
    w = steps.main_window(d, app)
    s = Sweep(j, d, app, w, root)
    s.menus = menus
    click_button(d, w, "local home")
    wait_row(w, "box", "local")

    def choose(title, name, how):
        if how == "key":
            keys = shortcut_keys(name)
            s.w.activate()
            d.key(keys)
        else:
            items = bar_menu(d, w, title)
            opened = set(OPENED)
            it = [a for n, _, a in items if bare(n) == bare(name)]
            harness.check(it, "the item %r in the menu %r" % (name, title))
            d.click(*it[0].center)
            # The window manager's own pop-ups come and go: the menu's close.
            harness.wait_until(lambda: not (opened & d.popups()), 30, "the menu to close after %r" % name)

    def sweep_state(first, skip_last=True):
        """Every item of the bar in this state: its enabled state, then the
        item (an item that does not act on the focused pane only in the
        first pane's pass)."""
        seen = []
        # The Window menu's items that its interface file does not hold name the windows.
        window_items = set()
        for title, listed in menus["bar"]:
            before = d.popups()
            items = bar_menu(d, w, title)
            close_menus(d, before)
            for name, enabled, _ in items:
                seen.append((title, name, enabled))
                if title == "Window" and bare(name) not in {i["title"] for i in listed if i}:
                    window_items.add((title, bare(name)))
        for title, name, enabled in seen:
            item = bare(name)
            rule = ENABLED.get(item)
            if rule is not None:
                want = rule(s.connected, s.pane)
                if want is not None and want != enabled:
                    s.fault("%s > %s is %s" % (title, item, "enabled" if enabled else "disabled"))
            elif item not in CHECKS and (title, item) not in window_items:
                s.unknown.append(item)
            if not enabled or (skip_last and item in LAST) or (not first and item not in PANE_ITEMS):
                continue
            how = "key" if (s.pane == "local" and shortcut_keys(name)) else "menu"
            harness.log("sweep (%s): %s > %s by %s" % (s.state(), title, item, how))
            s.choose_again = lambda t=title, n=name, h=how: choose(t, n, h)
            check = CHECKS.get(item)
            if not s.connected and s.pane == "remote" and item in PANE_WORK:
                check = check_told_or_nothing
            s.item = item
            s.before_root, s.before_home = snapshot(root), snapshot(d.home)
            if (title, item) in window_items:
                check = check_window_item
            try:
                # Setting up and choosing are tried twice: on a loaded machine
                # a window manager can lose an activation, as a user would see
                # and try again. What the item does then is checked once.
                for attempt in (1, 2):
                    try:
                        if item in PREPARE and (s.connected or s.pane == "local"):
                            PREPARE[item](s)
                        choose(title, name, how)
                        break
                    except harness.JourneyFailure as e:
                        if attempt == 2:
                            raise
                        harness.log("choosing %s > %s failed (%s): once more" % (title, item, e))
                        recover(s)
                s.count()
                if check:
                    check(s)
                s.alive("%s > %s" % (title, item))
                s.focus(s.pane)
            except harness.JourneyFailure as e:
                s.fault("%s > %s: %s" % (title, item, e))
                recover(s)
        s.navigates("the sweep of %s" % s.state())

    s.refresh = lambda: (w.activate(), d.key("ctrl+r"), s.ready())

    if part != "connected":
        # Disconnected: the local pane, then the empty remote pane.
        s.focus("local")
        sweep_state(True)
        sweep_context(s, menus[129])
        s.focus("remote")
        sweep_state(False)
    if part == "disconnected":
        finish(s)
        return

    connect_from_site_list(s, server)
    s.connected = True
    wait_row(w, "box", "remote")
    for pane in ("remote", "local"):
        s.focus(pane)
        sweep_state(pane == "remote")
        sweep_context(s, menus[129])
    s.focus("remote")
    sweep_buttons(s, menus["buttons"])
    sweep_paths(s)

    # The items that end things: Disconnect, then Close Window (the last window quits).
    s.focus("remote")
    choose("File", "Disconnect\tCtrl+D", "menu")
    s.count()
    check_disconnect(s)
    s.alive("File > Disconnect")
    finish(s)


def finish(s):
    """Quit (by its key), and the record of the sweep."""
    harness.log("swept per state: %r" % s.swept)
    if s.unknown:
        harness.log("items without a check of their own (generic checks only): %r" % sorted(set(s.unknown)))
    s.w.activate()
    s.d.key("ctrl+q")
    s.app.expect_exit_ok(30)
    kept = stored_sites(s).get(SITE) or {}
    for key, want in s.stored.items():
        # The server names its folders from its own root: its "box" at the end.
        got = kept.get(key, "").rstrip("/")
        harness.check(got == want or (key == "Remote" and got.endswith(want)),
                      "the stored site keeps %s %r (it keeps %r)" % (key, want, kept.get(key)))
    harness.check(not s.faults, "the sweep found %d faults:\n  %s" % (len(s.faults), "\n  ".join(s.faults)))


def recover(s):
    """After a failed item: close what it left open, so the sweep goes on."""
    d = s.d
    active = d.active_window()
    harness.log("recovering: active window %r (%r), windows %r" % (active and active.title(),
                                                                   active and steps.texts_of(active)[:6],
                                                                   d.windows()))
    for _ in range(3):
        left = [x for x in d.find_windows(r".", pid=s.app.pid) if x.id != s.w.id]
        if not left:
            break
        for x in left:
            x.activate()
            d.key("Escape")
            harness.pause(0.3)
            if x.exists():
                x.close()
    harness.check(s.app.running(), "the program still runs")
    s.w.activate()
    # Both panes back in their folders.
    click_button(d, s.w, "local home")
    if s.connected:
        click_button(d, s.w, "remote home")
    s.focus(s.pane)


if __name__ == "__main__":
    # The states not connected under openbox; brimfile_sweep_icewm.py
    # sweeps the connected ones under icewm.
    harness.run(journey_under("openbox", "disconnected"))
