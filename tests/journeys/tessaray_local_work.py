#!/usr/bin/env python3
"""Local work in the column view, checked on disk: a new folder, a move by
dragging a file from the column view to another viewer, Move to Trash (into
the freedesktop Trash) and a rename in place."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import tysteps as steps  # noqa: E402


def journey(j):
    with j.desktop() as d:
        tree = os.path.join(d.home, "tree")
        dest = os.path.join(d.home, "dest")
        for name in ("alpha.txt", "move-me.txt", "copy-me.txt", "trash-me.txt"):
            harness.write_file(os.path.join(tree, name), "the file %s\n" % name)
        os.makedirs(dest)

        app, viewer, other = steps.two_viewers(d, j.binary, tree, dest)
        viewer.activate()

        def item(name, window=viewer):
            return window.find(name=name, role="list item", deadline=20)

        def on_disk(path, what):
            harness.wait_until(lambda: os.path.exists(path), 20, what)

        def gone(path, what):
            harness.wait_until(lambda: not os.path.exists(path), 20, what)

        def dest_column():
            # The empty column right of the selected "dest" in the other viewer.
            r = item("dest", other)
            return (r.x + r.w + 40, r.y + 60)

        # A new folder, in the folder shown.
        viewer.click_control(name="alpha.txt", role="list item")
        before = set(os.listdir(tree))
        d.key("ctrl+shift+n")
        made = harness.wait_until(lambda: [n for n in set(os.listdir(tree)) - before
                                           if os.path.isdir(os.path.join(tree, n))], 20, "a new folder on disk")
        harness.log("new folder: %r" % made)

        # Move by dragging a file's icon from the column view to another viewer.
        m = item("move-me.txt")
        d.drag((m.x + m.h // 2, m.y + m.h // 2), dest_column())
        on_disk(os.path.join(dest, "move-me.txt"), "move-me.txt moved into dest")
        gone(os.path.join(tree, "move-me.txt"), "move-me.txt to leave tree")
        harness.check(open(os.path.join(dest, "move-me.txt")).read() == "the file move-me.txt\n",
                      "the moved file keeps its bytes")

        # Move to Trash.
        viewer.activate()
        viewer.click_control(name="trash-me.txt", role="list item")
        d.menu(viewer, "Files", "Move to Trash")
        gone(os.path.join(tree, "trash-me.txt"), "trash-me.txt to leave tree")
        on_disk(os.path.join(d.data_home, "Trash", "files", "trash-me.txt"), "trash-me.txt in the Trash")

        # Rename in place: a click on the selected file's name edits it.
        r = item("alpha.txt")
        d.click(r.x + r.h + 12, r.y + r.h // 2)
        # Two clicks apart, not a double click.
        harness.pause(1.0)
        d.click(r.x + r.h + 12, r.y + r.h // 2)
        harness.wait_until(lambda: [a for a in viewer.find_all(role="text", text="alpha.txt")
                                    if "editable" in a.states and "focused" in a.states], 20,
                           "the name's editor to open on alpha.txt")
        d.key("ctrl+a")
        d.type("renamed.txt")
        d.key("Return")
        on_disk(os.path.join(tree, "renamed.txt"), "alpha.txt renamed on disk")
        gone(os.path.join(tree, "alpha.txt"), "the old name to go")

        viewer.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
