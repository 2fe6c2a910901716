#!/usr/bin/env python3
"""Names that are not UTF-8 (Latin-1 bytes), edited in place in the column
view and in the list view: Return on a name left as shown renames nothing,
and an edited name keeps the bytes of the parts the user did not touch;
no name ever holds the shown text of a byte ("\\xE9")."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

CAFE = b"caf\xe9.txt"
DEJA = b"d\xe9j\xe0-old"
OTHER = b"zz-other.txt"


def shown(name):
    """The name as the windows show it: each stray byte as \\xHH."""
    return "".join(chr(c) if c < 0x80 else "\\x%02X" % c for c in name)


def journey(j):
    with j.desktop() as d:
        tree = os.path.join(d.home, "tree")
        os.makedirs(tree)
        tree_b = os.fsencode(tree)
        for name in (CAFE, DEJA, OTHER):
            with open(os.path.join(tree_b, name), "wb") as f:
                f.write(b"the file " + name + b"\n")

        def names():
            return sorted(os.listdir(tree_b))

        app = d.start(j.binary, [tree])
        viewer = d.wait_window("^tree$", deadline=30, pid=app.pid)
        viewer.move(0, 30)
        viewer.activate()

        def edit(name, role, keys=(), text=None):
            """Opens the name's editor by a click on the chosen item's name,
            as a user renames, then changes it and presses Return."""
            # Another file first, then the name: selected, then, a moment
            # later (not a double click), edited.
            viewer.click_control(name=shown(OTHER), role=role, deadline=20)
            harness.pause(1.0)
            item = viewer.find(name=shown(name), role=role, deadline=20)
            d.click(item.x + item.h + 12, item.y + item.h // 2)
            # Both views edit on the second click.
            harness.wait_until(lambda: [a for a in viewer.find_all(name=shown(name), role=role)
                                        if "selected" in a.states], 20, "%s to be selected" % shown(name))
            harness.pause(1.0)
            d.click(item.x + item.h + 12, item.y + item.h // 2)
            harness.wait_until(lambda: [a for a in viewer.find_all(role="text", text=shown(name))
                                        if "editable" in a.states and "focused" in a.states], 20,
                               "the name's editor to open on %s" % shown(name))
            for key in keys:
                d.key(key)
            if text:
                d.type(text)
            d.key("Return")

        def no_escape_text():
            harness.check(not [n for n in names() if b"\\x" in n], "no name with the shown text of a byte: %r" % names())

        # Column view: unedited, then the end of the other name retyped.
        edit(CAFE, "list item")
        edit(DEJA, "list item", keys=["End", "BackSpace", "BackSpace", "BackSpace"], text="new")
        harness.wait_until(lambda: b"d\xe9j\xe0-new" in names(), 20, "the edited name on disk, its bytes kept")
        harness.check(names() == [CAFE, b"d\xe9j\xe0-new", OTHER], "only the edited name changed: %r" % names())
        no_escape_text()

        # List view: the same.
        d.menu(viewer, "View", "As List")
        viewer.find(name=re.compile("Name"), role=re.compile("column header"), deadline=20)
        edit(CAFE, "table cell")
        edit(b"d\xe9j\xe0-new", "table cell", keys=["Home", "Delete"], text="D")
        harness.wait_until(lambda: b"D\xe9j\xe0-new" in names(), 20, "the name edited in the list on disk")
        harness.check(names() == [b"D\xe9j\xe0-new", CAFE, OTHER], "only the edited name changed: %r" % names())
        no_escape_text()

        viewer.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
