#!/usr/bin/env python3
"""The Find window: on the server (the remote pane focused, Ctrl+F) a name
pattern is looked for in the sub-folders too; the results list each item
found by its path, the status line counts the files and the folders, and a
double click on a result lists its folder in the remote pane with the item
selected. On this computer (the local pane focused) the same in a folder of
the user's; a result clicked shows its date, size and path in the status
line, a double click shows the item in the local pane."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402

# The same tree on both sides: "*report*" matches three files and a folder
# at three levels, and nothing else.
TREE = {
    "report.txt": "top",
    "notes.txt": "not found",
    "docs/report-2024.txt": "second level",
    "docs/summary.txt": "not found",
    "docs/old/REPORT.md": "third level, another case",
    "docs/reports/inside.bin": "in the folder found",
}
FOUND_FILES = {"report.txt", "docs/report-2024.txt", "docs/old/REPORT.md"}
FOUND_FOLDERS = {"docs/reports"}
SUMMARY = "Found 3 files and 1 folder."


def make_tree(base):
    for rel, text in TREE.items():
        harness.write_file(os.path.join(base, rel), text)


def result_rows(fw):
    return sorted(a.name for a in fw.accessibles() if a.role == "table cell" and a.rect.w > 0)


def open_find(d, app, w):
    """Opens the Find window (Ctrl+F) for the focused pane."""
    w.activate()
    d.key("ctrl+f")
    fw = d.wait_window(r"^Find$", deadline=40, pid=app.pid)
    fw.wait_active()
    return fw


def search(fw, pattern, expected_rows):
    """Searches for the pattern in the sub-folders and waits for the results
    and the summary."""
    box = fw.find_accessible(name="Search the sub-folders", role="check box", deadline=30)
    if "checked" not in box.states:
        fw.click_control(name="Search the sub-folders", role="check box")
        harness.wait_until(lambda: "checked" in fw.find_accessible(name="Search the sub-folders",
                                                                   role="check box").states,
                           30, "the sub-folders box to be checked")
    fw.fill("Name:", pattern)
    fw.click_control(name="Start", role="push button")
    steps.wait_text(fw, "^%s$" % re.escape(SUMMARY), deadline=60)
    shown = []

    def listed():
        shown[:] = result_rows(fw)
        return shown == sorted(expected_rows)
    try:
        harness.wait_until(listed, 30, "the results %r" % sorted(expected_rows))
    except harness.JourneyFailure as e:
        raise harness.JourneyFailure("%s (the window lists %r)" % (e, shown))
    harness.check(fw.find_all(name="Start", role="push button"), "the button says Start again after the search")


def open_result(d, fw, name):
    """Double-clicks a result by its text."""
    fw.activate()
    cell = fw.find_accessible(name=name, role="table cell", deadline=30)
    d.click(cell.rect.x + min(20, cell.rect.w // 2), cell.rect.y + cell.rect.h // 2, double=True)


def wait_selected(w, pane, name, deadline=40):
    def selected():
        c = steps.cell(w, pane, name, deadline)
        return "selected" in c.states
    harness.wait_until(selected, deadline, "%r to be selected in the %s pane" % (name, pane), interval=0.25)


def journey(j):
    with j.desktop() as d:
        root = os.path.join(d.work, "server")
        make_tree(root)
        hunt = os.path.join(d.home, "hunt")
        make_tree(hunt)
        server = d.vsftpd(root)
        app = d.start(j.binary)
        w = steps.main_window(d, app)
        steps.quick_connect(d, w, server)

        # On the server: the remote pane focused by a click on a row. The
        # server names its folders by their paths on its disk (it runs
        # without a root of its own).
        steps.click_row(d, w, "remote", "notes.txt")
        top = os.path.realpath(root)
        fw = open_find(d, app, w)
        search(fw, "*report*", ["%s/%s" % (top, p) for p in FOUND_FILES | FOUND_FOLDERS])
        open_result(d, fw, top + "/docs/old/REPORT.md")
        steps.wait_row(w, "REPORT.md", "remote")
        wait_selected(w, "remote", "REPORT.md")
        steps.wait_ready(w)
        harness.check(set(steps.rows(w, "remote")) >= {"..", "REPORT.md"},
                      "the remote pane lists the folder /docs/old (it lists %r)" % steps.rows(w, "remote"))
        fw.close()
        steps.wait_gone(fw)

        # On this computer: the local pane in the folder made for it, focused.
        steps.click_button(d, w, "local home")
        steps.click_row(d, w, "local", "hunt", double=True)
        steps.wait_row(w, "report.txt", "local")
        steps.click_row(d, w, "local", "notes.txt")
        fw = open_find(d, app, w)
        folder_text = [t for t in fw.texts() if t.endswith("/hunt")]
        harness.check(folder_text, "the Find window searches the local pane's folder (it shows %r)" % fw.texts())
        prefix = folder_text[0] + "/"
        harness.log("the local search looks in %r" % folder_text[0])
        search(fw, "*report*", [prefix + p for p in FOUND_FILES | FOUND_FOLDERS])
        # A result clicked: the status line shows its date, time, size and path.
        cell = fw.find_accessible(name=prefix + "docs/old/REPORT.md", role="table cell", deadline=30)
        d.click(cell.rect.x + min(20, cell.rect.w // 2), cell.rect.y + cell.rect.h // 2)
        size = len(TREE["docs/old/REPORT.md"])
        shown = steps.wait_text(fw, r"^\S+  \d\d?:\d\d:\d\d( [AP]M)?   %d B   %s$"
                                % (size, re.escape(prefix.split(":", 1)[1] + "docs/old/REPORT.md")))
        harness.log("the status line of a result: %r" % shown)
        open_result(d, fw, prefix + "docs/reports")
        steps.wait_row(w, "reports", "local")
        wait_selected(w, "local", "reports")
        harness.check({"..", "report-2024.txt", "summary.txt", "old", "reports"} <= set(steps.rows(w, "local")),
                      "the local pane lists the folder docs (it lists %r)" % steps.rows(w, "local"))
        fw.close()
        steps.wait_gone(fw)

        w.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
