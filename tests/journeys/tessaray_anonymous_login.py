#!/usr/bin/env python3
"""Anonymous log-in from the login panel: with the kind FTP, typing
"anonymous" as the user brings the question about public sites; "Use Public
FTP" turns the panel to that kind (the user field becomes read-only while
its last key is still being handled), the program goes on, and Log In opens
the site and lists it. The quit ends with status 0."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

QUESTION = "If you are connecting to a public FTP site, please use the Public FTP protocol."


def journey(j):
    with j.desktop() as d:
        root = os.path.join(d.work, "ftp-root")
        harness.write_file(os.path.join(root, "welcome.txt"), "public files\n")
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
        site.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
