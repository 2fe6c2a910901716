#!/usr/bin/env python3
"""Later starts: the local viewer opens again (its preference is on);
`tessaray FOLDER` opens a viewer on that folder, also when handed to the
running program by a second process; `tessaray ftp://user:password@host:port/path`
opens the login panel for that site, the password in its field only, and
logging in from it shows the site; a second process refuses an invalid
address itself."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


def quit_app(d, app, window):
    window.activate()
    d.key("ctrl+q")
    app.expect_exit_ok(30)


def journey(j):
    with j.desktop() as d:
        first = d.start(j.binary)
        viewer = d.wait_window("^home$", deadline=30, pid=first.pid)
        d.wait_window("^Connect to Site$", deadline=20, pid=first.pid)
        quit_app(d, first, viewer)

        # The second start shows the viewer again.
        second = d.start(j.binary)
        viewer = d.wait_window("^home$", deadline=30, pid=second.pid)
        d.wait_window("^Connect to Site$", deadline=20, pid=second.pid)
        quit_app(d, second, viewer)

        # A folder on the command line opens in a viewer; another one handed
        # over by a second process opens in the running program.
        photos = os.path.join(d.home, "Photos 2024")
        harness.write_file(os.path.join(photos, "beach.txt"), "sand")
        notes = os.path.join(d.work, "notes")
        harness.write_file(os.path.join(notes, "todo.txt"), "milk")
        third = d.start(j.binary, [photos])
        d.wait_window("^Photos 2024$", deadline=30, pid=third.pid)
        status, out = d.run([j.binary, notes], deadline=30, check_status=False)
        harness.check(status == 0, "the second process handed the folder over and ended with 0: %d %s"
                      % (status, out))
        window = d.wait_window("^notes$", deadline=20, pid=third.pid)
        quit_app(d, third, window)

        # An ftp URL opens the login panel for that site.
        root = os.path.join(d.work, "ftp-root")
        harness.write_file(os.path.join(root, "pub", "readme.txt"), "hello")
        server = d.vsftpd(root)
        # Its password goes to the password field: neither the Host field nor
        # the program's command line (which every local user can read) shows it.
        url = "ftp://anonymous@127.0.0.1:%d/pub" % server.port
        secret = "hidden.guest"
        given = "ftp://anonymous:%s@127.0.0.1:%d/pub" % (secret, server.port)
        fourth = d.start(j.binary, [given])
        login = d.wait_window("^Connect to Site$", deadline=30, pid=fourth.pid)
        harness.wait_until(lambda: any(url in t for t in login.texts()), 20,
                           "the login panel to show the site's address %s" % url)
        harness.check(not any("ftp://" in t and secret in t for t in login.texts()),
                      "no address with the password in the panel: %r" % login.texts())
        with open("/proc/%d/cmdline" % fourth.pid, "rb") as f:
            command_line = f.read().decode("utf-8", "replace")
        harness.check(secret not in command_line, "the password is gone from %r" % command_line)

        # A second process with an address that is no valid URL says why,
        # without the password, and ends at once with status 2; --help answers.
        status, out = d.run([j.binary, "ftp://u:%s@[::1/" % secret], deadline=30, check_status=False)
        harness.check(status == 2 and "invalid address: unclosed [" in out and secret not in out,
                      "the invalid address refused by the second process: %d %r" % (status, out))
        status, out = d.run([j.binary, "--help"], deadline=30, check_status=False)
        harness.check(status == 0 and out.startswith("Usage: tessaray"), "--help: %d %r" % (status, out))
        login.activate()
        d.key("Return")
        site = d.wait_window("127\\.0\\.0\\.1|pub", deadline=30, pid=fourth.pid)
        harness.log("site window: %r" % site.title())
        quit_app(d, fourth, site)


harness.run(journey)
