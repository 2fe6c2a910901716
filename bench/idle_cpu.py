#!/usr/bin/env python3
"""How much of a core each program uses while nothing happens.

Run by bench/idle_cpu.sh (see README.md). Each program runs on a desktop of
its own, as the journeys start it (tests/journeys/harness.py: a fresh HOME,
Xvfb, openbox, a session bus, servers on loopback, input through XTEST):

  tessaray  the local viewer, a viewer of an FTP site (vsftpd, anonymous)
            and a viewer of a shell site (the rexec fixture, kind UNIX);
  brimfile  its main window connected to vsftpd, and a second main window;
  brimfile-refused  its main window whose log-in was refused (pure-ftpd, a
            wrong password), the server's refusal left open on the screen.

Once every window shows its files the desktop is left alone for SETTLE
seconds, then the program's CPU time (user + system, all its threads, from
/proc/PID/stat) is read over ROUNDS windows of SECONDS each. It prints each
round's per cent of one core, the median, the threads that used the most,
and for reference the scheduler's run time, the wake-ups a second and the
X server's share (a window that redraws for nothing keeps it busy too).

    idle_cpu.py --tessaray BINARY --brimfile BINARY --source REPO [--only NAME]
    (--only brimfile-refused measures that case with the --brimfile binary)
"""
import argparse
import os
import re
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "journeys"))
import harness  # noqa: E402
import tysteps  # noqa: E402
import brimsteps  # noqa: E402

TARGET = 1.0   # per cent of one core
TICK = os.sysconf("SC_CLK_TCK")


def _stat_ticks(path):
    """utime + stime of a /proc stat file, in clock ticks."""
    with open(path) as f:
        text = f.read()
    fields = text[text.rindex(")") + 2:].split()
    return int(fields[11]) + int(fields[12])


def cpu_seconds(pid):
    return _stat_ticks("/proc/%d/stat" % pid) / TICK


def run_seconds_and_wakes(pid):
    """{tid: (run time in seconds, wake-ups)} of every thread: the run time
    by the scheduler's nanosecond accounting (/proc/PID/task/*/schedstat),
    the wake-ups as voluntary context switches (went to sleep, woke again)."""
    out = {}
    base = "/proc/%d/task" % pid
    for tid in os.listdir(base):
        try:
            with open(os.path.join(base, tid, "schedstat")) as f:
                run = int(f.read().split()[0]) / 1e9
            with open(os.path.join(base, tid, "status")) as f:
                m = re.search(r"^voluntary_ctxt_switches:\s*(\d+)", f.read(), re.M)
            out[int(tid)] = (run, int(m.group(1)) if m else 0)
        except OSError:
            continue
    return out


def run_and_wake_growth(before, after):
    """Run seconds and wake-ups between two samples, of the threads in both."""
    run = sum(after[t][0] - before[t][0] for t in after if t in before)
    wakes = sum(after[t][1] - before[t][1] for t in after if t in before)
    return run, wakes


def thread_ticks(pid):
    """{(tid, name): ticks} of every thread of the process."""
    out = {}
    base = "/proc/%d/task" % pid
    for tid in os.listdir(base):
        try:
            with open(os.path.join(base, tid, "comm")) as f:
                name = f.read().strip()
            out[(int(tid), name)] = _stat_ticks(os.path.join(base, tid, "stat"))
        except OSError:
            continue
    return out


def measure(d, app, rounds, seconds):
    """Per cent of one core used by the program (and by the X server) in
    each round of `seconds`; prints the busiest threads over all rounds."""
    xvfb = [p for name, p in d._procs if name == "Xvfb"][0]
    shares, x_shares, run_shares, wake_rates = [], [], [], []
    threads_before = thread_ticks(app.pid)
    for r in range(1, rounds + 1):
        harness.check(app.running(), "%s is still running" % app.name)
        t0, c0, x0 = time.monotonic(), cpu_seconds(app.pid), cpu_seconds(xvfb.pid)
        sched0 = run_seconds_and_wakes(app.pid)
        time.sleep(seconds)
        t1, c1, x1 = time.monotonic(), cpu_seconds(app.pid), cpu_seconds(xvfb.pid)
        ran, woke = run_and_wake_growth(sched0, run_seconds_and_wakes(app.pid))
        share = 100.0 * (c1 - c0) / (t1 - t0)
        x_share = 100.0 * (x1 - x0) / (t1 - t0)
        run_share = 100.0 * ran / (t1 - t0)
        wake_rate = woke / (t1 - t0)
        shares.append(share)
        x_shares.append(x_share)
        run_shares.append(run_share)
        wake_rates.append(wake_rate)
        print("   round %d of %d: %6.2f %% of a core   (run time %5.2f %%, %5.1f wake-ups/s; X server %5.2f %%)"
              % (r, rounds, share, run_share, wake_rate, x_share), flush=True)
    threads_after = thread_ticks(app.pid)
    busy = sorted(((threads_after[k] - threads_before.get(k, 0), k) for k in threads_after), reverse=True)
    total = rounds * seconds
    shown = [(t, k) for t, k in busy if t > 0][:6]
    if shown:
        print("   busiest threads: " + ", ".join("%s[%d] %.2f %%" % (k[1], k[0], 100.0 * t / TICK / total)
                                                for t, k in shown), flush=True)
    return (statistics.median(shares), statistics.median(run_shares), statistics.median(wake_rates),
            statistics.median(x_shares))


def settle(d, seconds):
    # The pointer rests on the empty desktop, away from every window.
    d.move(harness.SCREEN[0] - 2, harness.SCREEN[1] - 2)
    time.sleep(seconds)


