#!/usr/bin/env python3
"""Dragging files with the pointer from each of the three views (columns,
list, icons) onto another viewer's folder moves them there, checked on disk.
The icons are found by their names, which the icon view tells assistive
technologies."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import tysteps as steps  # noqa: E402


def journey(j):
    with j.desktop() as d:
        tree = os.path.join(d.home, "tree")
        dest = os.path.join(d.home, "dest")
        names = ("from-columns.txt", "from-list.txt", "from-icons.txt")
        for name in names:
            harness.write_file(os.path.join(tree, name), "the file %s\n" % name)
        os.makedirs(dest)

        app, viewer, other = steps.two_viewers(d, j.binary, tree, dest)

        def dest_column():
            # The empty column right of the selected "dest" in the other viewer.
            r = other.find(name="dest", role="list item", deadline=20)
            return (r.x + r.w + 40, r.y + 60)

        def drag_into_dest(start, name):
            d.drag(start, dest_column())
            arrived = os.path.join(dest, name)
            harness.wait_until(lambda: os.path.exists(arrived), 20, "%s to arrive in dest" % name)
            harness.wait_until(lambda: not os.path.exists(os.path.join(tree, name)), 20,
                               "%s to leave tree" % name)
            harness.check(open(arrived).read() == "the file %s\n" % name, "%s keeps its bytes" % name)

        # The column view (the default).
        viewer.activate()
        # Pressed on the file's small icon, at the left end of its row.
        r = viewer.find(name="from-columns.txt", role="list item", deadline=20)
        drag_into_dest((r.x + r.h // 2, r.y + r.h // 2), "from-columns.txt")

        # The list view: a drag from the name's row.
        viewer.activate()
        d.menu(viewer, "View", "As List")
        r = viewer.find(name="from-list.txt", role="table cell", deadline=20)
        drag_into_dest((r.x + r.h // 2, r.y + r.h // 2), "from-list.txt")

        # The icon view: a drag from the icon itself.
        viewer.activate()
        d.menu(viewer, "View", "As Icons")
        harness.wait_until(lambda: not viewer.find_all(name="from-icons.txt", role="table cell"), 20,
                           "the list to give way to the icons")
        r = viewer.find(name="from-icons.txt", role="list item", deadline=20)
        drag_into_dest((r.x + r.w // 2, r.y + r.h // 3), "from-icons.txt")

        viewer.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
