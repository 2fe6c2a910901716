#!/usr/bin/env python3
"""Naming sites in the login panel: the same host and user on two ports are
two sites (the port typed before the user stays), an ftp address with a
user and a port connects even to "localhost", and a host name that does
not resolve is said so while the panel stays with what was typed."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import tysteps  # noqa: E402

SITE = r"127\.0\.0\.1"


def journey(j):
    with j.desktop() as d:
        roots = {}
        for name in ("first", "second", "public"):
            roots[name] = os.path.join(d.work, name)
            harness.write_file(os.path.join(roots[name], "%s.txt" % name), "the %s server\n" % name)
        first = d.pureftpd(roots["first"])
        second = d.pureftpd(roots["second"])
        public = d.vsftpd(roots["public"])

        app = d.start(j.binary)
        d.wait_window("^home$", deadline=30, pid=app.pid)

        def viewer_listing(name, title):
            return harness.wait_until(
                lambda: [w for w in d.find_windows(title, pid=app.pid) if w.find_all(name=name, role="list item")],
                30, "a viewer listing %s" % name)[0]

        def new_login(window):
            window.activate()
            d.key("ctrl+n")
            return tysteps.login_panel(d, app)

        # One user on two ports of one host: two sites, each with its files.
        site = tysteps.log_in(d, app, first)
        viewer_listing("first.txt", SITE)
        tysteps.try_log_in(d, app, second, login=new_login(site))
        viewer_listing("second.txt", SITE)

        # An ftp address naming localhost, with a user and a port.
        login = new_login(site)
        login.fill("Host:", "ftp://anonymous@localhost:%d/" % public.port)
        d.key("Return")
        viewer_listing("public.txt", "localhost")

        # A name that does not resolve: said so; the panel stays, filled.
        login = new_login(site)
        tysteps.choose_kind(d, login, "Public FTP", "FTP", "Down")
        login.fill("Host:", "nowhere.invalid")
        login.fill("Port:", "")
        login.fill("User:", "somebody")
        login.fill("Password:", "secret")
        d.key("Return")
        alert = d.wait_window("^Network Error$", deadline=30, pid=app.pid)
        harness.wait_until(lambda: [t for t in alert.texts() if "nowhere.invalid does not resolve" in t], 10,
                           "the message to say the name does not resolve (it shows %r)" % alert.texts())
        alert.click_control(name="OK", role="push button")
        d.wait_no_window("^Network Error$", deadline=10)
        login = d.wait_window("^Connect to Site$", deadline=10, pid=app.pid)
        harness.wait_until(lambda: {"nowhere.invalid", "somebody"} <= set(login.texts()), 10,
                           "the panel to keep the host and user typed (it shows %r)" % login.texts())

        site.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
