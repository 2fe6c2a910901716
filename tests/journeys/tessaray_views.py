#!/usr/bin/env python3
"""Views on a real tree: the toolbar's buttons are readable and have tool
tips; a double click on a file opens it in the desktop's application for its
type; Edit > Copy puts the selected file on the clipboard; the list's header
shows in list view only (it hid the first icons); the busy indicator stops
once nothing runs."""
import os
import re
import stat
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


def install_opener(d):
    """A desktop application for plain text that notes what it was asked to open."""
    marker = os.path.join(d.work, "opened.txt")
    script = harness.write_file(os.path.join(d.work, "bin", "note-opened"),
                                "#!/bin/sh\nprintf '%%s\\n' \"$@\" >> '%s'\n" % marker)
    os.chmod(script, os.stat(script).st_mode | stat.S_IXUSR)
    harness.write_file(os.path.join(d.data_home, "applications", "note-opened.desktop"),
                       "[Desktop Entry]\nType=Application\nName=Note Opened\nExec=%s %%f\n"
                       "MimeType=text/plain;\n" % script)
    harness.write_file(os.path.join(d.config_home, "mimeapps.list"),
                       "[Default Applications]\ntext/plain=note-opened.desktop\n")
    return marker


def journey(j):
    with j.desktop() as d:
        tree = os.path.join(d.home, "tree")
        harness.write_file(os.path.join(tree, "alpha.txt"), "first letter\n")
        harness.write_file(os.path.join(tree, "beta dir", "gamma.txt"), "inside\n")
        harness.write_file(os.path.join(tree, "zeta.txt"), "last letter\n")
        marker = install_opener(d)

        app = d.start(j.binary, [tree])
        viewer = d.wait_window("^tree$", deadline=30, pid=app.pid)
        viewer.activate()

        # The toolbar: every button says what it is.
        top = viewer.geometry().y
        buttons = harness.wait_until(
            lambda: [a for a in viewer.accessibles() if a.role == "push button" and a.rect.y < top + 70], 20,
            "the viewer's toolbar buttons")
        for b in buttons:
            if b.rect.w < 16:
                continue   # the toolbar's own overflow arrow
            harness.check(b.name and "\u2026" not in b.name, "a toolbar button has a readable name: %r" % (b,))
            harness.check(b.text, "the toolbar button %r has a tool tip" % b.name)

        # A double click on a file opens it in the desktop's application. It
        # is chosen first and the double click waits for it to be selected:
        # a slow (sanitizer) build still loads the first click's selection
        # when the second arrives.
        viewer.click_control(name="alpha.txt", role="list item", deadline=20)
        harness.wait_until(lambda: [a for a in viewer.find_all(name="alpha.txt", role="list item")
                                    if "selected" in a.states], 20, "alpha.txt to be selected")
        viewer.click_control(name="alpha.txt", role="list item", double=True, deadline=20)
        harness.wait_until(lambda: os.path.exists(marker) and "alpha.txt" in open(marker).read(), 20,
                           "the application for text to be asked to open alpha.txt")

        # Edit > Copy puts the selected file on the clipboard, where other
        # programs find it as a file address.
        d.menu(viewer, "Edit", "Copy")
        uri = "file://" + urllib.parse.quote(os.path.join(tree, "alpha.txt"))

        def clipboard():
            status, out = d.run(["xclip", "-o", "-selection", "clipboard", "-t", "text/uri-list"],
                                check_status=False)
            return status == 0 and uri in out.split()

        harness.wait_until(clipboard, 20, "%s on the clipboard as a file address" % uri)

        # List view shows its header; icon view has none over its first icons.
        d.menu(viewer, "View", "As List")
        viewer.find(name="Name", role=re.compile("column header"), deadline=20)
        viewer.find(name="alpha.txt", role="table cell", deadline=20)
        d.menu(viewer, "View", "As Icons")
        harness.wait_until(lambda: not viewer.find_all(name="alpha.txt", role="table cell"), 20,
                           "the list to give way to the icons")
        headers = viewer.find_all(role=re.compile("column header"))
        harness.check(not headers, "no list header in icon view: %r" % headers)
        d.menu(viewer, "View", "As Columns")
        viewer.find(name="beta dir", role="list item", deadline=20)

        # Nothing runs: the busy indicator stands still.
        spinners = [a for a in viewer.accessibles() if a.role == "progress bar" and a.rect.w <= 32 and a.rect.h <= 32
                    and a.rect.y > viewer.geometry().y]
        harness.check(spinners, "the viewer has its busy indicator")
        d.wait_still(spinners[0].rect, deadline=20, what="the busy indicator to stop")

        viewer.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
