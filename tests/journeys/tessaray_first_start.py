#!/usr/bin/env python3
"""First start with a fresh HOME: the application search walks only the
desktop-entry folders, runs by itself and closes; within a few seconds the
local viewer on the home folder and the login panel are on screen. A quit
by Ctrl+Q ends with status 0."""
import os
import plistlib
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


def journey(j):
    with j.desktop() as d:
        # Something in the home folder that looks like an application: the
        # search must not walk the home folder.
        harness.write_file(os.path.join(d.home, "Applications", "decoy.app", "Contents", "Info.plist"),
                           plistlib.dumps({"CFBundleDocumentTypes": [{"CFBundleTypeExtensions": ["decoyext"]}]}))
        app = d.start(j.binary)
        viewer = d.wait_window("^home$", deadline=20, pid=app.pid)
        d.wait_window("^Connect to Site$", deadline=20, pid=app.pid)
        d.wait_no_window("^Application Search$", deadline=20)
        harness.log("windows: %r" % d.windows())
        viewer.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)

        # What the search found and where it looked, as stored.
        with open(os.path.join(d.config_home, "org.tessaray.Tessaray.plist"), "rb") as f:
            prefs = plistlib.load(f)
        searched = prefs.get("TYAppSearchPath", [])
        harness.check(searched and all(p.endswith("/applications") for p in searched),
                      "the search path holds only applications folders: %r" % searched)
        harness.check(os.path.join(d.data_home, "applications") in searched,
                      "the user's applications folder is searched: %r" % searched)
        with open(os.path.join(d.data_home, "Tessaray", "AppDefaults_OSX.xml"), "rb") as f:
            found = plistlib.load(f)
        harness.check("decoyext" not in found.get("TYSuffixMappings", {}),
                      "nothing of the home folder was taken as an application")


harness.run(journey)
