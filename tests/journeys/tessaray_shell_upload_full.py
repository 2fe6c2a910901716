#!/usr/bin/env python3
"""A shell site whose target folder is on a small file system that fills
(a 64 KiB tmpfs, mounted in a mount namespace of the journey's own): the
user uploads a larger file over an earlier one of the same name into the
folder, never opened, is asked whether to replace it, says yes, is told
the host's reason, and the earlier file stays as it was; nothing of the
transfer is left in the folder, and the next transfer from the same site (a
download) arrives whole. Needs the right to make a mount namespace (root)."""
import ctypes
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import tysteps  # noqa: E402

EARLIER = b"the earlier file\n"
DATA = os.urandom(100000)
PLAIN = os.urandom(50000)


def icon(rect):
    """Where a drag starts or drops: the icon at the left end of a list item."""
    return (rect.x + rect.h // 2, rect.y + rect.h // 2)


CLONE_NEWNS = 0x00020000


def private_mounts():
    """This process (and what it starts) gets mounts of its own; False when
    it may not."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNS) != 0:
        return False
    return subprocess.call(["mount", "--make-rprivate", "/"]) == 0


def journey(j):
    if not private_mounts():
        harness.log("no mount namespace of its own: skipped")
        sys.exit(harness.SKIPPED)
    with j.desktop(downloads="Downloads") as d:
        remote_home = os.path.join(d.work, "shell-home")
        inbox = os.path.join(remote_home, "inbox")
        os.makedirs(inbox)
        harness.check(subprocess.call(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", inbox]) == 0,
                      "a small file system on the inbox")
        harness.write_file(os.path.join(inbox, "data.gz"), EARLIER)
        harness.write_file(os.path.join(remote_home, "plain.bin"), PLAIN)
        harness.write_file(os.path.join(d.home, "data.gz"), DATA)
        server = d.rexec(home=remote_home)

        app = d.start(j.binary)
        local = d.wait_window("^home$", deadline=30, pid=app.pid)
        login = tysteps.login_panel(d, app)
        tysteps.choose_kind(d, login, "FTP", "UNIX", "Up")
        site = tysteps.log_in(d, app, server, login=login)
        site.find(name="inbox", role="list item", deadline=30)
        local.move(5, 40)
        site.move(650, 40)

        d.drag(icon(local.find(name="data.gz", role="list item", deadline=20)),
               icon(site.find(name="inbox", role="list item")))
        # The inbox was never opened: its names are read before anything in
        # it is replaced, so the user is asked first.
        question = d.wait_window("^File Transfer$", deadline=60, pid=app.pid)
        harness.check("data.gz" in " ".join(question.texts()), "the question names data.gz: %r" % question.texts())
        question.click_control(name="Replace", role="push button")

        def told():
            for w in d.find_windows("", pid=app.pid):
                texts = " ".join(w.texts())
                if "No space left on device" in texts:
                    return w, texts
            return None
        alert, texts = harness.wait_until(told, 90, "the user to be told the host's reason")
        harness.log("told: %r" % texts)
        with open(os.path.join(inbox, "data.gz"), "rb") as f:
            harness.check(f.read() == EARLIER, "the earlier data.gz changed")
        harness.check(sorted(os.listdir(inbox)) == ["data.gz"], "left in the folder: %r" % os.listdir(inbox))
        alert.activate()
        d.key("Return")

        # The next transfer from the site arrives whole.
        site.activate()
        site.click_control(name="plain.bin", role="list item", deadline=30)
        d.menu(site, "Files", "Download")
        path = os.path.join(d.download_dir, "plain.bin")

        def whole():
            if not os.path.exists(path):
                return False
            with open(path, "rb") as f:
                return f.read() == PLAIN
        harness.wait_until(whole, 60, "plain.bin to arrive byte for byte")
        tysteps.operations_ended(d, app)

        site.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)
    # The small file system goes, so that the passed journey's work folder
    # can be removed.
    subprocess.call(["umount", inbox])


harness.run(journey)
