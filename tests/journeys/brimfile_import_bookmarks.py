#!/usr/bin/env python3
"""Bookmarks of another FTP program imported through File > Import
Bookmarks of Transmit and the Import Bookmarks window's "Import All": they
show in the site list, and the password a bookmark held is kept in the
keyring, written nowhere else in the clear."""
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402

FAVORITES = "Transmit Favorites"
PASSWORD = "pw1"   # the password of the bookmark "Web" in the fixture


def journey(j):
    with j.desktop() as d:
        fixture = j.fixture("brimfile", "bookmarks", FAVORITES)
        favorites = os.path.join(d.config_home, FAVORITES)
        shutil.copyfile(fixture, favorites)
        app = d.start(j.binary)
        w = steps.main_window(d, app)
        d.menu(w, "File", "Import Bookmarks of Transmit")
        importer = d.wait_window(r"^Import Bookmarks$", deadline=40)
        importer.find(name="Web", role="table cell")
        importer.find(name="Other", role="table cell")
        importer.wait_active()
        importer.click_control(name="Import All", role="push button")
        steps.wait_gone(importer)

        w.activate()
        d.key("ctrl+k")
        sites = d.wait_window(r"^Sites$", deadline=40)
        sites.find(name="Web", role="table cell")
        sites.find(name="Other", role="table cell")
        sites.wait_active()
        sites.click_control(name="Close", role="push button")
        steps.wait_gone(sites)
        w.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)

        # The bookmark's password: in the keyring, not in the program's files.
        keyrings = os.path.join(d.data_home, "keyrings")
        clear = harness.files_holding(d.home, PASSWORD.encode(), skip={keyrings, favorites})
        harness.check(not clear, "the password is written in the clear in %s" % ", ".join(clear))


harness.run(journey)
