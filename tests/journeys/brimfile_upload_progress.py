#!/usr/bin/env python3
"""Upload progress over a slow link: while two files go up, the bytes the
window shows done never run ahead of what the server's file holds by more
than the buffers between them, nor stand still far behind it while the
link drains what this computer's socket took at once; and the window goes
on to the second file only once the server has confirmed the first (which
then stands whole under its name)."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402

FIRST = 600 * 1024
RATE = 50 * 1024           # some twelve seconds for the first file
# What the link and the two ends may hold between this computer's socket
# and the server's file: the proxy's sockets, the reads it has taken ahead
# of its queue (some 128 KB) and the queue, the server's socket.
SLACK = 320 * 1024
# How far the window may lag behind the server's file: what the link
# passes while the window's text is read (seconds on a loaded machine).
BEHIND = 256 * 1024


def shown_done(texts):
    """The bytes done in the status line ("first.bin   123 k of 601 k"), in
    bytes (rounded up to the next k), and the file it names; None when it
    shows none."""
    for t in texts:
        m = re.search(r"(first\.bin|second\.txt)\s+(\d+(?:\.\d+)?) ([kMG]) of ", t)
        if m:
            scale = {"k": 1024, "M": 1 << 20, "G": 1 << 30}[m.group(3)]
            return m.group(1), (float(m.group(2)) + (1 if m.group(3) == "k" else 0.05)) * scale
    return None


def journey(j):
    with j.desktop() as d:
        root = os.path.join(d.work, "server")
        os.makedirs(root)
        first = os.path.join(d.home, "first.bin")
        harness.write_file(first, os.urandom(FIRST))
        harness.write_file(os.path.join(d.home, "second.txt"), "the second file\n" * 100)
        server, app, w = steps.slow_link_session(d, j.binary, root, rate=RATE)

        steps.click_row(d, w, "local", "first.bin")
        steps.click_row(d, w, "local", "second.txt", hold="ctrl")
        steps.click_button(d, w, "copy")
        steps.confirm(d)

        def on_server():
            """The bytes of first.bin on the server (under any name) and
            whether it stands whole under its own."""
            names = [n for n in os.listdir(root) if "first.bin" in n]
            held = sum(os.path.getsize(os.path.join(root, n)) for n in names)
            return held, "first.bin" in names and os.path.getsize(os.path.join(root, "first.bin")) == FIRST

        samples = []

        def sample():
            # The server's file only grows: read before the window for how
            # far the window lags, after it for how far it runs ahead.
            earlier, _ = on_server()
            texts = steps.texts_of(w)
            seen = shown_done(texts)
            held, whole = on_server()
            if seen:
                name, done = seen
                samples.append((name, done, held))
                harness.log("the window shows %s %d bytes done; the server holds %d" % (name, done, held))
                if name == "first.bin":
                    harness.check(done - held <= SLACK,
                                  "the window shows %d bytes done while the server holds %d" % (done, held))
                    harness.check(earlier - done <= BEHIND + 1024,
                                  "the window shows %d bytes done while the server holds %d already"
                                  % (done, earlier))
                else:
                    harness.check(whole, "the window went on to second.txt before first.bin was confirmed")
            return "Ready." in texts and samples

        harness.wait_until(sample, 90, "the uploads to end", interval=0.3)
        harness.check(len([s for s in samples if s[0] == "first.bin"]) >= 3,
                      "the window was sampled a few times during first.bin: %r" % samples)
        harness.expect_same_file(os.path.join(root, "first.bin"), first)
        harness.check(sorted(os.listdir(root)) == ["first.bin", "second.txt"],
                      "the server holds the two files alone: %r" % os.listdir(root))
        w.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
