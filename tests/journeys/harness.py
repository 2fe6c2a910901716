"""Journeys: the programs driven whole, as a user drives them.

A journey starts the real program of the build on a desktop of its own: a
fresh HOME and XDG folders, an Xvfb display with a window manager (openbox
unless the journey or JOURNEY_WINDOW_MANAGER names another of
WINDOW_MANAGERS), a private D-Bus session bus with an unlocked gnome-keyring, and the servers
it needs on loopback. It gives input only through the X server's XTEST
extension (xdotool; a desktop made with x_in_process=True sends the same
events from the journey's own process) and checks what a user would check:
windows and their titles, texts shown (read through the accessibility
tree), files on disk and on the servers, and the program's exit status.

    import harness

    def journey(j):
        with j.desktop() as d:
            app = d.start(j.binary)
            d.wait_window("^Home$", deadline=20)
            d.key("ctrl+q")
            harness.check(app.wait_exit(20) == 0, "the quit ends with status 0")

    harness.run(journey)

Every wait has a deadline in seconds, multiplied by SCALE (the environment's
JOURNEY_TIME_SCALE; else 3 under CI=true or in a sanitizer build, else 1),
and more while the machine is busier than its processors (machine_scale()).
When a journey fails, a screenshot of the screen, the program's output and
the servers' logs are kept in the work folder and their paths printed; a
journey that passes removes its work folder.
"""

import argparse
import collections
import ctypes
import ctypes.util
import filecmp
import json
import os
import pwd
import re
import select
import shutil
import signal
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import time
import traceback
import zlib

# Exit status that CTest reads as "skipped".
SKIPPED = 77
# The tools a desktop needs, with the Debian package of each.
TOOLS = {
    "Xvfb": "xvfb",
    "openbox": "openbox",
    "xdotool": "xdotool",
    "xprop": "x11-utils",
    "xwininfo": "x11-utils",
    "xwd": "x11-apps",
    "dbus-daemon": "dbus-daemon",
    "dbus-send": "dbus-bin",
    "gnome-keyring-daemon": "gnome-keyring",
}
SCREEN = (1280, 1024)
# The window managers a desktop can run: the command of each (its display
# comes from DISPLAY) and its Debian package. openbox is the default; a
# journey asks for another with j.desktop(window_manager=...), and
# JOURNEY_WINDOW_MANAGER changes the default (to run any journey under
# another one).
WINDOW_MANAGERS = {
    "openbox": (["openbox", "--sm-disable"], "openbox"),
    # Its taskbar takes the foot of the screen.
    "icewm": (["icewm"], "icewm"),
}
DEFAULT_WINDOW_MANAGER = os.environ.get("JOURNEY_WINDOW_MANAGER") or "openbox"
IN_CI = os.environ.get("CI") == "true"


def _default_scale():
    value = os.environ.get("JOURNEY_TIME_SCALE")
    if value:
        return max(float(value), 0.1)
    return 3.0 if IN_CI else 1.0


# Deadlines are multiplied by this factor (run() raises it for sanitizer builds).
SCALE = _default_scale()


class JourneyFailure(Exception):
    """A check of the journey failed, or a wait passed its deadline."""


def check(condition, what):
    """Fails the journey with `what` unless `condition` holds."""
    if not condition:
        raise JourneyFailure(what)


def log(*parts):
    print("[%7.2f]" % (time.monotonic() - _START), *parts, flush=True)


_START = time.monotonic()


def machine_scale():
    """SCALE, raised by the machine's load: with more runnable processes than
    processors, each gets that much less time (load 40 on 8 processors: 5).
    Read anew at every look, so a wait lasts longer while others run."""
    try:
        busy = os.getloadavg()[0] / (os.cpu_count() or 1)
    except OSError:
        busy = 1.0
    return max(SCALE, min(busy, 10.0))


def wait_until(predicate, deadline, what, interval=0.1):
    """Calls predicate until it answers something true, which is returned.
    Fails with `what` once `deadline` seconds (times machine_scale()) have
    passed."""
    start = time.monotonic()
    while True:
        value = predicate()
        if value:
            return value
        waited = time.monotonic() - start
        if waited >= deadline * machine_scale():
            raise JourneyFailure("waited %.0f s for %s (load %.1f)" % (waited, what, os.getloadavg()[0]))
        time.sleep(interval)


def pause(seconds):
    """A short pause between input events (scaled): never a wait for a result."""
    time.sleep(seconds * SCALE)


# --- files ---------------------------------------------------------------------------------

def tree_differences(a, b):
    """The differences between two trees (names, types, link targets, bytes),
    one text each; empty when they are the same."""
    out = []

    def kind(path):
        st = os.lstat(path)
        if stat.S_ISLNK(st.st_mode):
            return "link"
        if stat.S_ISDIR(st.st_mode):
            return "folder"
        if stat.S_ISREG(st.st_mode):
            return "file"
        return "other"

    def walk(x, y, rel):
        if not os.path.lexists(x) or not os.path.lexists(y):
            out.append("%s: %s" % (rel or ".", "missing on the left" if not os.path.lexists(x)
                                   else "missing on the right"))
            return
        kx, ky = kind(x), kind(y)
        if kx != ky:
            out.append("%s: a %s and a %s" % (rel or ".", kx, ky))
        elif kx == "link":
            if os.readlink(x) != os.readlink(y):
                out.append("%s: links to %r and %r" % (rel, os.readlink(x), os.readlink(y)))
        elif kx == "file":
            if not same_file(x, y):
                out.append("%s: the bytes differ (%d and %d bytes)" % (rel, os.path.getsize(x),
                                                                        os.path.getsize(y)))
        elif kx == "folder":
            nx, ny = set(os.listdir(x)), set(os.listdir(y))
            for n in sorted(nx - ny):
                out.append("%s: only on the left" % os.path.join(rel, n))
            for n in sorted(ny - nx):
                out.append("%s: only on the right" % os.path.join(rel, n))
            for n in sorted(nx & ny):
                walk(os.path.join(x, n), os.path.join(y, n), os.path.join(rel, n))

    walk(a, b, "")
    return out


def unwritable_folder():
    """A folder in which the kernel lets no one create files, root included
    (of sysfs or procfs); None where the system has none of them."""
    for folder in ("/sys/kernel/mm", "/proc/sys/vm"):
        if not os.path.isdir(folder):
            continue
        probe = os.path.join(folder, "journey-probe")
        try:
            os.close(os.open(probe, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600))
        except OSError:
            return folder
        os.unlink(probe)
    return None


def same_tree(a, b):
    """Whether two trees hold the same names, types, link targets and bytes."""
    return not tree_differences(a, b)


def is_beginning_of(path, source):
    """Whether the file at path holds the first bytes of the file source
    (read a block at a time: a source may be far larger than memory)."""
    block = 1 << 20
    with open(path, "rb") as a, open(source, "rb") as b:
        while True:
            part = a.read(block)
            if not part:
                return True
            if b.read(len(part)) != part:
                return False


def same_file(a, b):
    """Whether two files hold the same bytes."""
    try:
        return filecmp.cmp(a, b, shallow=False)
    except OSError:
        return False


def bytes_in(folder):
    """The bytes in the folder's files (not its subfolders), whatever their names."""
    return sum(os.path.getsize(os.path.join(folder, n)) for n in os.listdir(folder)
               if os.path.isfile(os.path.join(folder, n)))


def files_holding(folder, needle, skip=()):
    """The files under the folder that hold the text or bytes, less the paths
    (files or folders) in skip."""
    needle = needle.encode() if isinstance(needle, str) else needle
    found = []
    for base, dirs, files in os.walk(folder):
        dirs[:] = [x for x in dirs if os.path.join(base, x) not in skip]
        for name in files:
            path = os.path.join(base, name)
            if path in skip:
                continue
            try:
                with open(path, "rb") as f:
                    if needle in f.read():
                        found.append(path)
            except OSError:
                pass
    return found


def expect_same_tree(a, b):
    diffs = tree_differences(a, b)
    check(not diffs, "%s and %s differ: %s" % (a, b, "; ".join(diffs[:10])))


def expect_same_file(a, b):
    check(same_file(a, b), "%s and %s differ" % (a, b))


def write_file(path, data=b""):
    """Writes a file, its folders made as needed."""
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(data.encode() if isinstance(data, str) else data)
    return path


# --- processes -----------------------------------------------------------------------------

def _die_with_parent():
    # Started children end with the journey even when it is killed.
    try:
        import ctypes
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    except Exception:
        pass


def _spawn(args, env, stdout=None, stderr=None, stdin=subprocess.DEVNULL, pass_fds=()):
    return subprocess.Popen(args, env=env, stdin=stdin, stdout=stdout, stderr=stderr,
                            start_new_session=True, preexec_fn=_die_with_parent, pass_fds=pass_fds)


def _end_group(proc, grace=3.0):
    """Ends a process started by _spawn and everything in its group."""
    if proc is None:
        return
    for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, 5.0)):
        if proc.poll() is not None:
            break
        try:
            os.killpg(proc.pid, sig)
        except OSError:
            pass
        try:
            proc.wait(timeout=wait)
        except subprocess.TimeoutExpired:
            pass
    # The group's other members, once the leader is gone.
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except OSError:
        pass


