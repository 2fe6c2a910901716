#!/usr/bin/env python3
"""What a test run leaves behind: run by CTest first ("start") and last
("check") around every other test.

The tests of a build folder run with TMPDIR set to a folder of their own (the
run's temporary folder), and each test program makes its own desktop and
temporary folder in it, removed when the program ends. At the end this
folder must hold nothing that was not there at the start; neither may the
user's HOME and XDG folders hold new files of these programs or their tests,
nor /tmp the files that tests once wrote there under fixed names, nor may a
process started by the tests still run (a process is the tests' when its
TMPDIR is in the run's folder, or its command line names that folder).

    leftovers.py start --run-tmp DIR --state FILE
    leftovers.py check --run-tmp DIR --state FILE [--settle SECONDS]

"start" records what is there already (what an earlier run left was judged
by that run); "check" lists what is new and exits 1 on anything. A process
or a file that goes away within the settle time (a server still ending) is
not counted. Other programs of the machine are not judged: only the run's
own folder, the names of these programs and their tests in the user's
folders, and the fixed names in /tmp (those only under CI=true, where the
run has the machine to itself; elsewhere they are shown).
"""
import argparse
import fnmatch
import json
import os
import re
import sys
import time

# Names of these programs' and their tests' files in the user's folders.
OURS = re.compile(r"^(ty[a-z]*[-.]|tessaray|brimfile|org\.tessaray\.|org\.brimfile\.)", re.IGNORECASE)
# Names that tests wrote straight into /tmp (two runs on one machine shared
# them), and the runtime folders that desktops make there when their own
# folder's path is too long for a socket's.
FIXED_IN_TMP = ("ty-local-viewer-*.png", "ty-menu-shots", "brimfile-list-window.png", "ty-run-*")


def user_folders():
    """The user's HOME and XDG folders, as this run's environment names them."""
    home = os.path.expanduser("~")
    folders = {
        home,
        os.environ.get("XDG_CONFIG_HOME") or os.path.join(home, ".config"),
        os.environ.get("XDG_DATA_HOME") or os.path.join(home, ".local", "share"),
        os.environ.get("XDG_CACHE_HOME") or os.path.join(home, ".cache"),
        os.environ.get("XDG_STATE_HOME") or os.path.join(home, ".local", "state"),
    }
    if os.environ.get("XDG_RUNTIME_DIR"):
        folders.add(os.environ["XDG_RUNTIME_DIR"])
    return sorted(folders)


def entries(folder, keep=lambda name: True):
    """{path: modification time} of the entries of a folder that keep() accepts."""
    found = {}
    try:
        names = os.listdir(folder)
    except OSError:
        return found
    for name in names:
        if not keep(name):
            continue
        path = os.path.join(folder, name)
        try:
            found[path] = os.lstat(path).st_mtime_ns
        except OSError:
            pass
    return found


def fixed_in_tmp(name):
    return any(fnmatch.fnmatchcase(name, pattern) for pattern in FIXED_IN_TMP)


def files(run_tmp):
    """Every entry that is judged, with its modification time."""
    found = entries(run_tmp)
    tmp = "/tmp"
    if os.path.realpath(run_tmp) != os.path.realpath(tmp):
        found.update(entries(tmp, fixed_in_tmp))
    for folder in user_folders():
        found.update(entries(folder, lambda name: OURS.match(name) is not None))
    return found


def ancestors():
    pids, pid = set(), os.getpid()
    while pid > 1 and pid not in pids:
        pids.add(pid)
        try:
            with open("/proc/%d/stat" % pid) as f:
                pid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            break
    return pids


def processes(run_tmp):
    """{pid: command line} of the processes started by the tests, less this
    one and those it runs under."""
    marker = os.path.realpath(run_tmp)
    tmpdir = re.compile(rb"(^|\0)TMPDIR=" + re.escape(marker.encode()) + rb"(/|\0|$)")
    mine = ancestors()
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) in mine:
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                cmdline = f.read()
            with open("/proc/%s/stat" % entry) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if state == "Z" or not cmdline:
            continue   # a zombie, or a kernel thread
        try:
            with open("/proc/%s/environ" % entry, "rb") as f:
                environ = f.read()
        except OSError:
            environ = b""
        if tmpdir.search(environ) or marker.encode() in cmdline:
            found[int(entry)] = cmdline.replace(b"\0", b" ").decode(errors="replace").strip()
    return found


def start(args):
    os.makedirs(args.run_tmp, exist_ok=True)
    state = {"files": files(args.run_tmp), "processes": sorted(processes(args.run_tmp))}
    with open(args.state + ".new", "w") as f:
        json.dump(state, f)
    os.replace(args.state + ".new", args.state)
    print("leftovers: %d entries and %d processes there before the tests" % (len(state["files"]),
                                                                           len(state["processes"])))
    return 0


def left(args, state):
    before = state["files"]
    new_files = sorted(p for p, mtime in files(args.run_tmp).items() if p not in before or
                       (not p.startswith(args.run_tmp + "/") and before[p] != mtime))
    new_processes = {pid: cmd for pid, cmd in processes(args.run_tmp).items() if pid not in state["processes"]}
    return new_files, new_processes


def check(args):
    try:
        with open(args.state) as f:
            state = json.load(f)
    except (OSError, ValueError):
        print("leftovers: nothing was recorded before the tests (%s); run the whole fixture" % args.state)
        return 1
    deadline = time.monotonic() + args.settle
    while True:
        new_files, new_processes = left(args, state)
        if (not new_files and not new_processes) or time.monotonic() > deadline:
            break
        time.sleep(0.5)
    # The fixed names in /tmp are judged under CI=true, where the run has the
    # machine to itself; elsewhere another checkout's run may have written
    # them, and they are only shown.
    if os.environ.get("CI") != "true":
        for path in [p for p in new_files if os.path.dirname(p) == "/tmp"]:
            print("leftovers: note: %s is new or changed (not judged outside CI: another run on this machine "
                  "may have written it)" % path)
        new_files = [p for p in new_files if os.path.dirname(p) != "/tmp"]
    for path in new_files:
        print("leftovers: left behind: %s" % path)
    for pid, cmd in sorted(new_processes.items()):
        print("leftovers: still running: %d %s" % (pid, cmd))
    if new_files or new_processes:
        print("leftovers: the tests left %d files and %d processes" % (len(new_files), len(new_processes)))
        return 1
    print("leftovers: the tests left nothing behind")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("step", choices=("start", "check"))
    parser.add_argument("--run-tmp", required=True)
    parser.add_argument("--state", required=True)
    parser.add_argument("--settle", type=float, default=60)
    args = parser.parse_args()
    args.run_tmp = os.path.realpath(args.run_tmp)
    return start(args) if args.step == "start" else check(args)


if __name__ == "__main__":
    sys.exit(main())
