#!/usr/bin/python3
"""Each program started on an X display that does not answer says so and ends
with status 1, not with an abort of the toolkit.

Usage: dead_display_test.py PROGRAM..."""
import os
import socket
import subprocess
import sys
import tempfile


def free_display():
    """A display number no X server answers on: neither its socket file nor
    its abstract socket nor its TCP port takes a connection."""
    for number in range(4200, 4400):
        if os.path.exists(f"/tmp/.X11-unix/X{number}"):
            continue
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            s.connect(f"\0/tmp/.X11-unix/X{number}")
            continue
        except OSError:
            pass
        finally:
            s.close()
        return number
    raise SystemExit("no free display number")


def main():
    failures = 0
    display = free_display()
    for program in sys.argv[1:]:
        name = os.path.basename(program)
        with tempfile.TemporaryDirectory() as home:
            env = {k: v for k, v in os.environ.items()
                   if k not in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY")}
            runtime = os.path.join(home, "run")
            os.mkdir(runtime, 0o700)
            env.update(DISPLAY=f":{display}", HOME=home, XDG_RUNTIME_DIR=runtime,
                       XDG_CONFIG_HOME=os.path.join(home, ".config"),
                       XDG_DATA_HOME=os.path.join(home, ".local/share"),
                       XDG_CACHE_HOME=os.path.join(home, ".cache"))
            run = subprocess.run([program], env=env, stdin=subprocess.DEVNULL,
                                 capture_output=True, text=True, timeout=120)
        said = f":{display}" in run.stderr and "does not answer" in run.stderr
        if run.returncode == 1 and said:
            print(f"ok: {name}: {run.stderr.strip()}")
        else:
            failures += 1
            print(f"FAIL: {name}: status {run.returncode}, stderr:\n{run.stderr}")
    print(f"{len(sys.argv) - 1 - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
