#!/usr/bin/env python3
"""A mistyped password, refused by the server, for an FTP site and for a
shell site (kind UNIX): each refusal says "Login Error" with the host and
the server's reason and brings the login panel back with the site's host,
port, user and kind. Login pressed again on the shell site's panel as it
came back sends the password typed before, once, and is refused again. The
right password typed there then opens each site and lists it. The keyring ends with the right password of each site and never
the refused one, which is written nowhere under HOME, in the clear or in the
text form a password travels in back to the panel. The quit ends with
status 0."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import tysteps  # noqa: E402

FTP_WRONG = "Wr0ng-ftp-guess"
SHELL_WRONG = "Wr0ng-shell-guess"


def travel_form(password):
    """The text form a password takes inside a site dictionary on its way
    back to the login panel: per character, last first, its low byte
    shifted left by two, as four upper-case hexadecimal digits."""
    return "".join("%04X" % ((ord(c) & 0xFF) << 2) for c in reversed(password))


def refused(d, app, server, wrong, reason, login=None):
    """Logs in with the wrong password (None: presses Login on the panel as
    it is); waits for the refusal and its message, dismisses it and answers
    the login panel shown again."""
    before = {w.id for w in d.find_windows("", pid=app.pid)}
    if wrong is None:
        login.activate()
        d.key("Return")
    else:
        login = tysteps.try_log_in(d, app, server, login=login, password=wrong)
    alert = d.wait_window("^Login Error$", deadline=30, pid=app.pid)
    said = harness.wait_until(lambda: [t for t in alert.texts() if "127.0.0.1" in t], 10,
                              "the log-in error's message (it shows %r)" % alert.texts())
    harness.log("refused: %r" % said)
    harness.check(re.search(reason, " ".join(said)), "the server's reason /%s/ is given: %r" % (reason, said))
    alert.click_control(name="OK", role="push button")
    d.wait_no_window("^Login Error$", deadline=10)
    harness.check(app.running(), "the program still runs after the refusal")
    harness.check(not [w for w in d.find_windows(r"127\.0\.0\.1", pid=app.pid) if w.id not in before],
                  "no viewer of the refused site: %r" % d.windows())
    # The panel again, with the site's settings.
    login = tysteps.login_panel(d, app)
    harness.wait_until(lambda: {"127.0.0.1", str(server.port), server.user} <= set(login.texts()), 10,
                       "the panel to show the site's host, port and user (it shows %r)" % login.texts())
    return login


def journey(j):
    with j.desktop() as d:
        ftp_root = os.path.join(d.work, "ftp-root")
        harness.write_file(os.path.join(ftp_root, "ftp-note.txt"), "on the ftp site\n")
        shell_home = os.path.join(d.work, "shell-home")
        harness.write_file(os.path.join(shell_home, "shell-note.txt"), "on the shell site\n")
        ftp = d.pureftpd(ftp_root, user="tester", password="Ftp-right-1")
        shell = d.rexec(user="shelluser", password="Shell-right-2", home=shell_home)

        app = d.start(j.binary)
        d.wait_window("^home$", deadline=30, pid=app.pid)

        # The FTP site: refused, then the right password from the panel shown again.
        login = refused(d, app, ftp, FTP_WRONG, r"530|[Aa]uthentication|[Ll]ogin")
        harness.check("FTP" in login.texts(), "the kind stays FTP: %r" % login.texts())
        ftp_site = tysteps.log_in(d, app, ftp, login=login, title=r"^FTP .*127\.0\.0\.1")
        ftp_site.find(name="ftp-note.txt", role="list item", deadline=30)

        # The shell site, from the login panel opened anew.
        ftp_site.activate()
        d.key("ctrl+n")
        login = tysteps.login_panel(d, app)
        tysteps.choose_kind(d, login, "FTP", "UNIX", "Up")
        login = refused(d, app, shell, SHELL_WRONG, r"Login incorrect", login=login)
        harness.check("UNIX" in login.texts(), "the kind stays UNIX: %r" % login.texts())
        # Login again on the panel as it came back: the password typed
        # before is tried again, and refused again.
        login = refused(d, app, shell, None, r"Login incorrect", login=login)
        harness.check("UNIX" in login.texts(), "the kind stays UNIX: %r" % login.texts())
        with open(shell.logs[1]) as f:   # each request's bytes in hexadecimal
            sent = f.read().count(("\0%s\0" % SHELL_WRONG).encode().hex())
        harness.check(sent == 2, "the typed password was sent twice, not %d times" % sent)
        before = {w.id for w in d.find_windows(r"127\.0\.0\.1", pid=app.pid)}
        tysteps.try_log_in(d, app, shell, login=login)
        shell_site = harness.wait_until(
            lambda: [w for w in d.find_windows(r"127\.0\.0\.1", pid=app.pid) if w.id not in before], 30,
            "the shell site's viewer")[0]
        shell_site.find(name="shell-note.txt", role="list item", deadline=30)
        harness.check(not d.find_windows("^Login Error$|^Alert$", pid=app.pid), "no alert is left: %r" % d.windows())

        shell_site.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)

        # The keyring: the right password of each site, never a refused one.
        secrets = d.keyring_secrets()
        for server in (ftp, shell):
            harness.check(server.password in secrets, "the keyring holds the password of %s" % server.user)
        for wrong in (FTP_WRONG, SHELL_WRONG):
            harness.check(wrong not in secrets, "the refused password %r is not in the keyring" % wrong)
            for form in (wrong, travel_form(wrong)):
                clear = harness.files_holding(d.home, form)
                harness.check(not clear, "the refused password is written in %s" % ", ".join(clear))
        for server in (ftp, shell):
            clear = harness.files_holding(d.home, server.password)
            harness.check(not clear, "the password is written in the clear in %s" % ", ".join(clear))


harness.run(journey)
