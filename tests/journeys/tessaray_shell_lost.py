#!/usr/bin/env python3
"""A shell site whose connection breaks in the middle of a download (the
rexec server closes it after a few megabytes of the shell's output): the
user is told which file failed, no part of the file is left under its real
name, and the program still quits cleanly."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import tysteps  # noqa: E402

SIZE = 8 * 1024 * 1024


def journey(j):
    with j.desktop(downloads="Downloads") as d:
        remote_home = os.path.join(d.work, "shell-home")
        harness.write_file(os.path.join(remote_home, "big.bin"), os.urandom(SIZE))
        # Every connection ends after 3 MB of the shell's output: a listing
        # passes, the download of big.bin (about 11 MB encoded) breaks.
        server = d.rexec(home=remote_home, extra_args=["--close-after", str(3 * 1024 * 1024)])

        app = d.start(j.binary)
        d.wait_window("^home$", deadline=30, pid=app.pid)
        login = tysteps.login_panel(d, app)
        tysteps.choose_kind(d, login, "FTP", "UNIX", "Up")
        site = tysteps.log_in(d, app, server, login=login)
        site.click_control(name="big.bin", role="list item", deadline=30)
        d.menu(site, "Files", "Download")

        def told():
            for w in d.find_windows("", pid=app.pid):
                texts = " ".join(w.texts())
                if "big.bin" in texts and re.search(r"[Ff]ail", texts):
                    return w, texts
            return None
        alert, texts = harness.wait_until(told, 90, "the user to be told that big.bin failed")
        harness.log("told: %r" % texts)
        harness.check(not os.path.exists(os.path.join(d.download_dir, "big.bin")),
                      "no part of big.bin under its real name: %r" % os.listdir(d.download_dir))
        for name in os.listdir(d.download_dir):
            harness.check(harness.is_beginning_of(os.path.join(d.download_dir, name),
                                                  os.path.join(remote_home, "big.bin")),
                          "%s is not a beginning of big.bin" % name)

        alert.activate()
        d.key("Return")
        site.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
