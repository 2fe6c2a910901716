#!/usr/bin/env python3
"""Idle means idle: after a refused log-in ("Login incorrect.") and its
message, the window is not connected and nothing of it keeps moving; its
main thread sleeps until something happens instead of waking many times a
second for a busy bar that has nothing left to show."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402

# Wake-ups a second of the idle main thread that are still taken as idle
# (a moving busy bar wakes it some 75 times a second).
IDLE_WAKES = 20
QUIET_SECONDS = 3.0


def wakes(pid):
    """How often the program's main thread has been switched out so far."""
    total = 0
    with open("/proc/%d/task/%d/status" % (pid, pid)) as f:
        for line in f:
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                total += int(line.split()[1])
    return total


def journey(j):
    with j.desktop() as d:
        root = os.path.join(d.work, "server")
        harness.write_file(os.path.join(root, "small.txt"), "a few bytes\n")
        server = d.pureftpd(root, user="tester", password="Idle-right-1")
        app = d.start(j.binary)
        w = steps.main_window(d, app)
        steps.quick_connect(d, w, server, password="Idle-wrong-2", listed=False)
        question = harness.wait_until(lambda: [x for x in d.find_windows(steps.QUESTION, pid=app.pid)
                                               if x.id != w.id], 40, "the refusal to be shown")[0]
        question.activate()
        d.click(*steps.dialog_point(d, question, steps.QUESTION_YES))
        steps.wait_gone(question)
        steps.wait_text(w, r"^Not connected\.$")

        # A quiet while, with nobody asking the program anything.
        before, start = wakes(app.pid), time.monotonic()
        harness.pause(QUIET_SECONDS)
        rate = (wakes(app.pid) - before) / (time.monotonic() - start)
        harness.log("the idle main thread woke %.1f times a second" % rate)
        harness.check(rate < IDLE_WAKES, "the idle window wakes %.1f times a second" % rate)

        w.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
