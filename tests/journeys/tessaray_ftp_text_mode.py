#!/usr/bin/env python3
"""FTP transfers by kind (the default transfer type), whose type table calls
.plist and .txt files text: a binary property list dragged from the site
onto a local folder and a local one dragged onto a folder of the site arrive
byte for byte; a text file with CR LF line ends comes down with LF, and a
local LF text file goes up with CR LF. Downloading the text file again,
where the local copy is shorter than the server's by its line ends, asks
no question about resuming it (overwrite warnings off) and leaves the same
converted file. Every byte is compared on disk."""
import os
import plistlib
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import tysteps  # noqa: E402


def binary_plist():
    """A property list in binary form: NUL and other control bytes, and CR
    LF pairs a text conversion would change."""
    data = plistlib.dumps({"name": "tessaray", "lines": "a\r\nb\r\n", "numbers": list(range(40)),
                           "blob": bytes(range(32)) + b"\r\n" * 8}, fmt=plistlib.FMT_BINARY)
    assert data.startswith(b"bplist00") and b"\0" in data and b"\r\n" in data
    return data


CRLF_TEXT = b"123456789\r\n" * 1000   # 11,000 bytes on the server
LF_TEXT = CRLF_TEXT.replace(b"\r\n", b"\n")


def item(window, name, deadline=30):
    """A list item of the window by its name, with a rectangle on screen."""
    return window.find(name=name, role="list item", deadline=deadline)


def icon(rect):
    """Where a drag starts or drops: the icon at the left end of a list item."""
    return (rect.x + rect.h // 2, rect.y + rect.h // 2)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def has(path, data):
    try:
        return read(path) == data
    except FileNotFoundError:
        return False


def drop(d, source, name, target, onto, taken, what):
    """Drags the item `name` of `source` onto the item `onto` of `target`,
    until taken() shows the drop started something."""
    d.drag_taken(lambda: icon(item(source, name)), lambda: icon(item(target, onto)), taken, what)


def questions(d, app):
    """The texts of the program's question windows on screen."""
    return [" ".join(w.texts()) for w in d.find_windows("^File Transfer$|^Alert$", pid=app.pid)]


def journey(j):
    with j.desktop(downloads="Downloads") as d:
        root = os.path.join(d.work, "ftp-root")
        plist = binary_plist()
        harness.write_file(os.path.join(root, "info.plist"), plist)
        harness.write_file(os.path.join(root, "notes.txt"), CRLF_TEXT)
        os.makedirs(os.path.join(root, "incoming"))
        up = os.path.join(d.home, "up")
        harness.write_file(os.path.join(up, "local.plist"), plist)
        harness.write_file(os.path.join(up, "local.txt"), LF_TEXT)
        # No overwrite warning: a larger file on the server is where a
        # resume would be offered.
        with open(os.path.join(d.config_home, "org.tessaray.Tessaray.plist"), "wb") as f:
            plistlib.dump({"TYOverwriteWarning": False}, f)
        # vsftpd sends and stores the bytes as they are in text mode too.
        server = d.vsftpd(root)

        app = d.start(j.binary)
        local = d.wait_window("^home$", deadline=30, pid=app.pid)
        site = tysteps.log_in_anonymously(d, app, server.port, r"127\.0\.0\.1")
        local.move(5, 40)
        site.move(650, 40)
        item(site, "info.plist")
        downloads = d.download_dir

        # Downloads by drag onto the download folder.
        got_plist = os.path.join(downloads, "info.plist")
        drop(d, site, "info.plist", local, "Downloads", lambda: os.path.exists(got_plist), "info.plist dropped")
        harness.wait_until(lambda: has(got_plist, plist), 60, "info.plist to arrive byte for byte")
        got_text = os.path.join(downloads, "notes.txt")
        drop(d, site, "notes.txt", local, "Downloads", lambda: os.path.exists(got_text), "notes.txt dropped")
        harness.wait_until(lambda: has(got_text, LF_TEXT), 60, "notes.txt to arrive with LF line ends")

        # Uploads by drag onto a folder of the site.
        drop(d, local, "up", site, "incoming", lambda: os.path.exists(os.path.join(root, "incoming", "up")),
             "the folder up dropped")
        sent = os.path.join(root, "incoming", "up")
        harness.wait_until(lambda: has(os.path.join(sent, "local.plist"), plist), 60,
                           "local.plist to arrive byte for byte")
        harness.wait_until(lambda: has(os.path.join(sent, "local.txt"), CRLF_TEXT), 60,
                           "local.txt to arrive with CR LF line ends")

        # Again: the local copy is shorter than the server's, but it is no
        # part of it. No question about resuming, and the same file after.
        before = os.stat(got_text).st_mtime_ns
        os.utime(got_text, ns=(before - 10**9, before - 10**9))
        marked = os.stat(got_text).st_mtime_ns
        # While the new copy comes, the old one waits under a backup name:
        # for a moment there is no notes.txt at all.
        def changed():
            try:
                return os.stat(got_text).st_mtime_ns != marked
            except FileNotFoundError:
                return True

        d.drag_taken(lambda: icon(item(site, "notes.txt")), lambda: icon(item(local, "Downloads")),
                     lambda: questions(d, app) or changed(), "notes.txt dropped again")
        harness.wait_until(lambda: questions(d, app) or (os.path.exists(got_text) and changed()
                                                          and has(got_text, LF_TEXT)),
                           60, "notes.txt to be fetched again")
        asked = questions(d, app)
        harness.check(not asked, "no question about resuming notes.txt: %r" % asked)
        harness.check(has(got_text, LF_TEXT), "notes.txt is the converted text, nothing appended")
        harness.check(not os.path.exists(got_text + ".typart"), "no partial file is left")

        harness.check(not d.find_windows("^Alert$|^Error$", pid=app.pid), "no alert is left: %r" % d.windows())
        site.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
