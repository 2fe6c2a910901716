#!/usr/bin/env python3
"""The site list: a site added with its password, the program quit and
started again, the site chosen from the list connects the window that is not
connected (no new window), logging in with the password from the keyring;
the password is written nowhere in the clear under HOME."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402

PASSWORD = "Zq7-site-secret"


def journey(j):
    with j.desktop() as d:
        root = os.path.join(d.work, "server")
        harness.write_file(os.path.join(root, "private.txt"), "for the tester only")
        server = d.pureftpd(root, user="tester", password=PASSWORD)
        app = d.start(j.binary)
        w = steps.main_window(d, app)
        w.activate()
        d.key("ctrl+k")
        sites = d.wait_window(r"^Sites$", deadline=40)
        sites.wait_active()
        sites.click_control(name="New Site", role="push button")
        editor = d.wait_window(r"^Site$", deadline=40)
        editor.fill("Name:", "Test site")
        editor.fill("Address:", "%s:%d" % (server.host, server.port))
        editor.fill("User:", server.user)
        editor.fill("Password:", PASSWORD)
        editor.click_control(name="OK", role="push button")
        steps.wait_gone(editor)
        sites.find(name="Test site", role="table cell")
        sites.wait_active()
        sites.click_control(name="Close", role="push button")
        steps.wait_gone(sites)
        w.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)

        keyrings = os.path.join(d.data_home, "keyrings")
        clear = harness.files_holding(d.home, PASSWORD, skip={keyrings})
        harness.check(not clear, "the password is written in the clear in %s" % ", ".join(clear))

        # Started again: the site from the list connects this window.
        app = d.start(j.binary)
        w = steps.main_window(d, app)
        w.activate()
        d.key("ctrl+k")
        sites = d.wait_window(r"^Sites$", deadline=40)
        cell = sites.find(name="Test site", role="table cell")
        d.click(cell.x + 10, cell.y + cell.h // 2, double=True)
        harness.wait_until(lambda: steps.rows(w, "remote"), 30, "the remote listing in the window")
        steps.wait_row(w, "private.txt", "remote")
        mine = [x for x in d.window_list() if x.pid() == app.pid and x.title().startswith("Brimfile")]
        harness.check(len(mine) == 1, "one main window, not %d: %r" % (len(mine), [x.title() for x in mine]))
        harness.check(w.title().startswith("Brimfile: Test site"), "the window is connected to the site (%r)" % w.title())
        for x in d.window_list():
            if x.title() == "Sites":
                x.close()
        w.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)
        clear = harness.files_holding(d.home, PASSWORD, skip={keyrings})
        harness.check(not clear, "the password is written in the clear in %s" % ", ".join(clear))


harness.run(journey)
