#!/usr/bin/env python3
"""Clicks on names in the list view: a double click on a folder's name opens
the folder and renames nothing; a slow second click on the selected file's
name opens its name for editing; Return on the selected file does too."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


def journey(j):
    with j.desktop() as d:
        tree = os.path.join(d.home, "tree")
        harness.write_file(os.path.join(tree, "alpha.txt"), "first letter\n")
        harness.write_file(os.path.join(tree, "beta dir", "gamma.txt"), "inside\n")
        harness.write_file(os.path.join(tree, "beta dir", "delta.txt"), "inside too\n")

        def names(folder):
            return sorted(os.listdir(folder))

        app = d.start(j.binary, [tree])
        viewer = d.wait_window("^tree$", deadline=30, pid=app.pid)
        viewer.move(0, 30)
        viewer.activate()
        d.menu(viewer, "View", "As List")
        viewer.find(name=re.compile("Name"), role=re.compile("column header"), deadline=20)

        def cell(name):
            return viewer.find(name=name, role="table cell", deadline=20)

        def on_name(name):
            c = cell(name)
            return c.x + 10, c.y + c.h // 2

        def selected(name):
            harness.wait_until(lambda: [a for a in viewer.find_all(name=name, role="table cell")
                                        if "selected" in a.states], 20, "%s to be selected" % name)

        def editor_on(name):
            return [a for a in viewer.find_all(role="text", text=name)
                    if "editable" in a.states and "focused" in a.states]

        # A double click on a folder's name opens the folder; nothing is
        # renamed and no editor opens.
        d.click(*on_name("beta dir"), double=True)
        harness.wait_until(lambda: viewer.find_all(name="gamma.txt", role="table cell")
                           and not viewer.find_all(name="alpha.txt", role="table cell"), 20,
                           "the folder beta dir to be shown (cells: %r)"
                           % [a.name for a in viewer.find_all(role="table cell")])
        harness.check(not editor_on("beta dir"), "no editor opened on the folder's name")
        harness.check(names(tree) == ["alpha.txt", "beta dir"], "nothing renamed: %r" % names(tree))

        # A slow second click on the selected name edits it.
        inner = os.path.join(tree, "beta dir")
        d.click(*on_name("gamma.txt"))
        selected("gamma.txt")
        harness.pause(1.0)   # not a double click
        harness.check(not editor_on("gamma.txt"), "the first click opened no editor")
        d.click(*on_name("gamma.txt"))
        harness.wait_until(lambda: editor_on("gamma.txt"), 20, "the name's editor to open on gamma.txt")
        d.key("ctrl+a")
        d.type("renamed.txt")
        d.key("Return")
        harness.wait_until(lambda: names(inner) == ["delta.txt", "renamed.txt"], 20,
                           "gamma.txt renamed on disk (%r)" % names(inner))

        # Return on the selected file edits its name.
        d.click(*on_name("delta.txt"))
        selected("delta.txt")
        d.key("Return")
        harness.wait_until(lambda: editor_on("delta.txt"), 20, "Return to open the name's editor on delta.txt")
        d.key("ctrl+a")
        d.type("by-return.txt")
        d.key("Return")
        harness.wait_until(lambda: names(inner) == ["by-return.txt", "renamed.txt"], 20,
                           "delta.txt renamed on disk (%r)" % names(inner))

        viewer.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