def free_port():
    """A loopback port that nothing listens on right now."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def accepts(port, host="127.0.0.1"):
    try:
        with socket.create_connection((host, port), timeout=1):
            return True
    except OSError:
        return False


def _tail(path, lines=40):
    try:
        with open(path, "rb") as f:
            text = f.read().decode("utf-8", "replace")
    except OSError:
        return ""
    return "\n".join(text.splitlines()[-lines:])


SANITIZER_REPORT = re.compile(r"ERROR: (AddressSanitizer|LeakSanitizer|ThreadSanitizer)|"
                              r"runtime error: |SUMMARY: UndefinedBehaviorSanitizer")


class App:
    """A program started on a desktop; its output goes to files of the work folder."""

    def __init__(self, desktop, binary, args, env, name):
        self.desktop = desktop
        self.name = name
        self.stdout_path = os.path.join(desktop.work, name + ".stdout")
        self.stderr_path = os.path.join(desktop.work, name + ".stderr")
        self._out = open(self.stdout_path, "wb")
        self._err = open(self.stderr_path, "wb")
        self.args = [binary] + list(args)
        self.proc = _spawn(self.args, env, stdout=self._out, stderr=self._err)
        self.pid = self.proc.pid
        self.status = None
        log("started %s (pid %d): %s" % (name, self.pid, " ".join(self.args)))

    def running(self):
        return self.proc.poll() is None

    def stderr(self):
        if not self._err.closed:
            self._err.flush()
        try:
            with open(self.stderr_path, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def sanitizer_report(self):
        """The sanitizer's report in the program's output, or ''."""
        text = self.stderr()
        m = SANITIZER_REPORT.search(text)
        return text[max(0, m.start() - 200):m.start() + 3000] if m else ""

    def wait_exit(self, deadline=20):
        """Waits for the program to end and answers its exit status (minus the
        signal's number when a signal ended it). A sanitizer's report fails
        the journey."""
        try:
            self.status = self.proc.wait(timeout=deadline * SCALE)
        except subprocess.TimeoutExpired:
            raise JourneyFailure("%s did not end within %.0f s" % (self.name, deadline * SCALE))
        self._close()
        report = self.sanitizer_report()
        check(not report, "%s reported a fault:\n%s" % (self.name, report))
        log("%s ended with status %d" % (self.name, self.status))
        return self.status

    def expect_exit_ok(self, deadline=20):
        status = self.wait_exit(deadline)
        check(status == 0, "%s ended with status %d (%s); its stderr ends:\n%s"
              % (self.name, status, _status_text(status), _tail(self.stderr_path)))

    def stop(self):
        if self.proc.poll() is None:
            _end_group(self.proc)
        else:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except OSError:
                pass
        self._close()

    def _close(self):
        for f in (self._out, self._err):
            if not f.closed:
                f.close()


def _status_text(status):
    if status is None:
        return "still running"
    if status < 0:
        try:
            return "killed by " + signal.Signals(-status).name
        except ValueError:
            return "killed by signal %d" % -status
    return "exit %d" % status


# --- servers -------------------------------------------------------------------------------

class Server:
    """A server on loopback, started by the journey: host, port, user,
    password, root (the folder it serves, where it serves one) and logs."""

    def __init__(self, kind, folder, proc, port, user="", password="", root=None, logs=()):
        self.kind = kind
        self.folder = folder
        self.proc = proc
        self.host = "127.0.0.1"
        self.port = port
        self.user = user
        self.password = password
        self.root = root
        self.logs = list(logs)
        # Seconds a terminated server has to clean up before it is killed.
        self.stop_grace = 3.0

    def url(self, path="/", user=None):
        who = self.user if user is None else user
        scheme = "ftp"
        return "%s://%s%s:%d%s" % (scheme, (who + "@") if who else "", self.host, self.port, path)

    def running(self):
        return self.proc.poll() is None

    def kill(self):
        """Kills the server at once (SIGKILL to its whole group), as a crash would."""
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except OSError:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass

    def stop(self):
        _end_group(self.proc, grace=self.stop_grace)

    def log_text(self):
        return "\n".join(_tail(p, 10000) for p in self.logs if os.path.exists(p))


def _replace_all(text, values):
    for k, v in values.items():
        text = text.replace("@%s@" % k, str(v))
    return text


def _find_program(*candidates):
    for c in candidates:
        if os.path.isabs(c):
            if os.access(c, os.X_OK):
                return c
        else:
            p = shutil.which(c)
            if p:
                return p
    return None


# --- screenshots ---------------------------------------------------------------------------

def _xwd_pixels(xwd):
    """(width, height, rgb rows) of an XWD dump (TrueColor, 24 or 32 bits a pixel)."""
    fields = struct.unpack(">25I", xwd[:100])
    header_size, version, fmt, depth, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14:17]
    ncolors = fields[19]
    if version != 7 or fmt != 2 or bits_per_pixel not in (24, 32):
        raise ValueError("unsupported XWD image (version %d, format %d, %d bits a pixel)"
                         % (version, fmt, bits_per_pixel))
    data = xwd[header_size + 12 * ncolors:]
    step = bits_per_pixel // 8

    def index(mask):
        shift = (mask & -mask).bit_length() - 1
        b = shift // 8
        return b if byte_order == 0 else step - 1 - b

    ri, gi, bi = index(red_mask), index(green_mask), index(blue_mask)
    rows = []
    for y in range(height):
        row = data[y * bytes_per_line:y * bytes_per_line + width * step]
        out = bytearray(width * 3)
        out[0::3] = row[ri::step]
        out[1::3] = row[gi::step]
        out[2::3] = row[bi::step]
        rows.append(bytes(out))
    return width, height, rows


def xwd_to_png(xwd, png_path):
    """Writes the image of an XWD dump (TrueColor, 24 or 32 bits a pixel) as a PNG."""
    _rows_to_png(*_xwd_pixels(xwd), png_path)


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


_xlib = None
_X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, event: 0)


def _libx11():
    global _xlib
    if _xlib is None:
        lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        lib.XDefaultScreen.argtypes = [ctypes.c_void_p]
        lib.XRootWindow.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.XRootWindow.restype = ctypes.c_ulong
        lib.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.XGetImage.restype = ctypes.POINTER(_XImage)
        lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        lib.XFree.argtypes = [ctypes.c_void_p]
        lib.XSetErrorHandler(_X_ERROR_HANDLER)
        _xlib = lib
    return _xlib


def _screen_pixels(display):
    """(width, height, rgb rows) of what the screen shows: the root window's
    pixels as the X server holds them. xwd rebuilds a screen of several
    visuals window by window from their colour maps and leaves some windows
    of the programs black that are painted on the screen; this reads the
    screen itself. None when it cannot be read so."""
    try:
        x = _libx11()
    except OSError:
        return None
    dpy = x.XOpenDisplay(display.encode())
    if not dpy:
        return None
    try:
        screen = x.XDefaultScreen(dpy)
        width, height = x.XDisplayWidth(dpy, screen), x.XDisplayHeight(dpy, screen)
        image = x.XGetImage(dpy, x.XRootWindow(dpy, screen), 0, 0, width, height, 0xffffffff, 2)   # ZPixmap
        if not image:
            return None
        try:
            im = image.contents
            if im.bits_per_pixel != 32 or im.byte_order != 0 or \
                    (im.red_mask, im.green_mask, im.blue_mask) != (0xff0000, 0xff00, 0xff):
                return None
            data = ctypes.string_at(im.data, im.bytes_per_line * im.height)
            rows = []
            for y in range(im.height):
                line = data[y * im.bytes_per_line:y * im.bytes_per_line + im.width * 4]
                out = bytearray(im.width * 3)
                out[0::3] = line[2::4]
                out[1::3] = line[1::4]
                out[2::3] = line[0::4]
                rows.append(bytes(out))
            return im.width, im.height, rows
        finally:
            x.XFree(image.contents.data)
            x.XFree(image)
    finally:
        x.XCloseDisplay(dpy)


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


def _root_children(display):
    """[(id, viewable, override redirect)] of the root window's children,
    read in one connection to the X server (as `xwininfo -root -children`
    and one `xwininfo -id` a child tell it); None when it cannot be read so."""
    try:
        x = _libx11()
    except OSError:
        return None
    x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                             ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                             ctypes.POINTER(ctypes.c_uint)]
    x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_XWindowAttributes)]
    dpy = x.XOpenDisplay(display.encode())
    if not dpy:
        return None
    try:
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not x.XQueryTree(dpy, x.XRootWindow(dpy, x.XDefaultScreen(dpy)), ctypes.byref(root),
                            ctypes.byref(parent), ctypes.byref(children), ctypes.byref(count)):
            return None
        ids = [children[i] for i in range(count.value)]
        if children:
            x.XFree(children)
        out = []
        for wid in ids:
            attrs = _XWindowAttributes()
            if x.XGetWindowAttributes(dpy, wid, ctypes.byref(attrs)):
                out.append((wid, attrs.map_state == 2, bool(attrs.override_redirect)))   # IsViewable
        return out
    finally:
        x.XCloseDisplay(dpy)


_xtst = None


def _libxtst():
    """libXtst, for input events sent from this process (as xdotool sends them)."""
    global _xtst
    if _xtst is None:
        lib = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        lib.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                             ctypes.c_ulong]
        lib.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        lib.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        _xtst = lib
    return _xtst


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


class _XConnection:
    """A connection of this process to a desktop's X server, for a few reads
    (a context manager): what xdotool, xprop and xwininfo would tell, without
    starting one of them for each look (a start costs tens of milliseconds
    on a busy machine, and a sweep looks thousands of times). Raises OSError
    where it cannot be opened; the callers then start the X clients."""

    def __init__(self, display):
        self.x = x = _libx11()
        if not getattr(x, "_reads_typed", False):
            x.XInternAtom.restype = ctypes.c_ulong
            x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
            x.XGetAtomName.restype = ctypes.c_void_p
            x.XGetAtomName.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
            x.XGetWindowProperty.argtypes = [
                ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
                ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
            x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                               ctypes.POINTER(_XWindowAttributes)]
            x.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                                ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                                ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
            x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
            x.XFlush.argtypes = [ctypes.c_void_p]
            x.XStringToKeysym.restype = ctypes.c_ulong
            x.XStringToKeysym.argtypes = [ctypes.c_char_p]
            x.XKeysymToKeycode.restype = ctypes.c_ubyte
            x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
            x.XKeycodeToKeysym.restype = ctypes.c_ulong
            x.XKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int]
            x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                     ctypes.POINTER(_XEvent)]
            x._reads_typed = True
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise OSError("the display %s cannot be opened" % display)
        self.root = x.XRootWindow(self.dpy, x.XDefaultScreen(self.dpy))
        self._atoms = {}

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.x.XCloseDisplay(self.dpy)
        return False

    def atom(self, name):
        if name not in self._atoms:
            self._atoms[name] = self.x.XInternAtom(self.dpy, name.encode(), 0)
        return self._atoms[name]

    def atom_name(self, atom):
        p = self.x.XGetAtomName(self.dpy, atom)
        if not p:
            return ""
        try:
            return ctypes.string_at(p).decode("latin-1")
        finally:
            self.x.XFree(p)

    def prop(self, wid, name):
        """A property of any type: bytes (format 8), or a list of numbers
        (formats 16 and 32); None when the window has none (or is gone)."""
        kind, fmt, count, after = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        status = self.x.XGetWindowProperty(self.dpy, wid, self.atom(name), 0, 1 << 24, 0, 0, ctypes.byref(kind),
                                           ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after),
                                           ctypes.byref(data))
        if status != 0:
            return None
        try:
            if not kind.value or not data.value:
                return None
            n = count.value
            if fmt.value == 8:
                return ctypes.string_at(data.value, n)
            if fmt.value == 16:
                return list((ctypes.c_ushort * n).from_address(data.value))
            # Format 32 is held in longs.
            return list((ctypes.c_ulong * n).from_address(data.value))
        finally:
            if data.value:
                self.x.XFree(data)

    def numbers(self, wid, name):
        value = self.prop(wid, name)
        return value if isinstance(value, list) else []

    def title(self, wid):
        """As `xdotool getwindowname` tells it: _NET_WM_NAME, else WM_NAME."""
        for name in ("_NET_WM_NAME", "WM_NAME"):
            value = self.prop(wid, name)
            if isinstance(value, bytes) and value:
                return value.split(b"\0")[0].decode("utf-8", "replace")
        return ""

    def pid(self, wid):
        value = self.numbers(wid, "_NET_WM_PID")
        return int(value[0]) if value and value[0] else None

    def attributes(self, wid):
        attrs = _XWindowAttributes()
        if not self.x.XGetWindowAttributes(self.dpy, wid, ctypes.byref(attrs)):
            return None
        return attrs

    def close_window(self, wid):
        """Asks the window manager to close the window, as a task bar's
        Close does (_NET_CLOSE_WINDOW): it then asks the program, as for
        Alt+F4, but for this window whichever has the focus."""
        event = _XEvent()
        m = event.xclient
        m.type = 33   # ClientMessage
        m.window = wid
        m.message_type = self.atom("_NET_CLOSE_WINDOW")
        m.format = 32
        m.data[0] = 0   # now
        m.data[1] = 2   # from a pager or task bar
        redirect_and_notify = (1 << 20) | (1 << 19)
        self.x.XSendEvent(self.dpy, self.root, 0, redirect_and_notify, ctypes.byref(event))
        self.x.XSync(self.dpy, 0)

    def viewable(self, wid):
        attrs = self.attributes(wid)
        return attrs is not None and attrs.map_state == 2   # IsViewable

    def viewable_tree(self):
        """The viewable windows of the whole tree (the root's included), as
        `xdotool search --onlyvisible --name ""` finds them."""
        x = self.x
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        out, stack = set(), [self.root]
        while stack:
            wid = stack.pop()
            if self.viewable(wid):
                out.add(wid)
            root, parent = ctypes.c_ulong(), ctypes.c_ulong()
            children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
            if x.XQueryTree(self.dpy, wid, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                            ctypes.byref(count)):
                stack.extend(children[i] for i in range(count.value))
                if children:
                    x.XFree(children)
        return out

    def geometry(self, wid):
        """(x, y, w, h) of the window's area on screen, as `xwininfo -id`
        tells them (its "Absolute upper-left" corner); None when it is gone."""
        attrs = self.attributes(wid)
        if attrs is None:
            return None
        rx, ry, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        if not self.x.XTranslateCoordinates(self.dpy, wid, attrs.root, -attrs.border_width, -attrs.border_width,
                                            ctypes.byref(rx), ctypes.byref(ry), ctypes.byref(child)):
            return None
        return rx.value, ry.value, attrs.width, attrs.height

    # -- input (XTEST), as xdotool sends it ----------------------------------------------

    KEY_ALIASES = {"alt": "Alt_L", "ctrl": "Control_L", "control": "Control_L", "meta": "Meta_L",
                   "super": "Super_L", "shift": "Shift_L"}

    def chord(self, text):
        """The key codes to press for a chord such as "ctrl+shift+k" (a key
        of the keyboard map's second level with Shift), or None where a key
        of it is not on the map as one of its first two levels (xdotool
        remaps a spare key for it)."""
        codes = []
        for part in text.split("+"):
            if not part:
                return None
            sym = self.x.XStringToKeysym(self.KEY_ALIASES.get(part.lower(), part).encode())
            if not sym:
                return None
            code = self.x.XKeysymToKeycode(self.dpy, sym)
            if not code:
                return None
            if self.x.XKeycodeToKeysym(self.dpy, code, 0) == sym:
                codes.append(code)
            elif self.x.XKeycodeToKeysym(self.dpy, code, 1) == sym:
                shift = self.x.XKeysymToKeycode(self.dpy, self.x.XStringToKeysym(b"Shift_L"))
                if not shift:
                    return None
                codes += [shift, code]
            else:
                return None
        return codes

    def key_event(self, code, down):
        _libxtst().XTestFakeKeyEvent(self.dpy, code, 1 if down else 0, 0)
        self.x.XSync(self.dpy, 0)

    def button_event(self, button, down):
        _libxtst().XTestFakeButtonEvent(self.dpy, button, 1 if down else 0, 0)
        self.x.XSync(self.dpy, 0)

    def motion(self, x, y):
        _libxtst().XTestFakeMotionEvent(self.dpy, -1, int(x), int(y), 0)
        self.x.XSync(self.dpy, 0)


def _rows_to_png(width, height, rows, png_path):
    raw = b"".join(b"\0" + row for row in rows)

    def chunk(kind, body):
        c = kind + body
        return struct.pack(">I", len(body)) + c + struct.pack(">I", zlib.crc32(c) & 0xffffffff)

    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
    with open(png_path, "wb") as f:
        f.write(png)


# --- the accessibility tree ----------------------------------------------------------------

Rect = collections.namedtuple("Rect", "x y w h")


def _center(rect):
    return (rect.x + rect.w // 2, rect.y + rect.h // 2)


class Accessible(collections.namedtuple("Accessible", "role name text rect states")):
    """A control read from the accessibility tree: role, name, shown text,
    its rectangle on screen and its states (names such as 'enabled')."""

    @property
    def center(self):
        return _center(self.rect)


def _matches(pattern, value):
    if pattern is None:
        return True
    if isinstance(pattern, re.Pattern):
        return bool(pattern.search(value or ""))
    return pattern == value


class _AtSpi:
    """Reads the accessibility tree of the desktop's programs (never changes it)."""

    def __init__(self, desktop):
        self.desktop = desktop
        self._pyatspi = None

    def _module(self):
        if self._pyatspi is None:
            # The library reaches the desktop's bus through the environment.
            for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"):
                os.environ[k] = self.desktop.env[k]
            try:
                import pyatspi  # noqa: E402 (python3-pyatspi)
            except ImportError as e:
                raise JourneyFailure("the accessibility tree cannot be read: %s (package python3-pyatspi, "
                                     "run with the system's python3)" % e)
            pyatspi.setTimeout(int(5000 * SCALE), int(15000 * SCALE))
            self._pyatspi = pyatspi
        return self._pyatspi

    def application(self, pid):
        p = self._module()
        desktop = p.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            try:
                a = desktop.getChildAtIndex(i)
                if a is not None and a.get_process_id() == pid:
                    return a
            except Exception:
                continue
        return None

    def collect(self, pid, window_title=None, limit=20000, showing=True, prune=(), texts=True, nodes=False):
        """Every accessible of the program (of its window named window_title
        when given), in tree order, with its rectangle on screen. A read
        that needs less asks less: the controls of the roles in `prune` are
        read without what they hold, `texts=False` leaves their texts out,
        and `nodes=True` answers (accessible, node) pairs, a node to be read
        further with collect_below."""
        app = self.application(pid)
        if app is None:
            return []
        roots = []
        for i in range(app.childCount):
            try:
                w = app.getChildAtIndex(i)
            except Exception:
                continue
            if w is None:
                continue
            if window_title is None or _matches(window_title, w.name):
                roots.append(w)
        return self._walk(roots, limit, showing, prune, texts, nodes)

    def read_node(self, node, texts=True):
        """The accessible of a node (of collect's pairs) alone, without what
        it holds; None when it is not shown, or gone."""
        found = self._walk([node], 1, True, (), texts, False, only=True)
        return found[0] if found else None

    def collect_below(self, node, limit=20000, showing=True, texts=True):
        """The accessibles a node (of collect's pairs) holds, in tree order."""
        try:
            children = [node.getChildAtIndex(i) for i in range(min(node.childCount, 2000))]
        except Exception:
            return []
        return self._walk([c for c in children if c is not None], limit, showing, (), texts, False)

    def collect_menus(self, pid, window_title=None):
        """The accessibles of the program's menu bars (of its window named
        window_title when given) and of the menus open under them, read
        without the rest of its windows (a quicker read where only the menus
        matter)."""
        p = self._module()
        app = self.application(pid)
        if app is None:
            return []
        roots = []
        for i in range(app.childCount):
            try:
                w = app.getChildAtIndex(i)
                if w is None or not w.getState().contains(p.STATE_SHOWING):
                    continue
                if window_title is not None and not _matches(window_title, w.name):
                    continue
                for k in range(w.childCount):
                    c = w.getChildAtIndex(k)
                    if c is not None and c.getRoleName() in ("menu bar", "popup menu"):
                        roots.append(c)
            except Exception:
                continue
        return self._walk(roots, 20000, True)

    def _walk(self, roots, limit, showing, prune=(), texts=True, nodes=False, only=False):
        p = self._module()
        out = []
        stack = list(reversed(roots))
        while stack and len(out) < limit:
            node = stack.pop()
            try:
                states = node.getState()
                if showing and not states.contains(p.STATE_SHOWING):
                    continue
                state_names = frozenset(p.stateToString(s) for s in states.getStates())
                role = node.getRoleName()
                name = node.name or ""
                # The text of a text control; a control drawn by the
                # program itself gives its value as its description.
                text = ""
                if texts:
                    try:
                        t = node.queryText()
                        text = t.getText(0, t.characterCount)
                    except (NotImplementedError, Exception):
                        text = node.description or ""
                rect = Rect(0, 0, 0, 0)
                try:
                    e = node.queryComponent().getExtents(p.DESKTOP_COORDS)
                    rect = Rect(e.x, e.y, e.width, e.height)
                except (NotImplementedError, Exception):
                    pass
                a = Accessible(role, name, text, rect, state_names)
                out.append((a, node) if nodes else a)
                count = node.childCount if role not in prune and not only else 0
            except Exception:
                continue
            children = []
            for i in range(min(count, 2000)):
                try:
                    c = node.getChildAtIndex(i)
                except Exception:
                    c = None
                if c is not None:
                    children.append(c)
            stack.extend(reversed(children))
        return out

    def answer(self, pid):
        """Asks the program something its main thread answers (where one of
        its windows is), and waits for the answer."""
        app = self.application(pid)
        if app is None:
            return
        for i in range(app.childCount):
            try:
                w = app.getChildAtIndex(i)
                if w is not None:
                    w.queryComponent().getExtents(self._module().DESKTOP_COORDS)
                    return
            except Exception:
                continue


# --- the desktop ---------------------------------------------------------------------------

class Window:
    """A top-level window of the desktop, by its X window id."""

    def __init__(self, desktop, wid):
        self.desktop = desktop
        self.id = wid

    def __repr__(self):
        return "Window(0x%x %r)" % (self.id, self.title())

    def title(self):
        x = self.desktop._xlib()
        if x is not None:
            with x:
                return x.title(self.id)
        return self.desktop._x("xdotool", "getwindowname", str(self.id), check=False).rstrip("\n")

    def pid(self):
        x = self.desktop._xlib()
        if x is not None:
            with x:
                return x.pid(self.id)
        out = self.desktop._x("xdotool", "getwindowpid", str(self.id), check=False).strip()
        return int(out) if out.isdigit() else None

    def exists(self):
        """Whether the window is on screen (viewable)."""
        x = self.desktop._xlib()
        if x is not None:
            with x:
                return x.viewable(self.id)
        return self.id in self.desktop._visible_ids()

    def geometry(self):
        """(x, y, w, h) of the client area on screen, and the frame's extents
        (left, right, top, bottom) as .frame."""
        x = self.desktop._xlib()
        if x is not None:
            with x:
                g = x.geometry(self.id)
                check(g is not None, "the window 0x%x has no place on screen (it is gone)" % self.id)
                frame = x.numbers(self.id, "_NET_FRAME_EXTENTS")
            return Geometry(*g, tuple(int(v) for v in frame[:4]) if len(frame) >= 4 else (0, 0, 0, 0))
        out = self.desktop._x("xwininfo", "-id", str(self.id))

        def field(label):
            m = re.search(r"%s:\s*(-?\d+)" % label, out)
            check(m, "xwininfo gave no %s for the window 0x%x" % (label, self.id))
            return int(m.group(1))

        g = Geometry(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                     field("Height"), (0, 0, 0, 0))
        ext = self.desktop._x("xprop", "-id", str(self.id), "_NET_FRAME_EXTENTS", check=False)
        m = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", ext)
        if m:
            g = g._replace(frame=tuple(int(x) for x in m.groups()))
        return g

    def activate(self):
        """Raises the window and gives it the keyboard focus (through the window manager)."""
        def active():
            if self.desktop.active_window_id() == self.id:
                return True
            # Asked again: a request made while the program was busy is lost.
            self.desktop._x("xdotool", "windowactivate", str(self.id), check=False)
            time.sleep(0.3)
            return self.desktop.active_window_id() == self.id

        wait_until(active, 10, "the window %r to become active" % self.title(), interval=0.2)
        if self.desktop._x_in_process:
            # Input sent from this process follows at once, and the program
            # sends keys to the window it knows as focused: one question to
            # the program (answered by its main thread) lets it take in the
            # focus the window manager gave before the first key comes.
            self.accessibles(limit=1)
        # Active, but under a window that a program raised without the focus:
        # brought forward as a user would, by its title bar.
        deadline = time.time() + 3 * SCALE
        while self.covered_by() and time.time() < deadline:
            self.desktop._x("xdotool", "windowraise", str(self.id), check=False)
            time.sleep(0.3)
        above = self.covered_by()
        if above:
            log("the window %r stays under %r" % (self.title(), [Window(self.desktop, w).title() for w in above]))

    def covered_by(self):
        """The windows above this one in the window manager's stacking order
        that overlap it, but for those the window manager keeps above every
        window (a floating panel such as a program's operations panel):
        raising a window cannot bring it over them."""
        x = self.desktop._xlib()
        if x is not None:
            with x:
                ids = [int(i) for i in x.numbers(x.root, "_NET_CLIENT_LIST_STACKING")]
                if self.id not in ids:
                    return []

                def shown(wid):
                    # Only a window on screen covers another.
                    return x.geometry(wid) if x.viewable(wid) else None
                mine = shown(self.id)
                if mine is None:
                    return []
                mx, my, mw, mh = mine
                above = []
                for wid in ids[ids.index(self.id) + 1:]:
                    g = shown(wid)
                    if g and g[0] < mx + mw and mx < g[0] + g[2] and g[1] < my + mh and my < g[1] + g[3]:
                        if "_NET_WM_STATE_ABOVE" not in [x.atom_name(a) for a in x.numbers(wid, "_NET_WM_STATE")]:
                            above.append(wid)
                return above
        out = self.desktop._x("xprop", "-root", "_NET_CLIENT_LIST_STACKING", check=False)
        ids = [int(x, 16) for x in re.findall(r"0x[0-9a-fA-F]+", out)]
        if self.id not in ids:
            return []

        def rect(wid):
            # Only a window on screen covers another.
            if "Map State: IsViewable" not in self.desktop._x("xwininfo", "-id", str(wid), check=False):
                return None
            try:
                return Window(self.desktop, wid).geometry()
            except JourneyFailure:
                return None
        mine = rect(self.id)
        if mine is None:
            return []
        above = []
        for wid in ids[ids.index(self.id) + 1:]:
            g = rect(wid)
            if g and g.x < mine.x + mine.w and mine.x < g.x + g.w and g.y < mine.y + mine.h and mine.y < g.y + g.h:
                state = self.desktop._x("xprop", "-id", str(wid), "_NET_WM_STATE", check=False)
                if "_NET_WM_STATE_ABOVE" not in state:
                    above.append(wid)
        return above

    def wait_active(self, deadline=10):
        """Waits until the window is the active one both for the window
        manager and for the program itself (its accessible is 'active'): a
        click on a picture button of an inactive window only brings the
        window forward."""
        def active():
            roots = self.accessibles(limit=1)
            if self.desktop.active_window_id() == self.id and roots and "active" in roots[0].states:
                return True
            if self.desktop.active_window_id() != self.id:
                self.desktop._x("xdotool", "windowactivate", str(self.id), check=False)
            return False

        wait_until(active, deadline, "the window %r to become active for its program" % self.title(), interval=0.3)

    def click(self, rel_x, rel_y, button=1, double=False):
        """Clicks at a point relative to the client area's top-left corner."""
        g = self.geometry()
        self.desktop.click(g.x + rel_x, g.y + rel_y, button=button, double=double)

    def move(self, x, y):
        """Moves the window (its frame's top-left corner) as the user does by its title bar."""
        self.desktop._x("xdotool", "windowmove", str(self.id), str(int(x)), str(int(y)))
        wait_until(lambda: abs(self.geometry().x - x) <= 40 and abs(self.geometry().y - y) <= 60, 10,
                   "the window %r to move" % self.title())
        # Places of its controls read from the program are right only once
        # it has heard of the move.
        wait_until(self._placed_as_shown, 10, "the program to place %r where it was moved" % self.title())

    def resize(self, w, h):
        """Resizes the window's client area as the user does by its frame's
        corner (the program may round the size it is given: a viewer keeps
        whole columns); answers the new geometry."""
        before = self.geometry()

        def sized():
            g = self.geometry()
            if (g.w, g.h) != (before.w, before.h) or (abs(g.w - w) <= 2 and abs(g.h - h) <= 2):
                return g
            # Asked again: a window manager still placing the window can
            # drop the request.
            self.desktop._x("xdotool", "windowsize", str(self.id), str(int(w)), str(int(h)))
            return None

        return wait_until(sized, 20, "the window %r to be resized towards %dx%d" % (self.title(), w, h),
                          interval=0.5)

    def black_share(self):
        """The share (0 to 1) of the window's client area that the screen
        shows black: near 1 for a window the screen shows unpainted."""
        g = self.geometry()
        pixels = self.desktop.grab(Rect(g.x, g.y, g.w, g.h))
        total = len(pixels) // 3
        black = sum(1 for i in range(0, len(pixels), 3) if pixels[i:i + 3] == b"\0\0\0")
        return black / total if total else 1.0

    def close(self):
        """Closes the window as the user does through the window manager
        (Alt+F4: the program is asked to close it). A window still there
        after a while is asked once more, as a user would press again: a
        key the window manager took while it was busy can be lost.

        On a desktop read from this process the window manager is asked to
        close this window by its id, as a task bar's Close does: Alt+F4
        closes whichever window has the focus, and a window the program had
        just shown could take the focus between the activation and the key
        (a sweep's viewer was closed in place of the home viewer)."""
        def ask():
            x = self.desktop._xlib()
            if x is not None:
                with x:
                    x.close_window(self.id)
                return
            self.activate()
            self.desktop.key("alt+F4")

        ask()
        try:
            wait_until(lambda: not self.exists(), 8, "the window to close", interval=0.2)
        except JourneyFailure:
            if self.exists():
                ask()

    def accessibles(self, limit=20000):
        """Every control shown in the window, read from the accessibility tree."""
        pid = self.pid()
        check(pid is not None, "the window 0x%x names no process" % self.id)
        title = self.title()
        return self.desktop.atspi.collect(pid, window_title=title, limit=limit)

    def find_all(self, name=None, role=None, text=None, limit=20000):
        """The controls of the window whose name, role and text match (a text
        for equality, a compiled regular expression for a search)."""
        return [a for a in self.accessibles(limit)
                if _matches(name, a.name) and _matches(role, a.role) and _matches(text, a.text)]

    def find(self, name=None, role=None, text=None, deadline=10, index=0):
        """The control's rectangle on screen (x, y, w, h); waits for it to show."""
        found = wait_until(lambda: self.find_all(name, role, text)[index:],
                           deadline, "a control %s in %r" % (_describe(name, role, text), self.title()),
                           interval=0.25)
        return found[0].rect

    def find_accessible(self, name=None, role=None, text=None, deadline=10, index=0):
        found = wait_until(lambda: self.find_all(name, role, text)[index:],
                           deadline, "a control %s in %r" % (_describe(name, role, text), self.title()),
                           interval=0.25)
        return found[0]

    def click_control(self, name=None, role=None, text=None, deadline=10, double=False, index=0):
        """Clicks the middle of a control found in the accessibility tree,
        once its place on screen has settled: a window just shown can still
        be placed by the window manager, and a click at its first place
        misses."""
        last = [None]

        def settled():
            r = self.find(name, role, text, deadline, index=index)
            if r != last[0]:
                last[0] = r
                return None
            return r if self._placed_as_shown() else None

        r = wait_until(settled, deadline, "a control %s in %r to stay in place" % (_describe(name, role, text),
                                                                                  self.title()), interval=0.2)
        active = self.desktop.active_window_id()
        self.desktop.last_control_click = "%s in %r at %r (window active: %s)" % (
            _describe(name, role, text), self.title(), _center(r), active == self.id)
        self.desktop.click(*_center(r), double=double)
        return r

    def _placed_as_shown(self):
        """Whether the program knows the place on screen where the window
        manager put the window: until it does, the places of its controls in
        the accessibility tree are those of its first place, and a click
        there misses."""
        roots = self.accessibles(limit=1)
        if not roots or roots[0].rect.w == 0:
            return True
        g = self.geometry()
        return abs(roots[0].rect.x - g.x) <= 2 and abs(roots[0].rect.y - g.y) <= 2

    def field_for(self, label, deadline=10):
        """The rectangle of the text field that a label names: the nearest
        field on the label's line to its right, else the nearest below it."""
        return self._field(label, deadline).rect

    def _field(self, label, deadline=10):
        editable = re.compile(r"text|entry")

        def find():
            shown = self.accessibles()
            labels = [a for a in shown if a.name == label and a.role == "label" and a.rect.w > 0]
            fields = [a for a in shown if editable.search(a.role) and a.role != "label" and a.rect.w > 0]
            if not labels or not fields:
                return None
            lab = labels[0].rect
            mid = lab.y + lab.h / 2
            right = [f for f in fields if f.rect.x >= lab.x + lab.w - 2 and f.rect.y - 4 <= mid <= f.rect.y + f.rect.h + 4]
            if right:
                return min(right, key=lambda f: f.rect.x)
            below = [f for f in fields if f.rect.y >= lab.y + lab.h - 2]
            return min(below, key=lambda f: (f.rect.y, abs(f.rect.x - lab.x))) if below else None

        return wait_until(find, deadline, "a text field labelled %r in %r" % (label, self.title()), interval=0.25)

    def fill(self, label, text):
        """Clicks into the field a label names, selects what it holds and types
        text. The keys are sent once the field has the focus, and the field
        is read back (a password field shows a bullet for each character):
        on a busy machine the window manager can hand a window the focus
        after the first keys meant for it have gone elsewhere, so a field
        that does not hold the text is filled once more."""
        shown = "\u2022" * len(text)
        for attempt in range(2):
            field = self._field(label)
            self.desktop.click(*_center(field.rect))
            wait_until(lambda: "focused" in self._field(label).states, 10,
                       "the field labelled %r in %r to take the focus" % (label, self.title()))
            self.desktop.key("ctrl+a")
            self.desktop.type(text)
            expected = shown if field.role == "password text" else text
            try:
                wait_until(lambda: self._field(label).text == expected, 5,
                           "the field labelled %r to hold %r" % (label, text if expected == text else "its text"))
                return
            except JourneyFailure as e:
                if attempt:
                    raise
                log("%s (it holds %r): filling it again" % (e, self._field(label).text))

    def texts(self):
        """The names and texts shown in the window."""
        out = []
        for a in self.accessibles():
            for t in (a.name, a.text):
                if t and t not in out:
                    out.append(t)
        return out


def _describe(name, role, text):
    parts = []
    for k, v in (("named", name), ("of role", role), ("showing", text)):
        if v is not None:
            parts.append("%s %r" % (k, v.pattern if isinstance(v, re.Pattern) else v))
    return " ".join(parts) or "(any)"


Geometry = collections.namedtuple("Geometry", "x y w h frame")


class Desktop:
    """A desktop of its own for a journey (a context manager): fresh HOME and
    XDG folders in `work`, Xvfb, a window manager (openbox unless
    `window_manager` names another of WINDOW_MANAGERS), a private session
    bus with an unlocked gnome-keyring. Everything started is ended at
    exit."""

    def __init__(self, work, source=None, downloads=None, xdg_data_dirs=None, extra_env=None,
                 keyring=True, name="desktop", window_manager=None, x_in_process=False):
        self.work = os.path.abspath(work)
        self.window_manager = window_manager or DEFAULT_WINDOW_MANAGER
        check(self.window_manager in WINDOW_MANAGERS,
              "no such window manager for a desktop: %r (known: %s)"
              % (self.window_manager, ", ".join(sorted(WINDOW_MANAGERS))))
        self.source = source
        self.name = name
        self._downloads = downloads
        self._xdg_data_dirs = xdg_data_dirs
        self._extra_env = dict(extra_env or {})
        self._keyring = keyring
        self._procs = []       # (name, Popen) of the desktop's own processes
        self.apps = []
        self.servers = []
        self.env = {}
        self.display = None
        self.atspi = _AtSpi(self)
        self._shots = 0
        self._marker = None
        # With x_in_process, the looks at the X server's windows and the
        # input are made from this process (_XConnection), not by starting
        # xdotool, xprop or xwininfo for each: the sweeps, which look
        # thousands of times, ask for it. The other journeys keep the pace
        # of the X clients they were written with.
        self._x_in_process = x_in_process
        # Input sent from this process waits until this time (monotonic)
        # has come: the pause xdotool makes after its last event.
        self._quiet_until = 0.0
        self._outside_runtime = None

    # -- set-up and tear-down ---------------------------------------------------------------

    def __enter__(self):
        try:
            self._set_up()
        except BaseException:
            self._report_failure()
            self._tear_down()
            raise
        return self

    def __exit__(self, kind, value, tb):
        if kind is not None:
            self._report_failure(value)
        try:
            self._tear_down()
        finally:
            pass
        return False

    def _set_up(self):
        if os.path.exists(self.work):
            shutil.rmtree(self.work)
        os.makedirs(self.work)
        self.home = os.path.join(self.work, "home")
        os.makedirs(self.home)
        runtime = self._make_runtime_folder()
        self.config_home = os.path.join(self.home, ".config")
        self.data_home = os.path.join(self.home, ".local", "share")
        self.cache_home = os.path.join(self.home, ".cache")
        self.state_home = os.path.join(self.home, ".local", "state")
        for d in (self.config_home, self.data_home, self.cache_home, self.state_home):
            os.makedirs(d)
        if self._downloads:
            self.download_dir = os.path.join(self.home, self._downloads)
            os.makedirs(self.download_dir, exist_ok=True)
            write_file(os.path.join(self.config_home, "user-dirs.dirs"),
                       'XDG_DOWNLOAD_DIR="$HOME/%s"\n' % self._downloads)
        else:
            self.download_dir = None
        self._marker = "journey-%d-%s" % (os.getpid(), self.work)
        env = {
            "PATH": os.environ.get("PATH", "/usr/local/bin:/usr/bin:/bin"),
            "HOME": self.home,
            "USER": os.environ.get("USER", "root"),
            "LOGNAME": os.environ.get("LOGNAME", os.environ.get("USER", "root")),
            "SHELL": "/bin/sh",
            "LANG": "C.UTF-8",
            "XDG_CONFIG_HOME": self.config_home,
            "XDG_DATA_HOME": self.data_home,
            "XDG_CACHE_HOME": self.cache_home,
            "XDG_STATE_HOME": self.state_home,
            "XDG_RUNTIME_DIR": runtime,
            "XDG_DATA_DIRS": self._xdg_data_dirs or "/usr/local/share:/usr/share",
            "XDG_CONFIG_DIRS": "/etc/xdg",
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "JOURNEY_DESKTOP": self._marker,
        }
        for k in ("TZ", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "TMPDIR"):
            if k in os.environ:
                env[k] = os.environ[k]
        env.update(self._extra_env)
        self.env = env
        self._start_x()
        self._start_window_manager()
        self._start_bus()
        if self._keyring:
            self._start_keyring()
        log("desktop ready on %s under %s (work folder %s)" % (self.display, self.window_manager, self.work))

    # A socket's path holds at most 107 bytes: the keyring's control socket
    # ("keyring/control") and the accessibility bus ("at-spi/bus_N") are made
    # in the runtime folder, which a deep work folder (a clone's build folder
    # under a temporary one) would push past that, and the keyring would end
    # at once. It is the work folder's "runtime" when that is short enough,
    # else a folder of its own under /tmp, removed with the desktop.
    RUNTIME_PATH_LIMIT = 72

    def _make_runtime_folder(self):
        runtime = os.path.join(self.work, "runtime")
        if len(runtime.encode()) <= self.RUNTIME_PATH_LIMIT:
            os.makedirs(runtime, mode=0o700)
        else:
            runtime = tempfile.mkdtemp(prefix="ty-run-", dir="/tmp")
            self._outside_runtime = runtime
        os.chmod(runtime, 0o700)
        return runtime

    def _own(self, name, proc):
        self._procs.append((name, proc))
        return proc

    def _log_file(self, name):
        return open(os.path.join(self.work, name + ".log"), "wb")

    def _start_x(self):
        r, w = os.pipe()
        with self._log_file("xvfb") as err:
            proc = _spawn(["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx24" % SCREEN,
                           "-nolisten", "tcp", "-noreset", "+extension", "XTEST"],
                          self.env, stdout=subprocess.DEVNULL, stderr=err, pass_fds=(w,))
        os.close(w)
        self._own("Xvfb", proc)
        number = b""
        limit = time.monotonic() + 30 * SCALE
        import select
        while not number.endswith(b"\n"):
            left = limit - time.monotonic()
            if left <= 0 or proc.poll() is not None:
                os.close(r)
                raise JourneyFailure("Xvfb gave no display number: %s" % _tail(os.path.join(self.work, "xvfb.log")))
            ready, _, _ = select.select([r], [], [], left)
            if ready:
                chunk = os.read(r, 64)
                if not chunk:
                    continue
                number += chunk
        os.close(r)
        self.display = ":" + number.decode().strip()
        self.env["DISPLAY"] = self.display

    def _start_window_manager(self):
        name = self.window_manager
        command, package = WINDOW_MANAGERS[name]
        check(shutil.which(command[0]), "the window manager %s is not installed (package %s)" % (name, package))
        with self._log_file(name) as err:
            self._own(name, _spawn(command, self.env, stdout=err, stderr=subprocess.STDOUT))
        # The window manager owns the screen once the root window names its
        # check window.
        wait_until(lambda: "window id" in self._x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False),
                   30, "%s to manage the screen" % name)

    def _start_bus(self):
        err = self._log_file("dbus")
        proc = _spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
                      self.env, stdout=subprocess.PIPE, stderr=err)
        err.close()
        self._own("dbus-daemon", proc)
        import select
        ready, _, _ = select.select([proc.stdout], [], [], 30 * SCALE)
        address = proc.stdout.readline().decode().strip() if ready else ""
        check(address, "the session bus gave no address: %s" % _tail(os.path.join(self.work, "dbus.log")))
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def _bus_has(self, name):
        out = self._x("dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                      "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name,
                      check=False)
        return "boolean true" in out

    def _start_keyring(self):
        # The "login" keyring is made and unlocked with a throwaway password
        # (an empty one makes none: the first password stored would then
        # ask, in a window, for a new keyring's password). Under a heavy
        # load the daemon's start can take minutes: it is waited for while
        # it lives.
        with open(os.path.join(self.work, "keyring.log"), "ab") as err:
            proc = _spawn(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                          self.env, stdin=subprocess.PIPE, stdout=err, stderr=subprocess.STDOUT)
        proc.stdin.write(b"journey-only")
        proc.stdin.close()
        self._own("gnome-keyring-daemon", proc)

        def serving():
            if self._bus_has("org.freedesktop.secrets"):
                return True
            status = proc.poll()
            if status is not None:
                raise JourneyFailure("gnome-keyring ended (status %s) before serving passwords: %s"
                                     % (status, _tail(os.path.join(self.work, "keyring.log"))))
            return False
        wait_until(serving, 90, "gnome-keyring to serve passwords on the session bus", interval=0.2)
        # Passwords stored in the default collection go to the daemon's
        # unlocked session collection: no prompt to make a new keyring.
        self._x("dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets",
                "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.SetAlias", "string:default",
                "objpath:/org/freedesktop/secrets/collection/session")

    def _tear_down(self):
        for app in self.apps:
            app.stop()
        for server in self.servers:
            server.stop()
        for name, proc in reversed(self._procs):
            _end_group(proc, grace=2.0)
        # Programs the bus started for the desktop (the accessibility bus and
        # its registry) carry the desktop's marker in their environment.
        if self._marker:
            for pid in self._marked_pids():
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
        if self._outside_runtime:
            shutil.rmtree(self._outside_runtime, ignore_errors=True)
            self._outside_runtime = None

    def _marked_pids(self):
        marker = ("JOURNEY_DESKTOP=" + self._marker).encode()
        pids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) == os.getpid():
                continue
            try:
                with open("/proc/%s/environ" % entry, "rb") as f:
                    if marker in f.read().split(b"\0"):
                        pids.append(int(entry))
            except OSError:
                continue
        return pids

    def _report_failure(self, error=None):
        print("=" * 78, flush=True)
        print("JOURNEY FAILED: %s" % (error if error is not None else "while setting up the desktop"), flush=True)
        try:
            if self.display:
                print("windows shown: %r" % self.windows(), flush=True)
        except Exception as e:
            print("windows shown: cannot be read (%s)" % e, flush=True)
        # What alerts on screen say (their texts are not in the screenshot
        # when the window manager draws them late).
        try:
            for w in self.find_windows("^(Alert|Error|Warning)$|Failed|Error$"):
                print("%s says: %r" % (w.title(), [t for t in w.texts() if t]), flush=True)
        except Exception as e:
            print("alerts: cannot be read (%s)" % e, flush=True)
        try:
            visible = self._visible_ids()
            for app in self.apps:
                out = self._x("xdotool", "search", "--pid", str(app.pid), "--name", ".", check=False)
                hidden = [Window(self, int(x)) for x in out.split() if x.isdigit() and int(x) not in visible]
                # Less the toolkit's own windows (the selection owner, the group leader).
                titles = sorted(t for t in {w.title() for w in hidden} - {"", os.path.basename(app.args[0])}
                                if not t.startswith("Qt "))
                if titles:
                    print("%s: windows made but not shown: %r" % (app.name, titles), flush=True)
        except Exception as e:
            print("hidden windows: cannot be read (%s)" % e, flush=True)
        if getattr(self, "last_control_click", None):
            print("last control clicked: %s" % self.last_control_click, flush=True)
        try:
            active = self.active_window_id()
            for w in self.window_list():
                roots = w.accessibles(limit=1)
                g = w.geometry()
                print("window %r: on screen at %d,%d %dx%d; the program places it at %s%s%s" % (
                    w.title(), g.x, g.y, g.w, g.h, tuple(roots[0].rect) if roots else "?",
                    "; active for the window manager" if w.id == active else "",
                    "; active for its program" if roots and "active" in roots[0].states else ""), flush=True)
        except Exception as e:
            print("window places: cannot be read (%s)" % e, flush=True)
        shot = self.screenshot("failure")
        if shot:
            print("screenshot: %s" % shot, flush=True)
        for app in self.apps:
            print("%s: status %s; stdout %s; stderr %s" % (app.name, _status_text(app.proc.poll()),
                                                           app.stdout_path, app.stderr_path), flush=True)
            tail = _tail(app.stderr_path, 60)
            if tail:
                print("--- %s stderr (end) ---\n%s" % (app.name, tail), flush=True)
        for app in self.apps:
            if app.running():
                self._report_stacks(app)
        for server in self.servers:
            print("%s server logs: %s" % (server.kind, ", ".join(server.logs)), flush=True)
            tail = "\n".join(_tail(p, 40) for p in server.logs if os.path.exists(p)).strip()
            if tail:
                print("--- %s on port %d, its log (end) ---\n%s" % (server.kind, server.port, tail), flush=True)
        print("desktop logs: %s/*.log" % self.work, flush=True)
        print("=" * 78, flush=True)

    def _report_stacks(self, app):
        """Where each thread of a program that still runs is (when gdb is
        there): a program waiting for something shows it here. The whole
        dump goes to a file; the output shows the top of each stack, more of
        the main thread's."""
        gdb = shutil.which("gdb")
        if not gdb:
            return
        path = os.path.join(self.work, app.name + ".stacks")
        try:
            out = subprocess.run([gdb, "-p", str(app.pid), "-batch", "-nx", "-ex", "set pagination off",
                                  "-ex", "thread apply all bt 40"], capture_output=True, text=True,
                                 timeout=120 * SCALE).stdout
        except (OSError, subprocess.SubprocessError) as e:
            print("%s: threads cannot be read (%s)" % (app.name, e), flush=True)
            return
        write_file(path, out)
        threads = re.split(r"\n(?=Thread \d+ )", out)
        shown = []
        for t in threads:
            if re.match(r"Thread \d+ ", t):
                shown.append("\n".join(t.splitlines()[:40 if t.startswith("Thread 1 ") else 12]))
        print("--- %s: its threads (all of it in %s) ---\n%s" % (app.name, path, "\n".join(shown)), flush=True)

    # -- X ----------------------------------------------------------------------------------

    def _x(self, *args, check=True, timeout=20):
        """Runs an X client of the desktop and answers its output."""
        if args and args[0] == "xdotool":
            # Its input comes after the pause of input sent before.
            self._wait_quiet()
        try:
            r = subprocess.run(args, env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, timeout=timeout * SCALE)
        except subprocess.TimeoutExpired:
            raise JourneyFailure("%s did not end within %.0f s" % (" ".join(args), timeout * SCALE))
        if check and r.returncode != 0:
            raise JourneyFailure("%s failed (%d): %s" % (" ".join(args), r.returncode,
                                                         r.stderr.decode("utf-8", "replace").strip()))
        return r.stdout.decode("utf-8", "replace")

    def _xlib(self):
        """A connection of this process to the desktop's X server (an
        _XConnection, to be used in a with), or None where there is to be
        none (the desktop was not made x_in_process) or can be none: the X
        clients are started then."""
        if not self.display or not self._x_in_process:
            return None
        try:
            return _XConnection(self.display)
        except OSError:
            return None

    def _client_ids(self):
        x = self._xlib()
        if x is not None:
            with x:
                return [int(i) for i in x.numbers(x.root, "_NET_CLIENT_LIST")]
        out = self._x("xprop", "-root", "_NET_CLIENT_LIST", check=False)
        return [int(x, 16) for x in re.findall(r"0x[0-9a-fA-F]+", out)]

    def _visible_ids(self):
        x = self._xlib()
        if x is not None:
            with x:
                return x.viewable_tree()
        out = self._x("xdotool", "search", "--onlyvisible", "--name", "", check=False)
        return {int(x) for x in out.split() if x.isdigit()}

    def window_list(self):
        """The visible top-level windows managed by the window manager."""
        x = self._xlib()
        if x is not None:
            with x:
                return [Window(self, int(w)) for w in x.numbers(x.root, "_NET_CLIENT_LIST") if x.viewable(int(w))]
        visible = self._visible_ids()
        return [Window(self, w) for w in self._client_ids() if w in visible]

    def windows(self):
        """The titles of the visible top-level windows."""
        return [w.title() for w in self.window_list()]

    def find_windows(self, title_regex, pid=None):
        pattern = re.compile(title_regex)
        out = []
        for w in self.window_list():
            if pattern.search(w.title()) and (pid is None or w.pid() == pid):
                out.append(w)
        return out

    def wait_window(self, title_regex, deadline=10, pid=None):
        """The first visible window whose title matches; waits for it to show."""
        found = wait_until(lambda: self.find_windows(title_regex, pid), deadline,
                           "a window titled /%s/ (windows shown: %r)" % (title_regex, self._safe_windows()),
                           interval=0.2)
        return found[0]

    def _safe_windows(self):
        class Lazy:
            def __repr__(inner):
                try:
                    return repr(self.windows())
                except Exception:
                    return "?"
        return Lazy()

    def wait_no_window(self, title_regex, deadline=10):
        wait_until(lambda: not self.find_windows(title_regex), deadline,
                   "no window titled /%s/ (windows shown: %r)" % (title_regex, self._safe_windows()),
                   interval=0.2)

    def close_popups(self, before, deadline=20):
        """Escape until none of the pop-ups shown since `before` (a popups()
        set taken before they opened) is left."""
        for _ in range(3):
            if not self.popups() - before:
                return
            self.key("Escape")
            pause(0.1)
        wait_until(lambda: not self.popups() - before, deadline, "the menu to close")

    def popups(self):
        """The ids of the mapped override-redirect windows (menus and pop-ups shown)."""
        tree = _root_children(self.display)
        if tree is not None:
            return {"0x%x" % wid for wid, viewable, override in tree if viewable and override}
        ids = set()
        for wid in re.findall(r"^\s+(0x[0-9a-f]+)", self._x("xwininfo", "-root", "-children"), re.M):
            attrs = self._x("xwininfo", "-id", wid, check=False)
            if "Map State: IsViewable" in attrs and "Override Redirect State: yes" in attrs:
                ids.add(wid)
        return ids

    def active_window_id(self):
        x = self._xlib()
        if x is not None:
            with x:
                value = x.numbers(x.root, "_NET_ACTIVE_WINDOW")
            return int(value[0]) if value else None
        out = self._x("xdotool", "getactivewindow", check=False).strip()
        return int(out) if out.isdigit() else None

    def active_window(self):
        wid = self.active_window_id()
        return Window(self, wid) if wid else None

    # -- input (XTEST) ----------------------------------------------------------------------

    def _wait_quiet(self):
        left = self._quiet_until - time.monotonic()
        if left > 0:
            time.sleep(left)

    def key(self, *keys):
        """Presses keys or chords such as "ctrl+q", "Return", "alt+f"."""
        delay = 0.06 * SCALE
        x = self._xlib()
        if x is not None:
            with x:
                chords = [x.chord(k) for k in keys]
                if None not in chords:
                    # As xdotool presses them: each chord's keys down in
                    # order, then up, half the delay after each event.
                    self._wait_quiet()
                    for codes in chords:
                        for down, order in ((True, codes), (False, codes[::-1])):
                            for code in order:
                                x.key_event(code, down)
                                self._quiet_until = time.monotonic() + delay / 2
                                self._wait_quiet()
                    return
        self._x("xdotool", "key", "--delay", str(int(60 * SCALE)), *keys)

    def type(self, text):
        """Types text (UTF-8) as keystrokes."""
        self._x("xdotool", "type", "--delay", str(int(40 * SCALE)), "--", text)

    def move(self, x, y):
        conn = self._xlib()
        if conn is not None:
            with conn:
                self._wait_quiet()
                conn.motion(x, y)
            return
        self._x("xdotool", "mousemove", str(int(x)), str(int(y)))

    def click(self, x, y, button=1, double=False, hold=None):
        """Clicks at a point of the screen; `hold` names a key held down
        during the click ("ctrl" to add a row to a selection). The events
        and pauses are xdotool's (12 ms between press and release, 100 ms,
        or the double click's 120 ms, after a click), sent from this
        process; the pause after the last event is spent by the journey's
        next steps, and only what is left of it is waited before the next
        input."""
        conn = self._xlib()
        if conn is not None:
            with conn:
                held = conn.chord(hold) if hold else []
                if held is not None:
                    self._wait_quiet()
                    conn.motion(x, y)
                    time.sleep(0.05 * SCALE)
                    for code in held:
                        conn.key_event(code, True)
                        time.sleep(0.012)
                    after = 0.12 if double else 0.1
                    for n in range(2 if double else 1):
                        if n:
                            time.sleep(after)
                        conn.button_event(button, True)
                        time.sleep(0.012)
                        conn.button_event(button, False)
                    self._quiet_until = time.monotonic() + after
                    if held:
                        self._wait_quiet()
                        for code in held[::-1]:
                            conn.key_event(code, False)
                        self._quiet_until = time.monotonic() + 0.012
                    return
        args = ["xdotool", "mousemove", str(int(x)), str(int(y)), "sleep", "%.2f" % (0.05 * SCALE)]
        if hold:
            args += ["keydown", hold]
        args += ["click"]
        if double:
            args += ["--repeat", "2", "--delay", "120"]
        args += [str(button)]
        if hold:
            args += ["keyup", hold]
        self._x(*args)

    def drag(self, from_xy, to_xy, button=1, steps=12):
        """Presses at from_xy, moves in steps with small pauses, rests over
        to_xy and releases there."""
        (x0, y0), (x1, y1) = from_xy, to_xy
        self.move(x0, y0)
        pause(0.1)
        self._x("xdotool", "mousedown", str(button))
        pause(0.15)
        # Past the drag distance first, along the item pressed, then on to
        # the target. The first moves each reach the programs before the next
        # is made: a program busy while several wait gets only the last of
        # them from its toolkit, and a view that starts a drag at its fourth
        # move would take the release for a click. On the way the pointer
        # does not wait: a folder it rests over shows as the drop target.
        for i in range(1, 7):
            self.move(x0 + 3 * i, y0)
            self.programs_caught_up()
            pause(0.08)
        for i in range(1, steps + 1):
            self.move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps)
            pause(0.06)
        pause(0.3)
        self.move(x1 + 2, y1 + 1)
        pause(0.2)
        self.move(x1, y1)
        pause(0.4)
        self._x("xdotool", "mouseup", str(button))
        pause(0.2)

    def drag_taken(self, source, target, taken, what, deadline=30):
        """Drags from source() to target() (the points are read again for a
        second try) and waits until taken() shows that the drop started
        something. A program too busy to see the moves that start a drag
        can take the press for a click; then nothing starts, and the drag
        is made once more, as a user would."""
        self.drag(source(), target())
        try:
            return wait_until(taken, deadline, what)
        except JourneyFailure:
            log("the drop started nothing (%s): dragging again" % what)
        self.drag(source(), target())
        return wait_until(taken, deadline, what)

    def programs_caught_up(self):
        """Returns once every program still running on the desktop has
        answered a question on its main thread, and so has read the input
        sent before it."""
        for app in self.apps:
            if app.running():
                self.atspi.answer(app.pid)

    def menu(self, window, *path, deadline=10):
        """Chooses a menu item by clicking: the menu bar's title, then each
        item of the path (a text, or a compiled regular expression; an item's
        shortcut is not part of its name), read from the accessibility tree."""
        window.activate()
        bar = window.find(name=path[0], role=re.compile(r"^menu( item)?$"), deadline=deadline)
        self.click(*_center(bar))
        pid = window.pid()
        for item in path[1:]:
            # Not the bar's own titles; a menu near the screen's foot opens
            # upwards, above its title.
            def shown():
                return [a for a in self.atspi.collect(pid)
                        if _matches(item, a.name.split("\t")[0]) and a.role in ("menu item", "menu", "check menu item",
                                                                 "radio menu item")
                        and a.rect.w > 0 and abs(a.rect.y - bar.y) > 2]
            found = wait_until(shown, deadline, "the menu item %r (of %r)" % (item, path))
            self.click(*found[0].center)
            pause(0.1)

    # -- programs and servers ---------------------------------------------------------------

    def start(self, binary, args=(), env=None, name=None):
        """Starts a program on the desktop."""
        full = dict(self.env)
        full.update(env or {})
        app = App(self, binary, args, full, name or ("%s-%d" % (os.path.basename(binary), len(self.apps) + 1)))
        self.apps.append(app)
        return app

    def run(self, args, env=None, deadline=30, check_status=True):
        """Runs a command on the desktop to its end; answers (status, output)."""
        full = dict(self.env)
        full.update(env or {})
        try:
            r = subprocess.run(args, env=full, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, timeout=deadline * SCALE,
                               preexec_fn=_die_with_parent)
        except subprocess.TimeoutExpired:
            raise JourneyFailure("%s did not end within %.0f s" % (" ".join(args), deadline * SCALE))
        out = r.stdout.decode("utf-8", "replace")
        if check_status:
            check(r.returncode == 0, "%s failed (%d): %s" % (" ".join(args), r.returncode, out))
        return r.returncode, out

    def _server_folder(self, kind):
        folder = tempfile.mkdtemp(prefix=kind + "-", dir=self.work)
        os.chmod(folder, 0o755)
        return folder

    def _fixture(self, *parts):
        check(self.source, "the desktop was made without the source folder")
        return os.path.join(self.source, "tests", "fixtures", *parts)

    def _test_server(self, name):
        """The path of a test server's program (vsftpd, proftpd, pure-ftpd,
        pure-pw) as scripts/find-test-server finds it for the benchmarks too;
        None when there is none."""
        check(self.source, "the desktop was made without the source folder")
        found = subprocess.run([os.path.join(self.source, "scripts", "find-test-server"), name],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        return found.stdout.strip() if found.returncode == 0 and found.stdout.strip() else None

    def _launch(self, kind, folder, make_args, logs, port=None):
        """Starts a server on a free port (another one when it was taken), or
        on the port given (a server started again where one was killed)."""
        log_path = os.path.join(folder, "server.log")
        chosen = port
        for attempt in range(5):
            port = chosen or free_port()
            args = make_args(port)
            with open(log_path, "ab") as err:
                proc = _spawn(args, self.env, stdout=err, stderr=subprocess.STDOUT)
            limit = time.monotonic() + 20 * SCALE
            while proc.poll() is None and not accepts(port) and time.monotonic() < limit:
                time.sleep(0.05)
            if proc.poll() is None and accepts(port):
                return proc, port
            _end_group(proc)
            if time.monotonic() >= limit:
                break
        raise JourneyFailure("%s did not start listening: %s" % (kind, _tail(log_path)))

    def vsftpd(self, root, extra_config=(), port=None):
        """vsftpd serving `root` to anonymous users ("anonymous" or "ftp", any
        password), who may read, upload, make folders, rename and delete; on
        `port` when given (where a killed server listened)."""
        binary = self._test_server("vsftpd")
        check(binary, "vsftpd is missing (package vsftpd)")
        folder = self._server_folder("vsftpd")
        os.makedirs(os.path.join(folder, "empty"))
        os.makedirs(root, exist_ok=True)
        os.chmod(root, 0o755)
        with open(self._fixture("ftp", "vsftpd.conf.in")) as f:
            template = f.read()
        conf = os.path.join(folder, "vsftpd.conf")
        xfer = os.path.join(folder, "vsftpd.log")

        def args(port):
            text = _replace_all(template, {"PORT": port, "ROOT": os.path.realpath(root),
                                           "EMPTY": os.path.join(folder, "empty"), "LOG": xfer,
                                           "USER": pwd.getpwuid(os.geteuid()).pw_name})
            # The commands and replies go to the log, read when a journey fails.
            text += "xferlog_enable=YES\nlog_ftp_protocol=YES\n"
            text += "".join(line + "\n" for line in extra_config)
            write_file(conf, text)
            return [binary, conf]

        proc, port = self._launch("vsftpd", folder, args, [], port=port)
        server = Server("vsftpd", folder, proc, port, user="anonymous", password="tester@example.com",
                        root=root, logs=[os.path.join(folder, "server.log"), xfer])
        self.servers.append(server)
        log("vsftpd on port %d serves %s" % (port, root))
        return server

    def refusing_proftpd(self, root):
        """proftpd serving `root` that answers 550, whoever runs it, to writes
        into "locked", to downloads from "sealed" (which holds secret.bin)
        and to new folders in "flat" (which holds readme.txt; files may
        still go there)."""
        os.makedirs(os.path.join(root, "locked"), exist_ok=True)
        write_file(os.path.join(root, "sealed", "secret.bin"), os.urandom(200000))
        write_file(os.path.join(root, "flat", "readme.txt"), "files only\n")
        return self.proftpd(root, anonymous_config=[
            "<Directory locked>", "  <Limit WRITE>", "    DenyAll", "  </Limit>", "</Directory>",
            "<Directory sealed>", "  <Limit READ>", "    DenyAll", "  </Limit>", "</Directory>",
            "<Directory flat>", "  <Limit MKD XMKD>", "    DenyAll", "  </Limit>", "</Directory>"])

    def proftpd(self, root, anonymous_config=()):
        """proftpd (from the unpacked test servers) serving `root` to anonymous
        users ("anonymous" or "ftp", any password) who may read and write;
        `anonymous_config` are lines added to their <Anonymous> section (a
        <Directory> that refuses writes, say)."""
        binary = self._test_server("proftpd")
        check(binary, "proftpd is missing (scripts/install-deps test unpacks it)")
        import grp
        import pwd
        user = pwd.getpwuid(os.geteuid()).pw_name
        group = grp.getgrgid(os.getegid()).gr_name
        folder = self._server_folder("proftpd")
        os.makedirs(root, exist_ok=True)
        with open(self._fixture("ftp", "proftpd.conf.in")) as f:
            template = f.read()
        conf = os.path.join(folder, "proftpd.conf")

        def args(port):
            text = _replace_all(template, {"PORT": port, "ROOT": os.path.realpath(root),
                                           "FOLDER": folder, "USER": user, "GROUP": group})
            if anonymous_config:
                text = text.replace("</Anonymous>", "".join("  %s\n" % line for line in anonymous_config)
                                    + "</Anonymous>")
            write_file(conf, text)
            return [binary, "-n", "-q", "-c", conf]

        proc, port = self._launch("proftpd", folder, args, [])
        server = Server("proftpd", folder, proc, port, user="anonymous", password="tester@example.com",
                        root=root, logs=[os.path.join(folder, "server.log"), os.path.join(folder, "proftpd.log")])
        self.servers.append(server)
        log("proftpd on port %d serves %s" % (port, root))
        return server

    def fault_ftpd(self, root, **keys):
        """The FTP server that fails on purpose (tests/fixtures/ftp/fault_ftpd.py)
        serving the files of `root` to the user "test" (password "secret");
        keys are further keys of its script (see its docstring)."""
        folder = self._server_folder("fault_ftpd")
        os.makedirs(root, exist_ok=True)
        script = dict(keys, root=os.path.realpath(root), log=os.path.join(folder, "commands.log"))
        script_path = os.path.join(folder, "script.json")
        write_file(script_path, json.dumps(script))
        log_path = os.path.join(folder, "server.log")
        with open(log_path, "ab") as err:
            # It stops when its standard input closes: the pipe stays open
            # until the server is ended.
            proc = _spawn(["/usr/bin/python3", self._fixture("ftp", "fault_ftpd.py"), script_path], self.env,
                          stdout=subprocess.PIPE, stderr=err, stdin=subprocess.PIPE)
        ready, _, _ = select.select([proc.stdout], [], [], 20 * SCALE)
        line = proc.stdout.readline() if ready else b""
        if not line.strip().isdigit():
            _end_group(proc)
            raise JourneyFailure("fault_ftpd.py did not start listening: %s" % _tail(log_path))
        port = int(line)
        server = Server("fault_ftpd", folder, proc, port, user="test", password="secret", root=root,
                        logs=[log_path, os.path.join(folder, "commands.log")])
        self.servers.append(server)
        log("fault_ftpd.py on port %d serves %s" % (port, root))
        return server

    def throttled(self, server, rate=51200, delay=200):
        """A slow link to the server (tests/fixtures/net/throttle_proxy.py):
        a Server that stands for it, with the proxy's port and the server's
        account, folder and logs, passing control and passive data at `rate`
        bytes a second after `delay` milliseconds. It connects to the server's
        port anew for each connection: a server started again on that port
        is reached through it."""
        folder = self._server_folder("throttle")
        log_path = os.path.join(folder, "proxy.log")
        with open(log_path, "ab") as err:
            proc = _spawn(["/usr/bin/python3", self._fixture("net", "throttle_proxy.py"), str(server.port),
                           "--rate", str(rate), "--delay", str(delay)], self.env,
                          stdout=subprocess.PIPE, stderr=err, stdin=subprocess.PIPE)
        ready, _, _ = select.select([proc.stdout], [], [], 20 * SCALE)
        line = proc.stdout.readline() if ready else b""
        if not line.strip().isdigit():
            _end_group(proc)
            raise JourneyFailure("throttle_proxy.py did not start listening: %s" % _tail(log_path))
        proxy = Server("throttle", folder, proc, int(line), user=server.user, password=server.password,
                       root=server.root, logs=list(server.logs) + [log_path])
        self.servers.append(proxy)
        log("a link of %d bytes/s and %d ms on port %d to port %d" % (rate, delay, proxy.port, server.port))
        return proxy

    def pureftpd(self, root, user="test", password="secret"):
        """pure-ftpd (from the unpacked test servers) with one account of its
        own (user, password) whose home is `root`: a log-in with a password."""
        binary = self._test_server("pure-ftpd")
        pure_pw = self._test_server("pure-pw")
        check(binary and pure_pw, "pure-ftpd is missing (scripts/install-deps test unpacks it)")
        folder = self._server_folder("pure-ftpd")
        os.makedirs(root, exist_ok=True)
        # Its accounts never run as root: as root the account is "nobody".
        as_root = os.geteuid() == 0
        uid = 65534 if as_root else os.geteuid()
        gid = 65534 if as_root else os.getegid()
        if as_root:
            # The account may change what the journey put in its home.
            os.chmod(root, 0o777)
            for parent, folders, files in os.walk(root):
                for name in folders:
                    os.chmod(os.path.join(parent, name), 0o777)
                for name in files:
                    path = os.path.join(parent, name)
                    if not os.path.islink(path):
                        os.chmod(path, 0o666)
        _, hashed = self.run(["openssl", "passwd", "-6", "-salt", "journeys", password])
        passwd = write_file(os.path.join(folder, "pureftpd.passwd"),
                            "%s:%s:%d:%d::%s/./::::::::::::\n" % (user, hashed.strip(), uid, gid,
                                                                 os.path.realpath(root)))
        db = os.path.join(folder, "pureftpd.pdb")
        self.run([pure_pw, "mkdb", db, "-f", passwd])
        proc, port = self._launch("pure-ftpd", folder, lambda port: [
            binary, "-S", "127.0.0.1,%d" % port, "-l", "puredb:" + db, "-E", "-4", "-H", "-A"], [])
        server = Server("pure-ftpd", folder, proc, port, user=user, password=password, root=root,
                        logs=[os.path.join(folder, "server.log")])
        self.servers.append(server)
        log("pure-ftpd on port %d serves %s to %s" % (port, root, user))
        return server

    def rexec(self, user="tester", password="secret", home=None, extra_args=()):
        """The rexec fixture (a real /bin/sh for each request) checking its
        own user and password; `home` is the shell's folder and HOME."""
        folder = self._server_folder("rexec")
        log_path = os.path.join(folder, "server.log")
        requests = os.path.join(folder, "requests.log")
        args = [_find_program("/usr/bin/python3", "python3"), self._fixture("rexec", "rexec_server.py"),
                "--user", user, "--password", password, "--log", requests] + list(extra_args)
        if home:
            os.makedirs(home, exist_ok=True)
            args += ["--home", home]
        with open(log_path, "ab") as err:
            proc = _spawn(args, self.env, stdout=subprocess.PIPE, stderr=err)
        import select
        ready, _, _ = select.select([proc.stdout], [], [], 20 * SCALE)
        line = proc.stdout.readline().decode() if ready else ""
        m = re.match(r"PORT (\d+)", line)
        if not m:
            _end_group(proc)
            raise JourneyFailure("the rexec fixture gave no port: %s" % _tail(log_path))
        server = Server("rexec", folder, proc, int(m.group(1)), user=user, password=password, root=home,
                        logs=[log_path, requests])
        self.servers.append(server)
        log("rexec fixture on port %d for %s" % (server.port, user))
        return server

    def rexecd(self, home):
        """The system's rexec daemon (in.rexecd, checking passwords through
        PAM) on a loopback port, started for each connection by the accept
        loop of tests/fixtures/rexec/inetd_rexecd.py as a throw-away account
        it makes for this run (and removes when it ends); `home` is the
        account's home folder. Only root can run it. The server's logs[1]
        holds one line per connection accepted."""
        folder = self._server_folder("rexecd")
        log_path = os.path.join(folder, "server.log")
        connections = os.path.join(folder, "connections.log")
        os.makedirs(home, exist_ok=True)
        args = [_find_program("/usr/bin/python3", "python3"), self._fixture("rexec", "inetd_rexecd.py"),
                "--home", home, "--log", connections]
        with open(log_path, "ab") as err:
            proc = _spawn(args, self.env, stdout=subprocess.PIPE, stderr=err)
        import select
        ready, _, _ = select.select([proc.stdout], [], [], 60 * SCALE)
        line = proc.stdout.readline().decode() if ready else ""
        m = re.match(r"PORT (\d+) (\S+) (\S+)", line)
        if not m:
            _end_group(proc)
            raise JourneyFailure("the rexec daemon gave no port: %s" % _tail(log_path))
        server = Server("rexecd", folder, proc, int(m.group(1)), user=m.group(2), password=m.group(3), root=home,
                        logs=[log_path, connections])
        server.stop_grace = 60.0   # it removes its account when terminated
        self.servers.append(server)
        log("in.rexecd on port %d for the account %s" % (server.port, server.user))
        return server

    def keyring(self):
        """The passwords the desktop's keyring holds, each as a dictionary of
        its attributes plus "secret" (its text), read over the session bus
        as any program of the desktop reads them."""
        check(self._keyring, "the desktop was made without a keyring")
        script = "\n".join([
            "import json, gi",
            "gi.require_version('Secret', '1')",
            "from gi.repository import Secret",
            "flags = Secret.ServiceFlags.OPEN_SESSION | Secret.ServiceFlags.LOAD_COLLECTIONS",
            "service = Secret.Service.get_sync(flags, None)",
            "items = []",
            "for collection in service.get_collections() or []:",
            "    collection.load_items_sync(None)",
            "    for item in collection.get_items() or []:",
            "        item.load_secret_sync(None)",
            "        entry = dict(item.get_attributes())",
            "        secret = item.get_secret()",
            "        entry['secret'] = secret.get_text() if secret else None",
            "        items.append(entry)",
            "print(json.dumps(items))",
        ])
        _, out = self.run([_find_program("/usr/bin/python3", "python3"), "-c", script])
        import json
        return json.loads(out.strip().splitlines()[-1])

    def keyring_secrets(self):
        """The texts of the keyring's passwords (their other attributes logged)."""
        items = self.keyring()
        log("keyring: %r" % [{k: v for k, v in i.items() if k != "secret"} for i in items])
        return [i.get("secret") for i in items]

    # -- looking --------------------------------------------------------------------------

    def grab(self, rect):
        """The pixels (RGB bytes, row after row) of a rectangle of the screen."""
        width, height, rows = self._screen()
        x0, y0 = max(0, rect.x), max(0, rect.y)
        x1, y1 = min(width, rect.x + rect.w), min(height, rect.y + rect.h)
        return b"".join(rows[y][x0 * 3:x1 * 3] for y in range(y0, y1))

    def _screen(self):
        """(width, height, rgb rows) of the whole screen as it is shown."""
        shown = _screen_pixels(self.display)
        if shown:
            return shown
        r = subprocess.run(["xwd", "-root", "-silent"], env=self.env, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=30 * SCALE)
        check(r.returncode == 0, "xwd failed: %s" % r.stderr.decode("utf-8", "replace"))
        return _xwd_pixels(r.stdout)

    def wait_still(self, rect, deadline=15, what="the area to stop changing", quiet=1.0):
        """Waits until a rectangle of the screen shows the same pixels for
        `quiet` seconds (an animation has stopped)."""
        state = {"pixels": None, "since": time.monotonic()}

        def still():
            pixels = self.grab(rect)
            now = time.monotonic()
            if pixels != state["pixels"]:
                state["pixels"], state["since"] = pixels, now
                return False
            return now - state["since"] >= quiet * SCALE

        wait_until(still, deadline, what, interval=0.15)

    def screenshot(self, name="screen"):
        """A PNG of the whole screen in the work folder; its path (None when it fails)."""
        if not self.display:
            return None
        self._shots += 1
        path = os.path.join(self.work, "%02d-%s.png" % (self._shots, name))
        try:
            shown = _screen_pixels(self.display)
            if shown:
                _rows_to_png(*shown, path)
                return path
            r = subprocess.run(["xwd", "-root", "-silent"], env=self.env, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, timeout=30)
            if r.returncode != 0:
                raise RuntimeError(r.stderr.decode("utf-8", "replace"))
            try:
                xwd_to_png(r.stdout, path)
            except ValueError:
                path = path[:-4] + ".xwd"
                with open(path, "wb") as f:
                    f.write(r.stdout)
            return path
        except Exception as e:
            print("no screenshot: %s" % e, flush=True)
            return None


# --- running a journey ---------------------------------------------------------------------

class Journey:
    """What a journey is given: the program, the source tree and its work folder."""

    def __init__(self, args):
        self.binary = os.path.abspath(args.binary)
        self.source = os.path.abspath(args.source)
        self.work = os.path.abspath(args.work)
        self.sanitized = args.sanitized

    def desktop(self, name="desktop", **options):
        """A new desktop whose work folder is <work>/<name>."""
        return Desktop(os.path.join(self.work, name), source=self.source, name=name, **options)

    def fixture(self, *parts):
        return os.path.join(self.source, "tests", "fixtures", *parts)


def missing_tools():
    return ["%s (package %s)" % (t, p) for t, p in TOOLS.items() if not shutil.which(t)]


def run(body):
    """Runs a journey: parses the command line, skips (77) when the desktop's
    tools are missing outside CI, and answers 0 or 1."""
    global SCALE
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--sanitized", action="store_true",
                        help="the program is a sanitizer build: deadlines are longer")
    parser.add_argument("--timeout", type=float, default=0,
                        help="the test's own limit in seconds: the journey stops itself before it")
    args = parser.parse_args()
    if args.sanitized and not os.environ.get("JOURNEY_TIME_SCALE"):
        SCALE = max(SCALE, 3.0)
    missing = missing_tools()
    if missing:
        print("the journeys need: %s" % ", ".join(missing), flush=True)
        sys.exit(1 if IN_CI else SKIPPED)

    class TimeUp(Exception):
        pass

    def time_up(signum, frame):
        raise JourneyFailure("the journey ran out of time (signal %d)" % signum)

    signal.signal(signal.SIGTERM, time_up)
    signal.signal(signal.SIGALRM, time_up)
    if args.timeout > 30:
        signal.alarm(int(args.timeout - 20))
    journey = Journey(args)
    os.makedirs(journey.work, exist_ok=True)
    log("journey %s (time scale %g)" % (os.path.basename(sys.argv[0]), SCALE))
    try:
        body(journey)
    except JourneyFailure as e:
        print("FAILED: %s" % e, flush=True)
        sys.exit(1)
    except Exception:
        traceback.print_exc()
        sys.exit(1)
    finally:
        signal.alarm(0)
    # A passed journey keeps nothing: its work folder (the desktop, the
    # servers' files and logs) goes; a failed one keeps it for a look.
    shutil.rmtree(journey.work, ignore_errors=True)
    log("passed")
    sys.exit(0)
