#!/usr/bin/env python3
"""Transfers the other side refuses: a local file dragged onto a folder of an
FTP site whose server refuses writes there (STOR answered 550), and a file of
the site dragged onto a local folder nobody may create files in (a link to a
folder of sysfs: it refuses new files to root as well), and by Files >
Download into a download folder of that kind. Each time the user is told
which file failed and why, the local source stays as it was, nothing is left
under the file's name, and an allowed transfer right after works. Besides: a
folder dragged onto a server folder where no folder may be made sends its
files nowhere else, and a download the server refuses over a local file of
the same name leaves that file whole. The quit ends with status 0."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import tysteps  # noqa: E402

SITE = r"127\.0\.0\.1"
UNWRITABLE = harness.unwritable_folder()


def item(window, name, deadline=30):
    """A list item of the window by its name, with a rectangle on screen."""
    return window.find(name=name, role="list item", deadline=deadline)


def icon(rect):
    """Where a drag starts or drops: the icon at the left end of a list item."""
    return (rect.x + rect.h // 2, rect.y + rect.h // 2)


def told(d, app, name):
    """Waits for a window of the program that says the transfer of `name`
    failed; answers (window, its texts joined)."""
    found = harness.wait_until(lambda: failure_shown(d, app, name), 60, "the user to be told that %s failed" % name)
    harness.log("told: %r" % found[1])
    return found


def failure_shown(d, app, name):
    """The window of the program that says the transfer of `name` failed
    (window, its texts joined), or None."""
    for w in d.find_windows("", pid=app.pid):
        texts = " ".join(w.texts())
        if "Failed" in texts and name in texts:
            return w, texts
    return None


def drop(d, source, name, target, onto, taken, what):
    """Drags the item `name` of the window `source` onto the item `onto` of
    `target`, until taken() shows the drop started something."""
    d.drag_taken(lambda: icon(item(source, name)), lambda: icon(item(target, onto)), taken, what)


def dismiss(d, alert):
    alert.activate()
    d.key("Return")
    harness.wait_until(lambda: not alert.exists(), 20, "the alert to close")


def journey(j):
    if not UNWRITABLE:
        print("no folder of sysfs or procfs refuses new files: none to refuse a download", flush=True)
        sys.exit(1 if harness.IN_CI else harness.SKIPPED)
    with j.desktop(downloads="Downloads") as d:
        root = os.path.join(d.work, "ftp-root")
        os.makedirs(os.path.join(root, "open"))
        fetched = os.path.join(root, "fetch.bin")
        harness.write_file(fetched, os.urandom(400000))
        report = os.path.join(d.home, "report.bin")
        original = os.urandom(300000)
        harness.write_file(report, original)
        before = os.stat(report)
        # Listed below report.bin: the drags of report.bin up to the site do
        # not pass over it.
        os.symlink(UNWRITABLE, os.path.join(d.home, "unwritable"))
        # The download folder (XDG_DOWNLOAD_DIR) takes no files either.
        os.rmdir(d.download_dir)
        os.symlink(UNWRITABLE, d.download_dir)
        inbox = os.path.join(d.home, "inbox")
        os.makedirs(inbox)
        kept = os.path.join(d.home, "keep", "secret.bin")
        older = os.urandom(260000)   # larger: the question is whether to replace it
        harness.write_file(kept, older)
        album = os.path.join(d.home, "album")
        harness.write_file(os.path.join(album, "one.bin"), os.urandom(50000))
        harness.write_file(os.path.join(album, "two.txt"), "two\n")
        server = d.refusing_proftpd(root)

        app = d.start(j.binary)
        local = d.wait_window("^home$", deadline=30, pid=app.pid)
        site = tysteps.log_in_anonymously(d, app, server.port, SITE)
        local.move(5, 40)
        site.move(650, 40)
        item(site, "locked")

        # Up into the refused folder: the server's reason, with the file's name.
        drop(d, local, "report.bin", site, "locked", lambda: failure_shown(d, app, "report.bin"), "the upload's end")
        alert, texts = told(d, app, "report.bin")
        harness.check("not permitted" in texts or "550" in texts, "the server's reason is given: %r" % texts)
        harness.check(os.listdir(os.path.join(root, "locked")) == [],
                      "nothing arrived in the refused folder: %r" % os.listdir(os.path.join(root, "locked")))
        after = os.stat(report)
        harness.check(open(report, "rb").read() == original and after.st_mtime == before.st_mtime,
                      "the local file stays as it was")
        dismiss(d, alert)

        # The program goes on: the same file into a folder that takes it.
        uploaded = os.path.join(root, "open", "report.bin")
        drop(d, local, "report.bin", site, "open", lambda: os.path.exists(uploaded), "report.bin on the server")
        harness.wait_until(lambda: os.path.exists(uploaded) and harness.same_file(report, uploaded), 60,
                           "report.bin to be uploaded into open")

        # A folder into one where the server makes no folders (it takes
        # files): the folder's files go nowhere else instead.
        drop(d, local, "album", site, "flat", lambda: failure_shown(d, app, "album"), "the upload's end")
        alert, texts = told(d, app, "album")
        dismiss(d, alert)
        left = sorted(os.listdir(os.path.join(root, "flat")))
        harness.check(left == ["readme.txt"], "nothing arrived in flat: %r" % left)

        # Down into the local folder that takes no files.
        drop(d, site, "fetch.bin", local, "unwritable", lambda: failure_shown(d, app, "fetch.bin"), "the download's end")
        alert, texts = told(d, app, "fetch.bin")
        harness.check(re.search(r"Could not open|not writable", texts), "the reason is given: %r" % texts)
        harness.check(".typart" not in texts, "the file is named by its own name: %r" % texts)
        harness.check(not os.path.lexists(os.path.join(UNWRITABLE, "fetch.bin")), "no fetch.bin in the folder")
        dismiss(d, alert)

        # Files > Download into the download folder, which takes no files.
        site.activate()
        site.click_control(name="fetch.bin", role="list item")
        d.menu(site, "Files", "Download")
        alert, texts = told(d, app, "fetch.bin")
        harness.check(not os.path.lexists(os.path.join(UNWRITABLE, "fetch.bin")), "no fetch.bin in the folder")
        dismiss(d, alert)

        # And into one that takes it.
        drop(d, site, "fetch.bin", local, "inbox", lambda: os.listdir(inbox), "the download to begin in inbox")
        got = os.path.join(inbox, "fetch.bin")
        harness.wait_until(lambda: os.path.exists(got) and harness.same_file(fetched, got), 60,
                           "fetch.bin to arrive in inbox")
        harness.check(sorted(os.listdir(inbox)) == ["fetch.bin"], "only fetch.bin in inbox: %r" % os.listdir(inbox))

        # A download the server refuses, over a local file of the same name:
        # the local file stays whole, and nothing else is left beside it.
        site.activate()
        site.click_control(name="sealed", role="list item")
        drop(d, site, "secret.bin", local, "keep", lambda: d.find_windows("^File Transfer$", pid=app.pid),
             "the question whether to replace secret.bin")
        question = d.wait_window("^File Transfer$", deadline=30, pid=app.pid)
        # The question and the error after it are shown painted, not black.
        harness.wait_until(lambda: question.black_share() < 0.3, 30, "the replace question to be shown painted")
        question.click_control(name="Replace", role="push button")
        alert, texts = told(d, app, "secret.bin")
        harness.wait_until(lambda: alert.black_share() < 0.3, 30, "the error window to be shown painted")
        dismiss(d, alert)
        harness.check(open(kept, "rb").read() == older, "the local secret.bin stays whole")
        harness.check(os.listdir(os.path.dirname(kept)) == ["secret.bin"],
                      "nothing else in keep: %r" % os.listdir(os.path.dirname(kept)))

        harness.check(not d.find_windows("^Alert$|^Error$", pid=app.pid), "no alert is left: %r" % d.windows())
        site.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
