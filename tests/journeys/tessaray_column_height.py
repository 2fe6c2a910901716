#!/usr/bin/env python3
"""The columns of the column view follow the window: made taller and
smaller with the window manager's resize, then maximized by a double click
on the title bar, the columns' scroll bars (read from the accessibility
tree) grow and shrink with the window."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


def journey(j):
    with j.desktop() as d:
        tree = os.path.join(d.home, "tree")
        for i in range(120):
            harness.write_file(os.path.join(tree, "file-%03d.txt" % i), "x\n")

        app = d.start(j.binary, [tree])
        viewer = d.wait_window("^tree$", deadline=30, pid=app.pid)
        viewer.move(0, 30)
        viewer.activate()
        viewer.find(name="file-000.txt", role="list item", deadline=20)

        def column_height():
            # The tallest vertical scroll bar of a column.
            bars = [a.rect for a in viewer.find_all(role="scroll bar") if a.rect.h > a.rect.w]
            return max(r.h for r in bars) if bars else 0

        def follows(window_height, what):
            """Waits until the columns are as much taller than at the start
            as the window is (within a few points)."""
            def grown():
                return abs((column_height() - start_column) - (window_height - start_window)) <= 8
            harness.wait_until(grown, 20, what)

        start_window = viewer.geometry().h
        start_column = harness.wait_until(column_height, 20, "the column's scroll bar")
        harness.log("window %d high, column %d" % (start_window, start_column))

        # Taller by the window manager's resize.
        g = viewer.geometry()
        d._x("xdotool", "windowsize", str(viewer.id), str(g.w), str(g.h + 300))
        harness.wait_until(lambda: viewer.geometry().h >= g.h + 250, 10, "the window to grow")
        follows(viewer.geometry().h, "the columns to grow with the window")

        # Smaller than at the start.
        g = viewer.geometry()
        d._x("xdotool", "windowsize", str(viewer.id), str(g.w), str(start_window - 80))
        harness.wait_until(lambda: viewer.geometry().h <= start_window - 60, 10, "the window to shrink")
        follows(viewer.geometry().h, "the columns to shrink with the window")

        # Maximized: a double click on the title bar.
        g = viewer.geometry()
        d.click(g.x + g.w // 2, g.y - max(4, g.frame[2] // 2), double=True)
        harness.wait_until(lambda: viewer.geometry().h > g.h + 300, 10, "the window to be maximized")
        follows(viewer.geometry().h, "the columns to fill the maximized window")

        viewer.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
