#!/usr/bin/env python3
"""The information window (Get Info, Ctrl+I) of a server's file shows its
size and its permissions as the server lists them; a permission changed
there and applied changes the file on the server; the size of a server's
folder is calculated and a mode typed in is given to it and all it holds.
The same on this computer."""
import os
import re
import stat
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402

INFO = r"^Information$"
# A folder of 3000 bytes: two files, one of them in a sub-folder.
FOLDER = {"a.txt": b"a" * 1000, "sub/b.txt": b"b" * 2000}
FOLDER_SIZE = r"^3\.000 B \(3 k\) of data$"
FOLDER_DETAIL = "2 files and 1 folder."


def make_folder(base):
    for rel, data in FOLDER.items():
        harness.write_file(os.path.join(base, rel), data)


def mode_of(path):
    return stat.S_IMODE(os.stat(path).st_mode)


def open_info(d, app, w, pane, name):
    """The information window of a row (clicked, then Ctrl+I)."""
    steps.click_row(d, w, pane, name)
    w.activate()
    d.key("ctrl+i")
    info = d.wait_window(INFO, deadline=40, pid=app.pid)
    info.wait_active()
    steps.wait_text(info, "^%s$" % re.escape(name))
    return info


def permission_boxes(info):
    """The nine permission check boxes: owner, group and others, each read,
    write and execute (the box of the enclosed items lies below them)."""
    boxes = sorted([a for a in info.accessibles() if a.role == "check box" and a.rect.w > 0],
                   key=lambda a: (a.rect.y, a.rect.x))
    harness.check(len(boxes) >= 9, "nine permission boxes in the information window (%d)" % len(boxes))
    return boxes[:9]


def shown_mode(info):
    """The mode the check boxes show, and the octal field's text."""
    mode = 0
    for i, box in enumerate(permission_boxes(info)):
        if "checked" in box.states:
            mode |= 0o400 >> i
    octal = [f.text for f in steps.fields(info) if re.match(r"^[0-7]{1,4}$", f.text or "")]
    return mode, octal[0] if octal else None


def wait_mode(info, mode):
    seen = []

    def shows():
        seen[:] = [shown_mode(info)]
        return seen[0] == (mode, "%03o" % mode)
    try:
        harness.wait_until(shows, 30, "the permissions %03o in the information window" % mode, interval=0.25)
    except harness.JourneyFailure as e:
        raise harness.JourneyFailure("%s (it shows %r)" % (e, seen))


def change_mode(d, info, box, path, expected):
    """Clicks a permission box, applies, and waits for the mode on disk."""
    info.activate()
    b = permission_boxes(info)[box]
    d.click(b.rect.x + b.rect.w // 2, b.rect.y + b.rect.h // 2)
    wait_mode(info, expected)
    info.click_control(name="Apply", role="push button")
    harness.wait_until(lambda: mode_of(path) == expected, 30,
                       "the mode %03o on disk for %s (it is %03o)" % (expected, path, mode_of(path)))


def change_all(d, info, paths, expected):
    """Types a mode into the octal field, checks the box of the enclosed
    items, applies, and waits for the mode on disk of every path."""
    info.activate()
    octal = [f for f in steps.fields(info) if re.match(r"^[0-7]{1,4}$", f.text or "")]
    harness.check(octal, "the octal field in the information window")
    steps.type_into(d, octal[0], "%03o" % expected)
    wait_mode(info, expected)
    boxes = sorted([a for a in info.accessibles() if a.role == "check box" and a.rect.w > 0],
                   key=lambda a: (a.rect.y, a.rect.x))
    harness.check(len(boxes) == 10, "the box of the enclosed items below the permissions (%d boxes)" % len(boxes))
    d.click(boxes[9].rect.x + boxes[9].rect.w // 2, boxes[9].rect.y + boxes[9].rect.h // 2)
    harness.wait_until(lambda: "checked" in sorted([a for a in info.accessibles() if a.role == "check box"],
                                                  key=lambda a: (a.rect.y, a.rect.x))[9].states,
                       30, "the box of the enclosed items to be checked")
    info.click_control(name="Apply", role="push button")
    harness.wait_until(lambda: all(mode_of(p) == expected for p in paths), 30,
                       "the mode %03o on disk for %s (they have %r)"
                       % (expected, paths, ["%03o" % mode_of(p) for p in paths]))


def tree_paths(base):
    return [base, os.path.join(base, "sub")] + [os.path.join(base, rel) for rel in FOLDER]


def calculate(info):
    """Calculates the folder's size; it shows clear of the other controls."""
    info.click_control(name="Calculate", role="push button")
    steps.wait_text(info, FOLDER_SIZE, deadline=60)
    steps.wait_text(info, "^%s$" % re.escape(FOLDER_DETAIL))
    pairs = steps.overlapping(info)
    harness.check(not pairs, "controls of the information window overlap: %s" % "; ".join(
        "%s %r and %s %r" % (a.role, a.name, b.role, b.name) for a, b in pairs[:5]))


def close(info):
    info.close()
    steps.wait_gone(info)


def journey(j):
    with j.desktop() as d:
        root = os.path.join(d.work, "server")
        harness.write_file(os.path.join(root, "data.bin"), os.urandom(1234567))
        os.chmod(os.path.join(root, "data.bin"), 0o640)
        make_folder(os.path.join(root, "tree"))
        harness.write_file(os.path.join(d.home, "local.txt"), b"l" * 5000)
        os.chmod(os.path.join(d.home, "local.txt"), 0o644)
        make_folder(os.path.join(d.home, "ltree"))
        # Its anonymous user may change permissions (SITE CHMOD).
        server = d.proftpd(root)
        app = d.start(j.binary)
        w = steps.main_window(d, app)
        steps.quick_connect(d, w, server)
        steps.click_button(d, w, "local home")
        steps.wait_row(w, "local.txt", "local")

        # A server's file: its size, its permissions as listed, a change.
        info = open_info(d, app, w, "remote", "data.bin")
        steps.wait_text(info, r"^1\.234\.567 B \(1\.2 M\)$")
        wait_mode(info, 0o640)
        change_mode(d, info, 3, os.path.join(root, "data.bin"), 0o600)   # group read off
        steps.wait_ready(w)
        harness.check(not d.find_windows(steps.QUESTION), "no message after the change")
        close(info)

        # A server's folder: its size calculated; a mode for it and all it holds.
        info = open_info(d, app, w, "remote", "tree")
        calculate(info)
        change_all(d, info, tree_paths(os.path.join(root, "tree")), 0o750)
        steps.wait_ready(w)
        harness.check(not d.find_windows(steps.QUESTION), "no message after the change")
        close(info)
        harness.check({"tree", "data.bin"} <= set(steps.rows(w, "remote")),
                      "the remote pane still lists the top folder (it lists %r)" % steps.rows(w, "remote"))

        # A file of this computer: its size, its permissions, a change.
        info = open_info(d, app, w, "local", "local.txt")
        steps.wait_text(info, r"^5\.000 B \(5 k\)$")
        wait_mode(info, 0o644)
        change_mode(d, info, 2, os.path.join(d.home, "local.txt"), 0o744)   # owner execute on
        harness.check(not d.find_windows(steps.QUESTION), "no message after the change")
        close(info)

        # A folder of this computer: its size calculated; a mode for it and all it holds.
        info = open_info(d, app, w, "local", "ltree")
        calculate(info)
        change_all(d, info, tree_paths(os.path.join(d.home, "ltree")), 0o750)
        harness.check(not d.find_windows(steps.QUESTION), "no message after the change")
        close(info)

        w.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
