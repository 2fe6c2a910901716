#!/usr/bin/env python3
"""`make install` under DESTDIR gives the program, its resources, its desktop
entry (Exec=tessaray %U, ftp:// and site documents), icon and site-document
type; the desktop, told to use that entry for ftp:// addresses, opens
`xdg-open ftp://...` with the installed copy: the login panel for that site."""
import configparser
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


def journey(j):
    with j.desktop() as d:
        stage = os.path.join(d.work, "stage")
        build = os.path.dirname(j.binary)
        d.run(["cmake", "--install", build, "--prefix", "/usr"], env={"DESTDIR": stage}, deadline=120)
        usr = os.path.join(stage, "usr")
        for path in ("bin/tessaray", "share/tessaray/GlobalDefaults.xml", "share/tessaray/MainMenu.interface",
                     "share/applications/tessaray.desktop", "share/icons/hicolor/scalable/apps/tessaray.svg",
                     "share/mime/packages/tessaray.xml"):
            harness.check(os.path.exists(os.path.join(usr, path)), "make install put %s in place" % path)
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(os.path.join(usr, "share/applications/tessaray.desktop"))
        group = entry["Desktop Entry"]
        harness.check(group.get("Exec") == "tessaray %U", "the entry starts tessaray with URLs: %r" % group.get("Exec"))
        types = group.get("MimeType", "").split(";")
        harness.check("x-scheme-handler/ftp" in types and "application/x-tessaray-site" in types,
                      "the entry opens ftp:// addresses and site documents: %r" % types)
        harness.check(group.get("Icon") == "tessaray", "the entry names its icon")

        # The desktop sees the installed copy only: its data folder first, its
        # program on the path.
        env = {"PATH": os.path.join(usr, "bin") + ":" + d.env["PATH"],
               "XDG_DATA_DIRS": os.path.join(usr, "share") + ":/usr/share"}
        d.run(["xdg-mime", "default", "tessaray.desktop", "x-scheme-handler/ftp"], env=env)
        _, handler = d.run(["xdg-mime", "query", "default", "x-scheme-handler/ftp"], env=env)
        harness.check(handler.strip() == "tessaray.desktop", "ftp:// goes to the entry: %r" % handler)

        root = os.path.join(d.work, "ftp-root")
        harness.write_file(os.path.join(root, "pub", "readme.txt"), "hello")
        server = d.vsftpd(root)
        url = "ftp://anonymous@127.0.0.1:%d/pub" % server.port
        opener = d.start("/usr/bin/xdg-open", [url], env=env, name="xdg-open")
        login = d.wait_window("^Connect to Site$", deadline=30)
        exe = os.path.realpath("/proc/%d/exe" % login.pid())
        harness.check(exe == os.path.realpath(os.path.join(usr, "bin", "tessaray")),
                      "the installed copy runs: %s" % exe)
        harness.wait_until(lambda: any(url in t for t in login.texts()), 20,
                           "the login panel to show the site's address %s" % url)
        login.activate()
        d.key("ctrl+q")
        opener.expect_exit_ok(30)


harness.run(journey)
