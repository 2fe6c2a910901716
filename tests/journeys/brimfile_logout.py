#!/usr/bin/env python3
"""Nothing is lost at logout. A site added in the site list is in the
settings file once the list's window closes, before any quit. SIGTERM (as
at logout) ends the program as Quit does: status 0, the settings written,
a download under way stopped as the stop button would stop it (no file
under its name, no partial file left). SIGHUP ends it the same way."""
import os
import plistlib
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402

MIB = 1 << 20


def settings(d):
    path = os.path.join(d.config_home, "org.brimfile.Brimfile.plist")
    if not os.path.exists(path):
        return {}
    with open(path, "rb") as f:
        return plistlib.load(f)


def site_names(d):
    return [s.get("Name") for s in settings(d).get("SrvList", [])]


def journey(j):
    with j.desktop() as d:
        root = os.path.join(d.work, "server")
        harness.write_file(os.path.join(root, "big.bin"), os.urandom(24 * MIB))
        server = d.vsftpd(root, extra_config=["anon_max_rate=2000000"])

        app = d.start(j.binary)
        w = steps.main_window(d, app)
        w.activate()
        d.key("ctrl+k")
        sites = d.wait_window(r"^Sites$", deadline=40)
        sites.wait_active()
        sites.click_control(name="New Site", role="push button")
        editor = d.wait_window(r"^Site$", deadline=40)
        editor.fill("Name:", "Kept site")
        editor.fill("Address:", "%s:%d" % (server.host, server.port))
        editor.fill("User:", server.user)
        editor.click_control(name="OK", role="push button")
        steps.wait_gone(editor)
        sites.find(name="Kept site", role="table cell")
        sites.wait_active()
        sites.click_control(name="Close", role="push button")
        steps.wait_gone(sites)
        harness.wait_until(lambda: "Kept site" in site_names(d), 20, "the site in the settings file once its window closed")

        # A download under way when the session ends.
        steps.quick_connect(d, w, server)
        steps.click_button(d, w, "local home")
        steps.click_row(d, w, "remote", "big.bin")
        d.key("ctrl+t")
        steps.confirm(d)
        harness.wait_until(lambda: sum(os.path.getsize(os.path.join(d.home, n)) for n in os.listdir(d.home)
                                       if "big.bin" in n and os.path.isfile(os.path.join(d.home, n))) > MIB,
                           30, "the first MiB of big.bin")
        os.kill(app.pid, signal.SIGTERM)
        app.expect_exit_ok(30)
        left = [n for n in os.listdir(d.home) if "big.bin" in n]
        harness.check(not left, "nothing of the stopped download is left: %r" % left)
        harness.check("Kept site" in site_names(d), "the site is still in the settings file")
        harness.check("MainWnd" in settings(d), "the window's settings were written")

        # SIGHUP, idle.
        app = d.start(j.binary)
        steps.main_window(d, app)
        os.kill(app.pid, signal.SIGHUP)
        app.expect_exit_ok(30)
        harness.check("Kept site" in site_names(d), "the site list survives a second end")


harness.run(journey)
