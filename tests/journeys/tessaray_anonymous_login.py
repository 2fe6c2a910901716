#!/usr/bin/env python3
"""Anonymous log-in from the login panel: with the kind FTP, typing
"anonymous" as the user brings the question about public sites; "Use Public
FTP" turns the panel to that kind (the user field becomes read-only while
its last key is still being handled), the program goes on, and Log In opens
the site and lists it. Go to Folder takes the full path that the viewer's
path line shows for a folder of the site. The quit ends with status 0."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

QUESTION = "If you are connecting to a public FTP site, please use the Public FTP protocol."


def journey(j):
    with j.desktop() as d:
        root = os.path.join(d.work, "ftp-root")
        harness.write_file(os.path.join(root, "welcome.txt"), "public files\n")
        harness.write_file(os.path.join(root, "sub", "inside.txt"), "one level down\n")
        server = d.vsftpd(root)

        app = d.start(j.binary)
        d.wait_window("^home$", deadline=30, pid=app.pid)
        login = d.wait_window("^Connect to Site$", deadline=20, pid=app.pid)
        login.activate()
        harness.wait_until(lambda: "FTP" in login.texts(), 10, "the login panel to show the kind FTP")
        login.fill("Host:", "127.0.0.1:%d" % server.port)
        login.fill("User:", "anonymous")

        alert = d.wait_window("^Alert$", deadline=20, pid=app.pid)
        harness.wait_until(lambda: QUESTION in alert.texts(), 10, "the question about public sites")
        alert.click_control(name="Use Public FTP", role="push button")
        d.wait_no_window("^Alert$", deadline=10)
        harness.pause(0.5)
        harness.check(app.running(), "the program still runs after Use Public FTP")
        harness.wait_until(lambda: "Public FTP" in login.texts(), 10, "the login panel to show the kind Public FTP")
        harness.check("anonymous" in login.texts(), "the user stays anonymous: %r" % login.texts())

        login.activate()
        d.key("Return")
        site = d.wait_window(r"127\.0\.0\.1", deadline=30, pid=app.pid)
        site.find(name="welcome.txt", deadline=30)

        # The path line shows the folder as the server names it (this server
        # names its folders by their full paths on its disk); that path,
        # typed into Go to Folder, leads there.
        sub = os.path.join(os.path.realpath(root), "sub")
        site.activate()
        d.key("ctrl+g")
        sheet = d.wait_window("^Go to Folder$", deadline=20, pid=app.pid)
        sheet.wait_active()
        d.type(sub)
        d.key("Return")
        d.wait_no_window("^Go to Folder$", deadline=20)
        site.find(name="inside.txt", deadline=30)
        # The path line shortens a long path at its beginning.
        harness.wait_until(lambda: [a for a in site.find_all(role="label") if a.name == sub or (
            a.name.startswith("\u2026") and sub.endswith(a.name[1:]) and a.name.endswith("/sub"))], 20,
            "the path line to show %s" % sub)
        harness.wait_until(lambda: re.search(r"CWD %s\b" % re.escape(sub), server.log_text()), 20,
                           "the server to be asked for %s" % sub)
        site.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
