#!/usr/bin/env python3
"""Server to server with refusals: a tree dragged from one vsftpd site onto a
folder of another, where the source refuses to send one file and the target
refuses to make one folder. The user is told of both; everything else
arrives in its folder, no temporary or partial file is left on either
server, and the source stays as it was. The quit ends with status 0."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from tysteps import icon, open_site  # noqa: E402

TEMPORARY = re.compile(r"TMP$|\.typart$")


def make_tree(base):
    harness.write_file(os.path.join(base, "a first.txt"), "first\n")
    harness.write_file(os.path.join(base, "secret.bin"), os.urandom(30000))
    harness.write_file(os.path.join(base, "refused_dir", "inside.txt"), "inside\n")
    harness.write_file(os.path.join(base, "sub dir", "inner.bin"), os.urandom(200000))
    harness.write_file(os.path.join(base, "z last.bin"), os.urandom(120000))


def entries(root):
    """Every entry below root, folders ending in "/"."""
    out = []
    for parent, folders, files in os.walk(root):
        rel = os.path.relpath(parent, root)
        for name in folders:
            out.append(os.path.normpath(os.path.join(rel, name)) + "/")
        for name in files:
            out.append(os.path.normpath(os.path.join(rel, name)))
    return sorted(out)


def failure_shown(d, app):
    """The window of the program that names both refusals, with its texts."""
    for w in d.find_windows("", pid=app.pid):
        texts = " ".join(w.texts())
        if "secret.bin" in texts and "refused_dir" in texts:
            return w, texts
    return None


def journey(j):
    with j.desktop() as d:
        source_root = os.path.join(d.work, "source")
        tree = os.path.join(source_root, "tree to copy")
        make_tree(tree)
        target_root = os.path.join(d.work, "target")
        os.makedirs(os.path.join(target_root, "target folder"))
        # The source refuses to send secret.bin, the target to make refused_dir.
        source = d.vsftpd(source_root, extra_config=["deny_file={secret.bin}"])
        target = d.vsftpd(target_root, extra_config=["deny_file={refused_dir}"])
        source_before = entries(source_root)

        app = d.start(j.binary)
        local = d.wait_window("^home$", deadline=30, pid=app.pid)
        d.wait_window("^Connect to Site$", deadline=20, pid=app.pid)
        from_site = open_site(d, app, source, passive=True, opener=local)
        from_site.move(5, 40)
        to_site = open_site(d, app, target, passive=True, opener=from_site, user="ftp")
        to_site.move(650, 40)

        arrived = os.path.join(target_root, "target folder", "tree to copy")
        d.drag_taken(lambda: icon(from_site.find(name="tree to copy", role="list item", deadline=30)),
                     lambda: icon(to_site.find(name="target folder", role="list item", deadline=30)),
                     lambda: os.path.isdir(arrived), "the copy to make its folder on the target")
        alert, texts = harness.wait_until(lambda: failure_shown(d, app), 120,
                                          "the user to be told of secret.bin and refused_dir")
        harness.log("told: %r" % texts)

        expected = ["a first.txt", "sub dir/", "sub dir/inner.bin", "z last.bin"]
        harness.check(entries(arrived) == expected, "the rest arrived: %r" % entries(arrived))
        for name in ("a first.txt", "sub dir/inner.bin", "z last.bin"):
            harness.check(harness.same_file(os.path.join(tree, name), os.path.join(arrived, name)),
                          "%s arrived whole" % name)
        left = [e for e in entries(target_root) + entries(source_root) if TEMPORARY.search(e.rstrip("/"))]
        harness.check(not left, "no temporary file is left: %r" % left)
        harness.check(entries(source_root) == source_before, "the source stays as it was")

        alert.activate()
        d.key("Return")
        harness.wait_until(lambda: not alert.exists(), 20, "the alert to close")
        from_site.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


if __name__ == "__main__":
    harness.run(journey)
