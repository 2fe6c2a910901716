#!/usr/bin/env python3
"""Quit with the local viewer and a site's viewer open: exit status 0 and the
site's document written; at the next start the saved site is in the site
menus, chosen there it fills the login panel, and logged in it reopens where
it was."""
import glob
import os
import plistlib
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import tysteps  # noqa: E402

SITE_TITLE = r"127\.0\.0\.1"


def journey(j):
    with j.desktop() as d:
        root = os.path.join(d.work, "ftp-root")
        harness.write_file(os.path.join(root, "pub", "readme.txt"), "hello")
        harness.write_file(os.path.join(root, "pub", "docs", "guide.txt"), "read me first")
        server = d.vsftpd(root)

        app = d.start(j.binary)
        d.wait_window("^home$", deadline=30, pid=app.pid)
        site = tysteps.log_in_anonymously(d, app, server.port, SITE_TITLE)
        site.click_control(name="pub", role="list item", deadline=30)
        site.find(name="readme.txt", deadline=30)
        harness.log("windows: %r" % d.windows())
        site.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)

        documents = glob.glob(os.path.join(d.data_home, "Tessaray", "*.tyd"))
        harness.check(len(documents) == 1, "one site document was written: %r" % documents)
        with open(documents[0], "rb") as f:
            document = plistlib.load(f)
        harness.check(document.get("TYRemoteHostName") == "127.0.0.1", "the document names the host: %r"
                      % document.get("TYRemoteHostName"))
        viewers = document.get("TYViewerDisplayList", [])
        harness.log("stored viewers: %r" % [{k: v for k, v in x.items() if k.startswith("TYViewerP") or k == "TYViewerRoot"}
                                            for x in viewers])
        harness.check(viewers and viewers[0].get("TYViewerPath", "").endswith("/pub"),
                      "the document keeps where the viewer was: %r" % viewers)

        # The next start: the site is in the menus and reopens where it was.
        again = d.start(j.binary)
        viewer = d.wait_window("^home$", deadline=30, pid=again.pid)
        d.menu(viewer, "File", "Open Sites", "Public FTP", re.compile(r"^127\.0\.0\.1"))
        # The login panel shows the stored site; Log In opens it.
        login = d.wait_window("^Connect to Site$", deadline=20, pid=again.pid)
        harness.wait_until(lambda: "127.0.0.1" in login.texts(), 20, "the login panel to show the stored site")
        login.activate()
        d.key("Return")
        site = d.wait_window(SITE_TITLE, deadline=30, pid=again.pid)
        site.find(name="readme.txt", deadline=30)
        site.activate()
        d.key("ctrl+q")
        again.expect_exit_ok(30)


harness.run(journey)
