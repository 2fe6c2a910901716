#!/usr/bin/env python3
"""A shell site holding a file whose encoded data is the shell's prompt over
and over (the bytes f4 df 4d encode to "]-]-"): the user downloads it, it
arrives byte for byte, and the next download from the same site arrives
whole too, with no alert: the session stayed in step with its commands."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import tysteps  # noqa: E402

PROMPT_LIKE = b"\xf4\xdf\x4d" * 120000 + b"\xf4\xdf"
PLAIN = os.urandom(200000)


def download(d, app, site, name):
    site.click_control(name=name, role="list item", deadline=30)
    d.menu(site, "Files", "Download")
    path = os.path.join(d.download_dir, name)
    return path


def arrived(path, data):
    def whole():
        if not os.path.exists(path):
            return False
        with open(path, "rb") as f:
            return f.read() == data
    return whole


def journey(j):
    with j.desktop(downloads="Downloads") as d:
        remote_home = os.path.join(d.work, "shell-home")
        harness.write_file(os.path.join(remote_home, "prompt.bin"), PROMPT_LIKE)
        harness.write_file(os.path.join(remote_home, "plain.bin"), PLAIN)
        server = d.rexec(home=remote_home)

        app = d.start(j.binary)
        d.wait_window("^home$", deadline=30, pid=app.pid)
        login = tysteps.login_panel(d, app)
        tysteps.choose_kind(d, login, "FTP", "UNIX", "Up")
        site = tysteps.log_in(d, app, server, login=login)

        path = download(d, app, site, "prompt.bin")
        harness.wait_until(arrived(path, PROMPT_LIKE), 60, "prompt.bin to arrive byte for byte")
        # The same site's next transfer: the session answers in step.
        site.activate()
        path = download(d, app, site, "plain.bin")
        harness.wait_until(arrived(path, PLAIN), 60, "plain.bin to arrive byte for byte")
        harness.check(not d.find_windows("^Alert$|^Error$", pid=app.pid), "no alert: %r" % d.windows())
        harness.check(sorted(n for n in os.listdir(d.download_dir) if not n.startswith(".")) ==
                      ["plain.bin", "prompt.bin"], "only the two files: %r" % os.listdir(d.download_dir))

        site.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