def tessaray(d, binary, work):
    ftp_root = os.path.join(work, "ftp-root")
    for i in range(40):
        harness.write_file(os.path.join(ftp_root, "folder %d" % (i % 4), "file %02d.txt" % i), "x" * i)
        harness.write_file(os.path.join(ftp_root, "file %02d.bin" % i), os.urandom(100 * i))
    shell_home = os.path.join(work, "shell-home")
    for i in range(40):
        harness.write_file(os.path.join(shell_home, "remote %02d.txt" % i), "y" * i)
    os.makedirs(os.path.join(shell_home, "remote folder"), exist_ok=True)
    for i in range(20):
        harness.write_file(os.path.join(d.home, "local %02d.txt" % i), "z" * i)
    ftp = d.vsftpd(ftp_root)
    shell = d.rexec(home=shell_home)

    app = d.start(binary, name="tessaray")
    local = d.wait_window("^home$", deadline=30, pid=app.pid)
    local.find(name="local 00.txt", role="list item", deadline=30)

    # The shell site from the login panel shown at the start; UNIX is the
    # last kind of the pop-up, chosen by keyboard.
    login = tysteps.login_panel(d, app)
    login.click_control(role="combo box", name="FTP")
    harness.pause(0.5)
    d.key("Up")
    d.key("Return")
    harness.wait_until(lambda: login.find_all(role="combo box", name="UNIX"), 10, "the kind UNIX chosen")
    shell_site = tysteps.log_in(d, app, shell, login=login)
    shell_site.find(name="remote 00.txt", role="list item", deadline=30)

    # The FTP site from a new login panel.
    before = {w.id for w in d.find_windows(r"127\.0\.0\.1", pid=app.pid)}
    shell_site.activate()
    d.key("ctrl+n")
    login = tysteps.login_panel(d, app)
    login.fill("Host:", "ftp://anonymous@127.0.0.1:%d/" % ftp.port)
    d.key("Return")
    fresh = harness.wait_until(lambda: [w for w in d.find_windows(r"127\.0\.0\.1", pid=app.pid)
                                        if w.id not in before], 30, "the FTP site's viewer")
    ftp_site = fresh[0]
    ftp_site.find(name="file 00.bin", role="list item", deadline=30)

    local.move(5, 40)
    shell_site.move(430, 40)
    ftp_site.move(855, 40)
    harness.log("windows: %r" % d.windows())
    return app


def brimfile(d, binary, work):
    ftp_root = os.path.join(work, "ftp-root")
    for i in range(40):
        harness.write_file(os.path.join(ftp_root, "folder %d" % (i % 4), "file %02d.txt" % i), "x" * i)
        harness.write_file(os.path.join(ftp_root, "file %02d.bin" % i), os.urandom(100 * i))
    ftp = d.vsftpd(ftp_root)

    app = d.start(binary, name="brimfile")
    w = brimsteps.main_window(d, app)
    brimsteps.quick_connect(d, w, ftp)
    brimsteps.wait_ready(w, 30)
    w.activate()
    d.key("ctrl+n")
    harness.wait_until(lambda: len(d.find_windows(brimsteps.TITLE, pid=app.pid)) >= 2, 30,
                       "a second main window")
    harness.log("windows: %r" % d.windows())
    return app


def brimfile_refused(d, binary, work):
    ftp = d.pureftpd(os.path.join(work, "ftp-root"), user="tester", password="right-secret")
    app = d.start(binary, name="brimfile")
    w = brimsteps.main_window(d, app)
    brimsteps.quick_connect(d, w, ftp, password="a-wrong-guess", listed=False)
    harness.wait_until(lambda: [x for x in d.find_windows(brimsteps.QUESTION, pid=app.pid) if x.id != w.id], 40,
                       "the refusal to be shown")
    harness.log("windows: %r" % d.windows())
    return app


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tessaray")
    parser.add_argument("--brimfile")
    parser.add_argument("--source", required=True)
    parser.add_argument("--only", choices=("tessaray", "brimfile", "brimfile-refused"))
    parser.add_argument("--rounds", type=int, default=int(os.environ.get("ROUNDS", "5")))
    parser.add_argument("--seconds", type=float, default=float(os.environ.get("SECONDS_PER_ROUND", "30")))
    parser.add_argument("--settle", type=float, default=float(os.environ.get("SETTLE", "10")))
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()

    missing = harness.missing_tools()
    if missing:
        print("idle_cpu: the desktop needs %s" % ", ".join(missing), file=sys.stderr)
        return 1
    work = tempfile.mkdtemp(prefix="idle-cpu-", dir=os.environ.get("TMPDIR", "/tmp"))
    programs = [("tessaray", args.tessaray, tessaray), ("brimfile", args.brimfile, brimfile),
                ("brimfile-refused", args.brimfile, brimfile_refused)]
    results = []
    for name, binary, setup in programs:
        if args.only and args.only != name:
            continue
        if not binary:
            continue
        print("== %s: %d rounds of %g s after %g s of rest" % (name, args.rounds, args.seconds, args.settle),
              flush=True)
        folder = os.path.join(work, name)
        with harness.Desktop(folder, source=args.source, name=name) as d:
            app = setup(d, os.path.abspath(binary), folder)
            settle(d, args.settle)
            figures = measure(d, app, args.rounds, args.seconds)
            harness.check(app.running(), "%s is still running" % name)
        results.append((name,) + figures)

    print("== medians (target: under %g %% of one core)" % TARGET)
    for name, median, run_median, wakes, x_median in results:
        print("   %-9s %6.2f %% of a core   %s   (run time %5.2f %%, %5.1f wake-ups/s; X server %5.2f %%)"
              % (name, median, "met" if median < TARGET else "missed", run_median, wakes, x_median))
    if not args.keep:
        import shutil
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except harness.JourneyFailure as e:
        print("idle_cpu: %s" % e, file=sys.stderr)
        sys.exit(1)
