#!/usr/bin/env python3
"""Transfers the other side refuses, through the main window: a download into
a local folder nobody may create files in (a link to a folder of sysfs: it
refuses new files to root as well), and an upload into a folder where the
server refuses writes (STOR answered 550). Each time the window says what
failed, nothing is left under the file's name, the local source stays as it
was, and an allowed transfer right after works. Besides: a folder sent into a
server folder where no folder may be made sends its files nowhere else, and
a download the server refuses over a local file of the same name leaves that
file whole. Ctrl+Q ends with status 0."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402

UNWRITABLE = harness.unwritable_folder()


def told(d, pattern):
    """Waits for the question that says what failed; answers its text."""
    question = d.wait_window(steps.QUESTION, deadline=40)
    text = steps.wait_text(question, pattern)
    harness.log("the window says: %r" % " ".join(steps.texts_of(question)))
    return text


def copy_row(d, w, pane, name):
    """Selects the row and copies it to the other pane (Ctrl+T, confirmed)."""
    steps.click_row(d, w, pane, name)
    d.key("ctrl+t")
    steps.confirm(d)


def journey(j):
    if not UNWRITABLE:
        print("no folder of sysfs or procfs refuses new files: none to refuse a download", flush=True)
        sys.exit(1 if harness.IN_CI else harness.SKIPPED)
    with j.desktop() as d:
        root = os.path.join(d.work, "server")
        harness.write_file(os.path.join(root, "locked", "keep.txt"), "kept\n")
        fetched = os.path.join(root, "fetch.bin")
        harness.write_file(fetched, os.urandom(400000))
        report = os.path.join(d.home, "report.bin")
        original = os.urandom(300000)
        harness.write_file(report, original)
        before = os.stat(report)
        os.symlink(UNWRITABLE, os.path.join(d.home, "locked"))
        kept = os.path.join(d.home, "secret.bin")
        older = os.urandom(260000)
        harness.write_file(kept, older)
        album = os.path.join(d.home, "album")
        harness.write_file(os.path.join(album, "one.bin"), os.urandom(50000))
        harness.write_file(os.path.join(album, "two.txt"), "two\n")
        server = d.refusing_proftpd(root)
        # The local pane lists links (the unwritable folder is one).
        steps.set_preferences(d, ShowAlias=1)
        app = d.start(j.binary)
        w = steps.main_window(d, app)
        steps.quick_connect(d, w, server)
        steps.click_button(d, w, "local home")
        steps.wait_row(w, "report.bin", "local")

        # Down into the local folder that takes no files.
        steps.click_row(d, w, "local", "locked", double=True)
        steps.wait_no_row(w, "report.bin", "local")
        copy_row(d, w, "remote", "fetch.bin")
        text = told(d, r"fetch\.bin")
        harness.check(re.search(r"could not be created", text), "the window says the file could not be made: %r" % text)
        steps.answer(d, steps.QUESTION_YES)
        steps.wait_ready(w, 30)
        harness.check(not os.path.lexists(os.path.join(UNWRITABLE, "fetch.bin")), "no fetch.bin in the folder")

        # The window goes on: the same file into the home folder.
        steps.click_button(d, w, "local home")
        steps.wait_row(w, "report.bin", "local")
        copy_row(d, w, "remote", "fetch.bin")
        got = os.path.join(d.home, "fetch.bin")
        harness.wait_until(lambda: os.path.exists(got) and harness.same_file(fetched, got), 60,
                           "fetch.bin to arrive in the home folder")
        steps.wait_ready(w, 30)

        # Up into the server's refused folder.
        steps.click_row(d, w, "remote", "locked", double=True)
        steps.wait_row(w, "keep.txt", "remote")
        copy_row(d, w, "local", "report.bin")
        text = told(d, r"report\.bin|not permitted|550")
        harness.check(re.search(r"report\.bin", text), "the window names the file: %r" % text)
        steps.answer(d, steps.QUESTION_YES)
        steps.wait_ready(w, 30)
        left = sorted(os.listdir(os.path.join(root, "locked")))
        harness.check(left == ["keep.txt"], "nothing arrived in the refused folder: %r" % left)
        after = os.stat(report)
        harness.check(open(report, "rb").read() == original and after.st_mtime == before.st_mtime,
                      "the local file stays as it was")

        # And into the folder above, which takes it.
        steps.click_button(d, w, "remote up")
        steps.wait_row(w, "fetch.bin", "remote")
        copy_row(d, w, "local", "report.bin")
        uploaded = os.path.join(root, "report.bin")
        harness.wait_until(lambda: os.path.exists(uploaded) and harness.same_file(report, uploaded), 60,
                           "report.bin to be uploaded")
        steps.wait_ready(w, 30)

        # A folder into one where the server makes no folders (it takes
        # files): the folder's files go nowhere else instead.
        steps.click_row(d, w, "remote", "flat", double=True)
        steps.wait_row(w, "readme.txt", "remote")
        copy_row(d, w, "local", "album")
        told(d, r"album")
        steps.answer(d, steps.QUESTION_YES)
        steps.wait_ready(w, 30)
        left = sorted(os.listdir(os.path.join(root, "flat")))
        harness.check(left == ["readme.txt"], "nothing arrived in flat: %r" % left)
        steps.click_button(d, w, "remote up")
        steps.wait_row(w, "sealed", "remote")

        # A download the server refuses, over a local file of the same name:
        # the local file stays whole, and nothing else is left beside it.
        steps.click_row(d, w, "remote", "sealed", double=True)
        steps.wait_row(w, "secret.bin", "remote")
        copy_row(d, w, "remote", "secret.bin")
        told(d, r"secret\.bin.*exists")
        steps.answer(d, steps.QUESTION_YES)   # overwrite it
        text = told(d, r"not permitted|550")
        harness.check(re.search(r"secret\.bin", text), "the window names the file: %r" % text)
        steps.answer(d, steps.QUESTION_YES)
        steps.wait_ready(w, 30)
        harness.check(open(kept, "rb").read() == older, "the local secret.bin stays whole")
        left = sorted(n for n in os.listdir(d.home) if "secret" in n)
        harness.check(left == ["secret.bin"], "nothing else is left beside secret.bin: %r" % left)
        w.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
