#!/usr/bin/env python3
"""An upload over a slow link (50 KB/s with 200 ms of delay, between the
program and a pure-ftpd site): while it runs, the Operations panel's done
figure never runs ahead of what the server's file holds by more than the
buffers of the link; the file counts done only once the server has it
whole. It arrives byte for byte; the quit ends with status 0."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import tysteps  # noqa: E402

SIZE = 1024 * 1024
# What may be on its way between the program's socket and the server's
# file: the proxy's socket buffers, reader and queue, the server's receive
# buffer, and the rounding of the shown figure.
AHEAD = 512 * 1024
FIGURE = re.compile(r"^(\d+(?:\.\d+)?)(MB|KB| bytes)$")
UNITS = {"MB": 1048576.0, "KB": 1024.0, " bytes": 1.0}


def figures(panel):
    """The sizes the panel shows, in bytes."""
    out = []
    for text in panel.texts():
        m = FIGURE.match(text.strip())
        if m:
            out.append(float(m.group(1)) * UNITS[m.group(2)])
    return out


def journey(j):
    with j.desktop() as d:
        root = os.path.join(d.work, "ftp-root")
        folder = os.path.join(root, "uploads")
        os.makedirs(folder)
        source = os.path.join(d.home, "slow.bin")
        harness.write_file(source, os.urandom(SIZE))
        server = d.pureftpd(root, user="uploader", password="guest")
        link = d.throttled(server, rate=51200, delay=200)

        app = d.start(j.binary)
        local = d.wait_window("^home$", deadline=30, pid=app.pid)
        d.wait_window("^Connect to Site$", deadline=20, pid=app.pid)
        site = tysteps.open_site(d, app, link, passive=True, opener=local, user="uploader")
        local.move(5, 40)
        site.move(650, 40)

        d.drag_taken(lambda: tysteps.icon(local.find(name="slow.bin", role="list item", deadline=30)),
                     lambda: tysteps.icon(site.find(name="uploads", role="list item", deadline=60)),
                     lambda: harness.bytes_in(folder) > 0, "the upload to begin", deadline=60)
        panel = d.wait_window("^Operations$", deadline=30, pid=app.pid)
        panel.find(name=re.compile(r"slow\.bin"), role="list item", deadline=30)

        # Sampled until the row goes: the figure read first, the server's
        # file after, so the file can only have grown in between.
        samples = []

        def sample():
            rows = panel.find_all(name=re.compile(r"slow\.bin"), role="list item")
            shown = figures(panel)
            on_server = harness.bytes_in(folder)
            harness.check(on_server <= SIZE, "the server holds %d bytes" % on_server)
            if not rows:
                # The row goes once the server said the file is whole.
                harness.check(on_server == SIZE, "the row went while the server held %d bytes" % on_server)
                return True
            # The file's size is shown too: the done figure is the smallest.
            if len(shown) >= 2:
                done = min(shown)
                samples.append((done, on_server, shown))
                harness.check(done <= on_server + AHEAD, "the panel shows %d bytes done while the server holds %d"
                              % (done, on_server))
                if done >= SIZE:
                    harness.check(on_server >= SIZE, "the file counts whole while the server holds %d bytes"
                                  % on_server)
            return False
        harness.wait_until(sample, 120, "the upload's row to leave the panel", interval=0.2)
        harness.log("samples (done, on the server): %r" % [s[:2] for s in samples[::max(1, len(samples) // 20)]])
        # It followed the file on its way, not only its first bytes.
        harness.check(len({s[0] for s in samples if 0 < s[0] < SIZE}) >= 3 and
                      any(SIZE / 2 <= s[0] < SIZE for s in samples),
                      "the panel showed the upload on its way: %r" % samples)

        uploaded = os.path.join(folder, "slow.bin")
        harness.wait_until(lambda: os.path.exists(uploaded) and harness.same_file(source, uploaded), 60,
                           "slow.bin to arrive whole")
        harness.check(os.listdir(folder) == ["slow.bin"], "nothing beside it: %r" % os.listdir(folder))
        harness.check(not d.find_windows("^Alert$|^Error$", pid=app.pid), "no alert: %r" % d.windows())
        site.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
