"""Steps shared by Brimfile's journeys: its main window, its two panes (the
remote pane on the left, the local pane on the right, as the program starts),
quick connect, and the places of the controls that show no name.

Everything is read from the accessibility tree or from the window's place on
the screen; input goes through the harness (XTEST)."""

import re
import time

import harness

TITLE = r"^Brimfile"
# The main window's content as the interface file lays it out (760 x 480,
# origin at the lower left), for controls the accessibility tree names not.
CONTENT_HEIGHT = 480
BUTTONS = {            # picture buttons: frame (x, y, w, h)
    "sites": (10, 440, 32, 32),
    "refresh": (50, 440, 32, 32),
    "stop": (90, 440, 32, 32),
    "copy": (130, 440, 32, 32),
    "type": (170, 440, 32, 32),
}
# The buttons beside each pane's path pop-up: their middle, from the pane's
# top-left corner (they follow the pane when the window changes its size).
PANE_BUTTONS = {
    "remote up": ("remote", 206, -18),
    "remote home": ("remote", 234, -18),
    "local up": ("local", 246, -18),
    "local home": ("local", 274, -18),
}


def main_window(d, app, deadline=30, title=TITLE):
    """The program's main window, once it shows."""
    return d.wait_window(title, deadline=deadline, pid=app.pid)


def trees(w):
    """The two lists: (remote, local), by their place (the remote one on the left)."""
    found = harness.wait_until(lambda: [a for a in w.accessibles() if a.role == "tree"][:2], 30, "the two panes")
    harness.check(len(found) == 2, "two panes in %r" % w.title())
    found.sort(key=lambda a: a.rect.x)
    return found[0], found[1]


def _inside(rect, outer):
    return outer.x <= rect.x < outer.x + outer.w and outer.y <= rect.y < outer.y + outer.h


def rows(w, pane):
    """The names in a pane ("remote" or "local"), top to bottom."""
    shown = w.accessibles()
    tree_list = sorted([a for a in shown if a.role == "tree"], key=lambda a: a.rect.x)
    if len(tree_list) < 2:
        return []
    tree = tree_list[0] if pane == "remote" else tree_list[1]
    headers = [a for a in shown if a.role == "table column header" and _inside(a.rect, tree.rect)]
    name_header = min(headers, key=lambda a: a.rect.x) if headers else None
    cells = [a for a in shown if a.role == "table cell" and _inside(a.rect, tree.rect) and a.rect.w > 0
             and (name_header is None or abs(a.rect.x - name_header.rect.x) <= 2)]
    cells.sort(key=lambda a: a.rect.y)
    return [c.name for c in cells]


def cell(w, pane, name, deadline=40, column=0):
    """The accessible of a row's cell (column 0 the name) in a pane."""
    def find():
        shown = w.accessibles()
        tree_list = sorted([a for a in shown if a.role == "tree"], key=lambda a: a.rect.x)
        if len(tree_list) < 2:
            return None
        tree = tree_list[0] if pane == "remote" else tree_list[1]
        names = [a for a in shown if a.role == "table cell" and a.name == name and _inside(a.rect, tree.rect)]
        if not names:
            return None
        row = names[0]
        if column == 0:
            return row
        same_row = sorted([a for a in shown if a.role == "table cell" and a.rect.y == row.rect.y
                           and _inside(a.rect, tree.rect)], key=lambda a: a.rect.x)
        return same_row[column] if column < len(same_row) else None
    return harness.wait_until(find, deadline, "the row %r in the %s pane of %r" % (name, pane, w.title()),
                              interval=0.25)


def wait_row(w, name, pane="local", deadline=40):
    return cell(w, pane, name, deadline)


def wait_no_row(w, name, pane, deadline=40):
    harness.wait_until(lambda: name not in rows(w, pane), deadline,
                       "the row %r to leave the %s pane" % (name, pane), interval=0.25)


