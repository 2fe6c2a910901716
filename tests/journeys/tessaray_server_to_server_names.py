#!/usr/bin/env python3
"""Server to server between two different servers: a tree dragged from a
proftpd site onto a folder of a pure-ftpd site, which refuses a name with a
backslash and stores a name with a leading blank under another name. The
user is told of both; every other entry arrives whole in its folder, and
nothing stands on the target under a name the user did not choose (no
temporary, no renamed copy). The source stays as it was, modes included.
The quit ends with status 0."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from tysteps import icon, open_site  # noqa: E402

TEMPORARY = re.compile(r"TMP$|\.typart$")
REFUSED = ("back\\slash.txt", " leading blank.txt")


def make_tree(base):
    harness.write_file(os.path.join(base, "a first.txt"), "first\n")
    for name in REFUSED:
        harness.write_file(os.path.join(base, name), "refused by the target\n")
    harness.write_file(os.path.join(base, "sub dir", "inner.bin"), os.urandom(150000))
    harness.write_file(os.path.join(base, "z last.bin"), os.urandom(60000))
    os.chmod(os.path.join(base, "z last.bin"), 0o750)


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


def modes(root):
    return {e: os.stat(os.path.join(root, e)).st_mode for e in entries(root)}


def failure_shown(d, app):
    """The window of the program that names both refused files, with its texts."""
    for w in d.find_windows("", pid=app.pid):
        texts = " ".join(w.texts())
        # Named as the user knows them, not by a temporary name.
        if all(name.strip() + ":" in texts for name in REFUSED):
            return w, texts
    return None


def journey(j):
    with j.desktop() as d:
        source_root = os.path.join(d.work, "source")
        tree = os.path.join(source_root, "tree to copy")
        make_tree(tree)
        target_root = os.path.join(d.work, "target")
        os.makedirs(os.path.join(target_root, "target folder"))
        source = d.proftpd(source_root)
        target = d.pureftpd(target_root, user="copier", password="guest")
        source_before = modes(source_root)

        app = d.start(j.binary)
        local = d.wait_window("^home$", deadline=30, pid=app.pid)
        d.wait_window("^Connect to Site$", deadline=20, pid=app.pid)
        from_site = open_site(d, app, source, passive=True, opener=local)
        from_site.move(5, 40)
        to_site = open_site(d, app, target, passive=True, opener=from_site, user="copier")
        to_site.move(650, 40)

        arrived = os.path.join(target_root, "target folder", "tree to copy")
        d.drag_taken(lambda: icon(from_site.find(name="tree to copy", role="list item", deadline=30)),
                     lambda: icon(to_site.find(name="target folder", role="list item", deadline=30)),
                     lambda: os.path.isdir(arrived), "the copy to make its folder on the target")
        alert, texts = harness.wait_until(lambda: failure_shown(d, app), 120,
                                          "the user to be told of both refused names")
        harness.log("told: %r" % texts)

        expected = ["a first.txt", "sub dir/", "sub dir/inner.bin", "z last.bin"]
        harness.check(entries(arrived) == expected, "the rest arrived, nothing else: %r" % entries(arrived))
        for name in ("a first.txt", "sub dir/inner.bin", "z last.bin"):
            harness.check(harness.same_file(os.path.join(tree, name), os.path.join(arrived, name)),
                          "%s arrived whole" % name)
        left = [e for e in entries(target_root) if TEMPORARY.search(e.rstrip("/"))]
        harness.check(not left, "no temporary file is left on the target: %r" % left)
        harness.check(modes(source_root) == source_before, "the source stays as it was")

        alert.activate()
        d.key("Return")
        harness.wait_until(lambda: not alert.exists(), 20, "the alert to close")
        from_site.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


if __name__ == "__main__":
    harness.run(journey)
