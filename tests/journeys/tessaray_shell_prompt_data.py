#!/usr/bin/env python3
"""A shell site holding files whose encoded data is the shell's prompt (the
bytes f4 df 4d encode to "]-]-"): six bytes whose one line holds it, and a
file that is the prompt over and over. Their names end in ".gz", so they
travel as they are, uncompressed. The user downloads them one after the
other, each arrives byte for byte, and the next download from the same site
arrives whole too, with no alert: the session stayed in step."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import tysteps  # noqa: E402

SIX = b"\xf4\xdf\x4d" * 2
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
        files = [("six.gz", SIX), ("prompt.gz", PROMPT_LIKE), ("plain.gz", PLAIN)]
        for name, data in files:
            harness.write_file(os.path.join(remote_home, name), data)
        server = d.rexec(home=remote_home)

        app = d.start(j.binary)
        d.wait_window("^home$", deadline=30, pid=app.pid)
        login = tysteps.login_panel(d, app)
        tysteps.choose_kind(d, login, "FTP", "UNIX", "Up")
        site = tysteps.log_in(d, app, server, login=login)
        # Beside the local viewer, which comes forward after each download.
        site.move(600, 40)

        for name, data in files:
            site.activate()
            path = download(d, app, site, name)
            harness.wait_until(arrived(path, data), 60, "%s to arrive byte for byte" % name)
            tysteps.download_shown(d, app, name)
            harness.check(not d.find_windows("^Alert$|^Error$", pid=app.pid), "no alert: %r" % d.windows())
        harness.check(sorted(n for n in os.listdir(d.download_dir) if not n.startswith(".")) ==
                      sorted(name for name, _ in files), "only the files: %r" % os.listdir(d.download_dir))

        site.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
