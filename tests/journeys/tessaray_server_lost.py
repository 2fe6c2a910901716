#!/usr/bin/env python3
"""A server killed in the middle of a download (Files > Download into the
download folder): the user is told which file failed and why, and no part
of the file is left under its real name."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import tysteps  # noqa: E402

SITE = r"127\.0\.0\.1"


def journey(j):
    with j.desktop(downloads="Downloads") as d:
        root = os.path.join(d.work, "ftp-root")
        harness.write_file(os.path.join(root, "big.bin"), os.urandom(24 * 1024 * 1024))
        # Slow enough to be caught in the middle.
        server = d.vsftpd(root, extra_config=["anon_max_rate=1000000"])

        app = d.start(j.binary)
        d.wait_window("^home$", deadline=30, pid=app.pid)
        site = tysteps.log_in_anonymously(d, app, server.port, SITE)
        site.click_control(name="big.bin", role="list item", deadline=30)
        d.menu(site, "Files", "Download")

        harness.wait_until(lambda: harness.bytes_in(d.download_dir) >= 2 * 1024 * 1024, 60,
                           "a part of big.bin to arrive")
        server.kill()

        def told():
            for w in d.find_windows("", pid=app.pid):
                texts = " ".join(w.texts())
                if "big.bin" in texts and "Failed" in texts:
                    return w, texts
            return None
        alert, texts = harness.wait_until(told, 60, "the user to be told that big.bin failed")
        harness.log("told: %r" % texts)
        harness.check("closed connection" in texts, "the reason is given: %r" % texts)
        harness.check(not os.path.exists(os.path.join(d.download_dir, "big.bin")),
                      "no part of big.bin under its real name: %r" % os.listdir(d.download_dir))

        alert.activate()
        d.key("Return")
        site.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
