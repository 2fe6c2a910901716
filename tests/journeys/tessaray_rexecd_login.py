#!/usr/bin/env python3
"""A shell site on the system's rexec daemon (in.rexecd, which checks
passwords through PAM and closes the connection without a word when the
check fails), as a throw-away account made for the journey. A mistyped
password gives one "Login Error" that says the host closed the connection
without an answer, most likely a wrong user name or password, after a single
attempt (each attempt counts as a failed log-in on the host); the login
panel comes back, and the right password opens the site and lists the
account's home folder. The quit ends with status 0. Only root can run the
daemon: elsewhere the journey is skipped."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import tysteps  # noqa: E402

DAEMON = "/usr/sbin/in.rexecd"
WRONG = "Wr0ng-guess"


def journey(j):
    if os.geteuid() != 0:
        print("skipped: the system's rexec daemon needs root (it logs in as a throw-away account)")
        sys.exit(harness.SKIPPED)
    if not os.access(DAEMON, os.X_OK):
        print("in.rexecd is not installed (scripts/install-deps test installs rsh-server)")
        sys.exit(1 if harness.IN_CI else harness.SKIPPED)
    with j.desktop() as d:
        home = os.path.join(d.work, "rexecd-home")
        shell = d.rexecd(home)
        harness.write_file(os.path.join(home, "daemon-note.txt"), "on the daemon's account\n")

        app = d.start(j.binary)
        d.wait_window("^home$", deadline=30, pid=app.pid)
        login = tysteps.login_panel(d, app)
        tysteps.choose_kind(d, login, "FTP", "UNIX", "Up")
        tysteps.try_log_in(d, app, shell, login=login, password=WRONG)
        alert = d.wait_window("^Login Error$", deadline=60, pid=app.pid)
        said = harness.wait_until(lambda: [t for t in alert.texts() if "127.0.0.1" in t], 10,
                                  "the log-in error's message (it shows %r)" % alert.texts())
        harness.log("refused: %r" % said)
        harness.check(re.search(r"closed the connection without an answer.*user name or the password is wrong",
                                " ".join(said)), "the message says what most likely happened: %r" % said)
        with open(shell.logs[1]) as f:
            tries = f.read().count("connection")
        harness.check(tries == 1, "the wrong password was tried once, not %d times" % tries)
        alert.click_control(name="OK", role="push button")
        d.wait_no_window("^Login Error$", deadline=10)

        login = tysteps.login_panel(d, app)
        harness.check("UNIX" in login.texts(), "the kind stays UNIX: %r" % login.texts())
        before = {w.id for w in d.find_windows(r"127\.0\.0\.1", pid=app.pid)}
        tysteps.try_log_in(d, app, shell, login=login)
        site = harness.wait_until(
            lambda: [w for w in d.find_windows(r"127\.0\.0\.1", pid=app.pid) if w.id not in before], 60,
            "the shell site's viewer")[0]
        site.find(name="daemon-note.txt", role="list item", deadline=60)
        harness.check(not d.find_windows("^Login Error$|^Alert$", pid=app.pid), "no alert is left: %r" % d.windows())

        site.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
