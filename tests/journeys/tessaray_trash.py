#!/usr/bin/env python3
"""Dragging onto the toolbar's Trash button: a file goes to the desktop's
Trash (its files folder in the journey's HOME, with its info file), a volume
the user mounted below /media (a memory file system the journey mounts) is
unmounted, checked in the mount table."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


def mounted(point):
    with open("/proc/self/mountinfo") as table:
        return any(line.split()[4] == point for line in table)


def journey(j):
    harness.check(os.geteuid() == 0, "the journey mounts a volume: it runs as root")
    volume = "/media/ty-journey-%d" % os.getpid()
    os.makedirs(volume, exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "ty-journey", volume], check=True)
    try:
        with j.desktop() as d:
            harness.check(mounted(volume), "the volume is mounted")
            harness.write_file(os.path.join(volume, "on-the-volume.txt"), "kept\n")
            tree = os.path.join(d.home, "tree")
            doomed = os.path.join(tree, "doomed.txt")
            harness.write_file(doomed, "to the Trash\n")
            harness.write_file(os.path.join(tree, "kept.txt"), "stays\n")
            trash_files = os.path.join(d.data_home, "Trash", "files")

            app = d.start(j.binary, [tree])
            viewer = d.wait_window("^tree$", deadline=30, pid=app.pid)
            viewer.move(0, 30)
            viewer.activate()

            def trash_button(window):
                r = window.find(name="Trash", role="push button", deadline=20)
                return (r.x + r.w // 2, r.y + r.h // 2)

            # The file, pressed on its small icon at the left end of its row.
            def file_row():
                r = viewer.find(name="doomed.txt", role="list item", deadline=20)
                return (r.x + r.h // 2, r.y + r.h // 2)

            d.drag_taken(file_row, lambda: trash_button(viewer),
                         lambda: os.path.exists(os.path.join(trash_files, "doomed.txt")),
                         "doomed.txt to reach the Trash")
            harness.wait_until(lambda: not os.path.exists(doomed), 20, "doomed.txt to leave tree")
            harness.check(open(os.path.join(trash_files, "doomed.txt")).read() == "to the Trash\n",
                          "the trashed file keeps its bytes")
            info = os.path.join(d.data_home, "Trash", "info", "doomed.txt.trashinfo")
            harness.check(os.path.exists(info) and ("Path=%s" % doomed) in open(info).read(),
                          "the Trash records where the file was")
            harness.check(os.path.exists(os.path.join(tree, "kept.txt")), "the other file stays")

            # The volume, in a viewer of /media that a second start opens.
            status, out = d.run([j.binary, "/media"], deadline=30, check_status=False)
            harness.check(status == 0, "/media handed to the running program: %s" % out)
            media = d.wait_window("^media$", deadline=30, pid=app.pid)
            media.move(660, 30)
            media.activate()
            name = os.path.basename(volume)

            def volume_row():
                r = media.find(name=name, role="list item", deadline=20)
                return (r.x + r.h // 2, r.y + r.h // 2)

            d.drag_taken(volume_row, lambda: trash_button(media), lambda: not mounted(volume),
                         "the volume to be unmounted")
            harness.check(not os.path.exists(os.path.join(trash_files, name)), "the volume is not in the Trash")
            harness.check(os.listdir(volume) == [], "the mount point is left empty, as before the mount")

            media.activate()
            d.key("ctrl+q")
            app.expect_exit_ok(30)
    finally:
        if mounted(volume):
            subprocess.run(["umount", volume], check=False)
        try:
            os.rmdir(volume)
        except OSError:
            pass


harness.run(journey)
