#!/usr/bin/env python3
"""The inspector changes a file's permissions (checked on disk); a global
preference changed in the preferences panel is saved and shown again when
the panel is opened anew, and after the next start."""
import os
import plistlib
import stat
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


def journey(j):
    # The preferences refuse to save while their download folder (the
    # desktop's downloads folder unless set) is missing: this desktop has one.
    with j.desktop(downloads="Downloads") as d:
        tree = os.path.join(d.home, "tree")
        target = harness.write_file(os.path.join(tree, "perm.txt"), "permissions\n")
        os.chmod(target, 0o644)

        app = d.start(j.binary, [tree])
        viewer = d.wait_window("^tree$", deadline=30, pid=app.pid)
        viewer.activate()
        viewer.click_control(name="perm.txt", role="list item")
        d.menu(viewer, "Files", "Inspector")
        inspector = d.wait_window("^Inspector$", deadline=20, pid=app.pid)
        inspector.find(name="perm.txt", role="label", deadline=20)

        # Group may write: the cell of the Group column on the Write row.
        column = inspector.find(name="Group", role="label")
        row = inspector.find(name="Write:", role="label")
        d.click(column.x + column.w // 2, row.y + row.h // 2)
        harness.wait_until(lambda: "enabled" in inspector.find_accessible(name="Set", role="push button").states,
                           20, "the inspector's Set button to be enabled")
        inspector.click_control(name="Set", role="push button")
        harness.wait_until(lambda: stat.S_IMODE(os.stat(target).st_mode) == 0o664, 20,
                           "perm.txt to become rw-rw-r-- on disk (it is %o)" % stat.S_IMODE(os.stat(target).st_mode))

        inspector.close()
        d.wait_no_window("^Inspector$", deadline=20)

        # Preferences: the login panel off at start-up, hidden files shown.
        prefs = open_preferences(d, viewer, app)
        prefs.click_control(name="Show the login panel at start-up", role="check box")
        prefs.click_control(name="Show hidden files", role="check box")
        harness.wait_until(lambda: "enabled" in prefs.find_accessible(name="Save", role="push button").states, 20,
                           "the preferences' Save button to be enabled")
        prefs.click_control(name="Save", role="push button")
        # Told that the start-up choices count from the next start.
        note = d.wait_window("^Alert$", deadline=20, pid=app.pid)
        harness.wait_until(lambda: any("next time" in t for t in note.texts()), 20, "the note about the next start")
        note.click_control(name="OK", role="push button")
        stored = os.path.join(d.config_home, "org.tessaray.Tessaray.plist")
        harness.wait_until(lambda: preference(stored, "TYDisplayLoginAtStartup") in ("NO", False)
                           and preference(stored, "TYShowHiddenFiles") in ("YES", True), 20,
                           "the preferences to be written")
        # Saved, the panel closes.
        d.wait_no_window("^Preferences$", deadline=20)
        prefs = open_preferences(d, viewer, app)
        expect_checked(prefs, "Show the login panel at start-up", False)
        expect_checked(prefs, "Show hidden files", True)
        viewer.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)

        # The next start: the local viewer without the login panel, and the
        # preferences as they were saved.
        again = d.start(j.binary)
        viewer = d.wait_window("^home$", deadline=30, pid=again.pid)
        # The viewer of the tree, open at the quit, comes back too: once it
        # is up it no longer lands over the menu bar the next step clicks.
        d.wait_window("^tree$", deadline=30, pid=again.pid)
        prefs = open_preferences(d, viewer, again)
        # Launch has long ended once the preferences are up: a login panel
        # it showed would be on screen by now.
        harness.check(not d.find_windows("^Connect to Site$"), "no login panel at start-up")
        expect_checked(prefs, "Show the login panel at start-up", False)
        expect_checked(prefs, "Show hidden files", True)
        viewer.activate()
        d.key("ctrl+q")
        again.expect_exit_ok(30)


def open_preferences(d, viewer, app):
    viewer.activate()
    viewer.wait_active()
    d.menu(viewer, "Tessaray", "Preferences...")
    prefs = d.wait_window("^Preferences$", deadline=20, pid=app.pid)
    prefs.find(name="Show hidden files", role="check box", deadline=20)
    return prefs


def expect_checked(window, name, checked):
    harness.wait_until(lambda: ("checked" in window.find_accessible(name=name, role="check box").states) == checked,
                       10, "%r to be %s" % (name, "on" if checked else "off"))


def preference(path, key):
    try:
        with open(path, "rb") as f:
            return plistlib.load(f).get(key)
    except (OSError, plistlib.InvalidFileException, ValueError):
        return None


harness.run(journey)
