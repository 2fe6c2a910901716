#!/usr/bin/env python3
"""A site's password kept in the keyring: the first log-in to an FTP site
with a user stores it there and in no file under HOME, and the login panel
never hands it to other programs in the clear; at the next start,
typing the site's host and user into the login panel (and leaving the
user field) brings the password back from the keyring, and Return logs in without asking for it."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import tysteps  # noqa: E402

PASSWORD = "kept-in-the-keyring-7"


def journey(j):
    with j.desktop() as d:
        root = os.path.join(d.work, "ftp-root")
        harness.write_file(os.path.join(root, "kept.txt"), b"x")
        ftp = d.pureftpd(root, password=PASSWORD)

        app = d.start(j.binary)
        d.wait_window("^home$", deadline=30, pid=app.pid)
        login = tysteps.login_panel(d, app)
        site = tysteps.log_in(d, app, ftp, login=login, title=r"^FTP .*127\.0\.0\.1")
        site.find(name="kept.txt", deadline=30 * harness.SCALE)
        site.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)

        clear = harness.files_holding(d.home, PASSWORD)
        harness.check(not clear, "the password is written in the clear in %s" % clear)

        # The next start: host and user typed, the password comes back.
        app = d.start(j.binary)
        d.wait_window("^home$", deadline=30, pid=app.pid)
        login = tysteps.login_panel(d, app)
        login.fill("Host:", "127.0.0.1")
        login.fill("Port:", str(ftp.port))
        login.fill("User:", ftp.user)
        d.key("Tab")   # leaving the user field fills in what the program knows of the site
        where = login.field_for("Password:")

        def texts_there():
            return [a.text for a in login.accessibles() if a.rect == where and "text" in a.role and a.text]

        # The field (and what assistive technologies read of it) shows only
        # bullets, one per character of the password.
        harness.wait_until(lambda: "\u2022" * len(PASSWORD) in texts_there(), 10 * harness.SCALE,
                           "the password filled in from the keyring")
        clear = [t for t in texts_there() if PASSWORD in t]
        harness.check(not clear, "the password is readable in the clear in the login panel: %s" % clear)
        d.key("Return")
        harness.check(not d.find_windows("^Alert$", pid=app.pid), "an alert after the log-in")
        site = d.wait_window(r"^FTP .*127\.0\.0\.1", deadline=30, pid=app.pid)
        site.find(name="kept.txt", deadline=30 * harness.SCALE)
        site.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