def click_row(d, w, pane, name, double=False, button=1, hold=None):
    """Clicks a row of a pane; with hold="ctrl" the row joins the selection."""
    c = cell(w, pane, name)
    d.click(c.rect.x + min(20, c.rect.w // 2), c.rect.y + c.rect.h // 2, button=button, double=double, hold=hold)
    harness.pause(0.2)
    return c


def content_origin(d, w):
    """The screen point of the content's top-left corner (below the menu bar)."""
    x, y, _, _ = client_rect(d, w)
    bars = [a for a in w.accessibles() if a.role == "menu bar"]
    bar_height = bars[0].rect.h if bars else 0
    return x, y + bar_height


def click_button(d, w, which):
    """Clicks a picture button of the main window by its place."""
    if which in PANE_BUTTONS:
        pane, dx, dy = PANE_BUTTONS[which]
        remote, local = trees(w)
        tree = remote if pane == "remote" else local
        d.click(tree.rect.x + dx, tree.rect.y + dy)
    else:
        x0, y0 = content_origin(d, w)
        x, y, width, height = BUTTONS[which]
        d.click(x0 + x + width // 2, y0 + CONTENT_HEIGHT - y - height // 2)
    harness.pause(0.2)


def texts_of(window):
    return [t for t in window.texts() if t]


def fields(window):
    """The text fields of a window, top to bottom (one for each place: a
    field and the editor inside it count once)."""
    found = [a for a in window.accessibles() if a.role in ("text", "password text", "entry") and a.rect.w > 0]
    out = []
    for a in sorted(found, key=lambda a: (a.rect.y, a.rect.x)):
        if not any(abs(a.rect.y - b.rect.y) < 4 and abs(a.rect.x - b.rect.x) < 4 for b in out):
            out.append(a)
    return out


def shown_text(d, field):
    """The text the field shows now (found again by its role and place), or
    None when no program shows it."""
    for app in d.apps:
        if not app.running():
            continue
        for a in d.atspi.collect(app.pid):
            if a.role == field.role and a.rect.w > 0 and abs(a.rect.x - field.rect.x) < 4 \
                    and abs(a.rect.y - field.rect.y) < 4:
                return a.text
    return None


def type_into(d, field, text):
    """Types text into the field in place of what it held. A field that does
    not show it then is typed into again, as a user who looks would: a click
    made while the program was busy can reach it after the keys. (A password
    field shows no text to compare.)"""
    for attempt in range(3):
        d.click(field.rect.x + 10, field.rect.y + field.rect.h // 2)
        harness.pause(0.1)
        d.key("ctrl+a")
        d.type(text)
        if field.role == "password text":
            return
        try:
            harness.wait_until(lambda: shown_text(d, field) == text, 10, "the field to show %r" % text)
            return
        except harness.JourneyFailure:
            if attempt == 2:
                raise
            harness.log("the field shows %r, not %r: typing again" % (shown_text(d, field), text))


def quick_connect(d, w, server, user=None, password=None, remember=None, listed=True, passive=None):
    """Connects the main window through the quick-connect dialog
    (Ctrl+Shift+K); `remember` sets the box that keeps the password and
    `passive` the box "Passive mode" (None leaves a box as it is). With `listed`, waits until the remote pane lists
    the server's folder."""
    w.activate()
    d.key("ctrl+shift+k")
    q = d.wait_window(r"^Quick Connect$", deadline=40)
    boxes = harness.wait_until(lambda: fields(q)[:3] if len(fields(q)) >= 3 else None, 30,
                               "the quick-connect fields")
    type_into(d, boxes[0], "%s:%d" % (server.host, server.port))
    type_into(d, boxes[1], user if user is not None else server.user)
    type_into(d, boxes[2], password if password is not None else server.password)
    if remember is not None:
        def box():
            return q.find_accessible(name="Remember the password", role="check box")
        if ("checked" in box().states) != remember:
            d.click(*box().center)
        harness.wait_until(lambda: ("checked" in box().states) == remember, 10,
                           "the remember box to be %s" % ("on" if remember else "off"))
    if passive is not None:
        def passive_box():
            return q.find_accessible(name="Passive mode", role="check box")
        if ("checked" in passive_box().states) != passive:
            d.click(*passive_box().center)
        harness.wait_until(lambda: ("checked" in passive_box().states) == passive, 10,
                           "the passive box to be %s" % ("on" if passive else "off"))
    d.click(*dialog_point(d, q, QUICK_CONNECT))
    d.wait_no_window(r"^Quick Connect$", deadline=40)
    if listed:
        # Connected and listed: the remote pane has its rows.
        harness.wait_until(lambda: rows(w, "remote"), 30, "the remote listing", interval=0.25)


def status_texts(w):
    return texts_of(w)


def wait_ready(w, deadline=30):
    """Waits until the window's command has ended: the status line says "Ready."."""
    harness.wait_until(lambda: "Ready." in texts_of(w), deadline, "the window to be ready", interval=0.25)


def wait_text(window, pattern, deadline=40):
    rx = re.compile(pattern)
    return harness.wait_until(lambda: [t for t in texts_of(window) if rx.search(t)], deadline,
                              "a text /%s/ in %r" % (pattern, window.title()), interval=0.25)[0]


def now():
    return time.monotonic()


def client_rect(d, w):
    """(x, y, w, h) of the window's client area on the screen, as the X server has it."""
    out = d._x("xwininfo", "-id", str(w.id))

    def field(label):
        m = re.search(r"%s:\s*(-?\d+)" % label, out)
        harness.check(m, "xwininfo gave no %s" % label)
        return int(m.group(1))

    return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"))


def dialog_point(d, win, frame):
    """The screen point of the middle of a control of a dialog, by the frame
    its interface file gives it (x, y, w, h from the content's lower left)."""
    x0, y0 = content_origin(d, win)
    cx, cy, cw, ch = client_rect(d, win)
    bars = [a for a in win.accessibles() if a.role == "menu bar"]
    height = ch - (bars[0].rect.h if bars else 0)
    x, y, w, h = frame
    return x0 + x + w // 2, y0 + height - y - h // 2


QUESTION = r"^Brimfile$"            # the title of questions and of the copy-as dialog
QUESTION_YES = (498, 20, 110, 24)   # the default button of a question (OK, Yes)
QUESTION_CANCEL = (10, 20, 110, 24)
QUESTION_NO = (376, 20, 110, 24)   # "No" (or "Skip" when a file exists)
COPY_AS_OK = (320, 16, 80, 24)
COPY_AS_CANCEL = (230, 16, 80, 24)
QUICK_CONNECT = (290, 18, 90, 24)


def answer(d, which, title=QUESTION, deadline=40):
    """Answers the question (or the copy-as dialog) shown by clicking a button of it."""
    q = d.wait_window(title, deadline=deadline)
    q.activate()
    d.click(*dialog_point(d, q, which))
    wait_gone(q, deadline)


def server_file(server, name):
    import os
    return os.path.join(server.root, name)


def header(w, pane, title):
    """The accessible of the title of a column of a pane."""
    def find():
        shown = w.accessibles()
        tree_list = sorted([a for a in shown if a.role == "tree"], key=lambda a: a.rect.x)
        if len(tree_list) < 2:
            return None
        tree = tree_list[0] if pane == "remote" else tree_list[1]
        found = [a for a in shown if a.role == "table column header" and a.name == title and _inside(a.rect, tree.rect)]
        return found[0] if found else None
    return harness.wait_until(find, 30, "the column title %r of the %s pane" % (title, pane), interval=0.25)


def click_header(d, w, pane, title):
    """Clicks the title of a column of a pane."""
    h = header(w, pane, title)
    d.click(h.rect.x + h.rect.w // 2, h.rect.y + h.rect.h // 2)
    harness.pause(0.3)


def header_arrow(d, w, pane, title):
    """The sort arrow a column title shows, read from the screen: "down",
    "up", or None without one. The arrow is drawn at the title's right end
    (the text at its left): its widest row is at the top when it points
    down, at the bottom when it points up."""
    r = header(w, pane, title).rect
    # The right end, without the separator at the edge and the line below.
    left = max(r.w // 2, r.w - 28)
    area = harness.Rect(r.x + left, r.y, r.w - left - 3, r.h - 1)
    pixels = d.grab(area)
    widths = []
    for y in range(area.h):
        row = pixels[y * area.w * 3:(y + 1) * area.w * 3]
        widths.append(sum(1 for x in range(area.w) if sum(row[3 * x:3 * x + 3]) < 3 * 180))
    marked = [n for n in widths if n]
    if len(marked) < 2 or marked[0] == marked[-1]:
        return None
    return "down" if marked[0] > marked[-1] else "up"


def wait_header_arrows(d, w, pane, expected, deadline=30):
    """Waits until the column titles show the sort arrows given as
    {title: "down" | "up" | None}."""
    seen = {}

    def matches():
        seen.update({title: header_arrow(d, w, pane, title) for title in expected})
        return seen == expected
    try:
        harness.wait_until(matches, deadline, "the sort arrows %r in the %s pane" % (expected, pane), interval=0.25)
    except harness.JourneyFailure as e:
        raise harness.JourneyFailure("%s (they show %r)" % (e, seen))


def set_preferences(d, **values):
    """Stores preferences of the group "Prefs" before the program starts, as
    the preferences window would have (XDG_CONFIG_HOME/org.brimfile.Brimfile.plist)."""
    import os
    import plistlib
    path = os.path.join(d.config_home, "org.brimfile.Brimfile.plist")
    data = {}
    if os.path.exists(path):
        with open(path, "rb") as f:
            data = plistlib.load(f)
    prefs = dict(data.get("Prefs", {}))
    prefs.update(values)
    data["Prefs"] = prefs
    with open(path, "wb") as f:
        plistlib.dump(data, f)


def confirm(d, deadline=40):
    """Confirms a transfer: the copy-as dialog of one item (it has a name
    field) with OK, the question of several items with its default button."""
    q = d.wait_window(QUESTION, deadline=deadline)
    q.activate()
    # The copy-as dialog is the taller one (200 against 144 for a question).
    is_copy_as = client_rect(d, q)[3] > 190
    d.click(*dialog_point(d, q, COPY_AS_OK if is_copy_as else QUESTION_YES))
    wait_gone(q, deadline)


def wait_gone(window, deadline=40):
    """Waits until that window (not another of its title) has gone."""
    harness.wait_until(lambda: not window.exists(), deadline, "the window %r to close" % window.title(), interval=0.2)


def overlapping(window):
    """Pairs of controls of the window whose rectangles overlap without one
    holding the other (a label under a field, a text over a check box)."""
    shown = [a for a in window.accessibles() if a.rect.w > 0 and a.rect.h > 0]
    if not shown:
        return []
    top = shown[0].rect   # the window itself
    skip_roles = {"menu bar", "menu item", "popup menu", "separator", "table cell", "table column header"}
    trees_shown = [a.rect for a in shown if a.role == "tree"]

    def in_tree(r):
        return any(t.x <= r.x and r.x + r.w <= t.x + t.w and t.y <= r.y and r.y + r.h <= t.y + t.h for t in trees_shown)

    controls = [a for a in shown[1:] if a.role not in skip_roles and a.rect != top and not (a.role != "tree" and in_tree(a.rect))]
    # The content view: the control that holds every other.
    def holds(a, b):
        return a.x <= b.x and b.x + b.w <= a.x + a.w and a.y <= b.y and b.y + b.h <= a.y + a.h

    pairs = []
    for i, a in enumerate(controls):
        for b in controls[i + 1:]:
            ra, rb = a.rect, b.rect
            meet = ra.x < rb.x + rb.w and rb.x < ra.x + ra.w and ra.y < rb.y + rb.h and rb.y < ra.y + ra.h
            if meet and not holds(ra, rb) and not holds(rb, ra):
                pairs.append((a, b))
    return pairs


def slow_link_session(d, binary, root, rate, delay=200):
    """A vsftpd serving the folder root behind a slow link of `rate` bytes a
    second and `delay` ms (harness's throttled), and the program connected
    to it through that link in passive mode (the link passes passive data
    only), its local pane at the home folder; answers (server, app, main
    window)."""
    server = d.vsftpd(root)
    link = d.throttled(server, rate=rate, delay=delay)
    app = d.start(binary)
    w = main_window(d, app)
    quick_connect(d, w, link, passive=True)
    click_button(d, w, "local home")
    return server, app, w
