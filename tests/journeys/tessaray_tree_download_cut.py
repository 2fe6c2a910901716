#!/usr/bin/env python3
"""A folder of five files dragged from an FTP site onto an empty local
folder while the server dies in the middle of the third file: the two files
that arrived stay whole in the new folder, the third stays under its partial
name with the bytes that came, and the user reads which files were not
transferred and why."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import tysteps  # noqa: E402

NAMES = ["a.bin", "b.bin", "c.bin", "d.bin", "e.bin"]
CUT = 1000000   # bytes of c.bin sent before the server dies


def journey(j):
    with j.desktop() as d:
        root = os.path.join(d.work, "ftp-root")
        for name in NAMES:
            size = 3 * 1024 * 1024 if name == "c.bin" else 200000
            harness.write_file(os.path.join(root, "tree", name), os.urandom(size))
        dest = os.path.join(d.home, "dest")
        os.makedirs(dest)
        server = d.fault_ftpd(root, tree=True, die_at=[3, CUT])

        app = d.start(j.binary)
        local = d.wait_window("^home$", deadline=30, pid=app.pid)
        site = tysteps.log_in(d, app, server)
        local.move(5, 40)
        site.move(650, 40)

        source = site.find(name="tree", role="list item", deadline=30)
        target = local.find(name="dest", role="list item", deadline=30)
        d.drag(tysteps.icon(source), tysteps.icon(target))

        def told():
            for w in d.find_windows("", pid=app.pid):
                texts = " ".join(w.texts())
                if "Could not transfer" in texts:
                    return w, texts
            return None
        alert, texts = harness.wait_until(told, 60, "the user to be told which files were not transferred")
        harness.log("told: %r" % texts)
        harness.check("Could not transfer c.bin: 421" in texts and "closed connection" in texts,
                      "the cut file is named with its reason: %r" % texts)
        for name in ("d.bin", "e.bin"):
            harness.check("Could not transfer %s: The connection to 127.0.0.1 was lost" % name in texts,
                          "%s is named with its reason: %r" % (name, texts))
        harness.check("Connection refused" in texts, "why no new connection was had: %r" % texts)

        with open(server.logs[1], encoding="utf-8") as commands:
            logged = commands.read().splitlines()
        harness.check("#died" in logged, "the server died: %r" % logged[-5:])
        tree = os.path.join(dest, "tree")
        harness.check(sorted(os.listdir(tree)) == ["a.bin", "b.bin", "c.bin.typart"],
                      "the folder keeps what arrived: %r" % sorted(os.listdir(tree)))
        for name in ("a.bin", "b.bin"):
            harness.check(harness.same_file(os.path.join(root, "tree", name), os.path.join(tree, name)),
                          "%s has the server's bytes" % name)
        with open(os.path.join(root, "tree", "c.bin"), "rb") as whole, \
                open(os.path.join(tree, "c.bin.typart"), "rb") as partial:
            harness.check(partial.read() == whole.read(CUT), "c.bin.typart holds the first %d bytes of c.bin" % CUT)

        alert.activate()
        d.key("Return")
        harness.wait_until(lambda: not told(), 30, "the message to close")
        site.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
