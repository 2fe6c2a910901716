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
from tysteps import (copy_folders, drag_to_folder, entries, expect_arrived, quit_after_alert,  # noqa: E402
                     two_sites, window_telling)

TEMPORARY = re.compile(r"TMP$|\.typart$")
REFUSED = ("back\\slash.txt", " leading blank.txt")


def make_tree(base):
    harness.write_file(os.path.join(base, "a first.txt"), "first\n")
    for name in REFUSED:
        harness.write_file(os.path.join(base, name), "refused by the target\n")
    harness.write_file(os.path.join(base, "sub dir", "inner.bin"), os.urandom(150000))
    harness.write_file(os.path.join(base, "z last.bin"), os.urandom(60000))
    os.chmod(os.path.join(base, "z last.bin"), 0o750)


def modes(root):
    return {e: os.stat(os.path.join(root, e)).st_mode for e in entries(root)}


def names_both(texts):
    """Whether the texts name both refused files as the user knows them, not
    by a temporary name."""
    return all(name.strip() + ":" in texts for name in REFUSED)


def journey(j):
    with j.desktop() as d:
        source_root, tree, target_root = copy_folders(d.work, make_tree)
        source = d.proftpd(source_root)
        target = d.pureftpd(target_root, user="copier", password="guest")
        source_before = modes(source_root)

        app, from_site, to_site = two_sites(d, j.binary, source, target, passive=True, target_user="copier")

        arrived = os.path.join(target_root, "target folder", "tree to copy")
        drag_to_folder(d, from_site, "tree to copy", to_site, "target folder", arrived)
        alert, texts = harness.wait_until(lambda: window_telling(d, app, names_both), 120,
                                          "the user to be told of both refused names")
        harness.log("told: %r" % texts)

        expect_arrived(tree, arrived, ["a first.txt", "sub dir/", "sub dir/inner.bin", "z last.bin"])
        left = [e for e in entries(target_root) if TEMPORARY.search(e.rstrip("/"))]
        harness.check(not left, "no temporary file is left on the target: %r" % left)
        harness.check(modes(source_root) == source_before, "the source stays as it was")

        quit_after_alert(d, app, alert, from_site)


if __name__ == "__main__":
    harness.run(journey)
