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
from tysteps import (copy_folders, drag_to_folder, entries, expect_arrived, quit_after_alert,  # noqa: E402
                     two_sites, window_telling)

TEMPORARY = re.compile(r"TMP$|\.typart$")


def make_tree(base):
    harness.write_file(os.path.join(base, "a first.txt"), "first\n")
    harness.write_file(os.path.join(base, "secret.bin"), os.urandom(30000))
    harness.write_file(os.path.join(base, "refused_dir", "inside.txt"), "inside\n")
    harness.write_file(os.path.join(base, "sub dir", "inner.bin"), os.urandom(200000))
    harness.write_file(os.path.join(base, "z last.bin"), os.urandom(120000))


def names_both(texts):
    """Whether the texts name both refusals."""
    return "secret.bin" in texts and "refused_dir" in texts


def journey(j):
    with j.desktop() as d:
        source_root, tree, target_root = copy_folders(d.work, make_tree)
        # The source refuses to send secret.bin, the target to make refused_dir.
        source = d.vsftpd(source_root, extra_config=["deny_file={secret.bin}"])
        target = d.vsftpd(target_root, extra_config=["deny_file={refused_dir}"])
        source_before = entries(source_root)

        app, from_site, to_site = two_sites(d, j.binary, source, target, passive=True, target_user="ftp")

        arrived = os.path.join(target_root, "target folder", "tree to copy")
        drag_to_folder(d, from_site, "tree to copy", to_site, "target folder", arrived)
        alert, texts = harness.wait_until(lambda: window_telling(d, app, names_both), 120,
                                          "the user to be told of secret.bin and refused_dir")
        harness.log("told: %r" % texts)

        expect_arrived(tree, arrived, ["a first.txt", "sub dir/", "sub dir/inner.bin", "z last.bin"])
        left = [e for e in entries(target_root) + entries(source_root) if TEMPORARY.search(e.rstrip("/"))]
        harness.check(not left, "no temporary file is left: %r" % left)
        harness.check(entries(source_root) == source_before, "the source stays as it was")

        quit_after_alert(d, app, alert, from_site)


if __name__ == "__main__":
    harness.run(journey)
