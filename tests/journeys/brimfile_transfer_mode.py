#!/usr/bin/env python3
"""The transfer mode a window shows is the mode it uses, and its pop-ups
work. OK in Preferences with another mode for new windows leaves the open
window's mode alone: a folder of random bytes still comes down whole. The
transfer-type pop-up takes ASCII from the keyboard (a .bin file then comes
down with its CR LF made LF) and Binary with the mouse (a .txt file then
comes down byte for byte). The site list button's pop-up connects to a
site chosen with the mouse."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402

TEXT = b"first line\r\nsecond line\r\n" * 500
OK = (456, 12, 90, 26)   # the preferences window's OK button


def popup_rect(d, wid):
    out = d._x("xwininfo", "-id", wid)

    def field(label):
        return int(re.search(r"%s:\s*(-?\d+)" % label, out).group(1))
    return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"))


def open_popup(d, w, button):
    """Clicks a picture button that opens a pop-up menu: the menu's window."""
    before = d.popups()
    steps.click_button(d, w, button)
    shown = harness.wait_until(lambda: d.popups() - before, 30, "the pop-up of the %s button" % button)
    return sorted(shown)[0], before


def choose_with_mouse(d, w, button, index, count):
    """Clicks the item `index` (from 0) of a pop-up of `count` equal items."""
    wid, before = open_popup(d, w, button)
    x, y, width, height = popup_rect(d, wid)
    # Items of equal height; the menu's frame is a few pixels at each end.
    item = (height - 8) / count
    d.click(x + width // 2, int(y + 4 + item * (index + 0.5)))
    harness.wait_until(lambda: not (d.popups() - before), 30, "the pop-up to close")


def choose_last_with_keyboard(d, w, button):
    """Chooses the last item of a pop-up from the keyboard: Up from no item,
    or from the first, reaches it."""
    wid, before = open_popup(d, w, button)
    d.key("Up")
    d.key("Return")
    harness.wait_until(lambda: not (d.popups() - before), 30, "the pop-up to close")


def download(d, w, name, check_size=None, deadline=60):
    steps.click_row(d, w, "remote", name)
    steps.click_button(d, w, "copy")
    steps.confirm(d)
    got = os.path.join(d.home, name)
    harness.wait_until(lambda: os.path.exists(got) and (check_size is None or os.path.getsize(got) == check_size),
                       deadline, "%s to arrive" % name)
    steps.wait_ready(w, 30)
    return got


def add_site(d, w, name, server):
    w.activate()
    d.key("ctrl+k")
    sites = d.wait_window(r"^Sites$", deadline=40)
    sites.wait_active()
    sites.click_control(name="New Site", role="push button")
    editor = d.wait_window(r"^Site$", deadline=40)
    editor.fill("Name:", name)
    editor.fill("Address:", "%s:%d" % (server.host, server.port))
    editor.fill("User:", server.user)
    editor.fill("Password:", server.password)
    editor.click_control(name="OK", role="push button")
    steps.wait_gone(editor)
    sites.find(name=name, role="table cell")
    sites.wait_active()
    sites.click_control(name="Close", role="push button")
    steps.wait_gone(sites)


def set_new_window_mode(d, w, title):
    """Preferences: "New windows transfer as" set to `title`, then OK."""
    w.activate()
    d.key("ctrl+comma")
    prefs = d.wait_window(r"Preferences$", deadline=40)
    prefs.activate()
    label = None
    for tab in ("General", "Lists", "Fonts", "Transfers"):
        prefs.click_control(name=tab, role="page tab")
        harness.pause(0.3)
        found = [a for a in prefs.accessibles() if a.name.startswith("New windows transfer as") and a.rect.w > 0]
        if found:
            label = found[0]
            break
    harness.check(label, "the label of the new windows' mode in the preferences")
    # The pop-up stands right of its label.
    before = d.popups()
    d.click(label.rect.x + label.rect.w + 30, label.rect.y + label.rect.h // 2)
    wid = sorted(harness.wait_until(lambda: d.popups() - before, 30, "the mode pop-up of the preferences"))[0]
    x, y, width, height = popup_rect(d, wid)
    index = ["Automatic", "Binary", "ASCII"].index(title)
    item = (height - 8) / 3
    d.click(x + width // 2, int(y + 4 + item * (index + 0.5)))
    harness.wait_until(lambda: not (d.popups() - before), 30, "the pop-up to close")
    d.click(*steps.dialog_point(d, prefs, OK))
    steps.wait_gone(prefs)


def journey(j):
    with j.desktop() as d:
        root = os.path.join(d.work, "server")
        harness.write_file(os.path.join(root, "lines.bin"), TEXT)
        harness.write_file(os.path.join(root, "lines.txt"), TEXT)
        # Random bytes with line ends among them, as a binary file has.
        data = bytearray(os.urandom(200000))
        for at in range(0, len(data), 997):
            data[at:at + 2] = b"\r\n"
        harness.write_file(os.path.join(root, "box", "data.bin"), bytes(data))
        server = d.vsftpd(root)
        steps.set_preferences(d, StartMode=1, DownAsTxt="*.txt")
        app = d.start(j.binary)
        w = steps.main_window(d, app)
        add_site(d, w, "Mode site", server)
        steps.quick_connect(d, w, server)
        steps.click_button(d, w, "local home")

        # New windows in ASCII: this window stays in its automatic mode, in
        # which a .bin file comes down in binary.
        set_new_window_mode(d, w, "ASCII")
        steps.click_row(d, w, "remote", "box")
        steps.click_button(d, w, "copy")
        steps.confirm(d)
        got = os.path.join(d.home, "box", "data.bin")
        harness.wait_until(lambda: os.path.exists(got), 60, "box/data.bin to arrive")
        steps.wait_ready(w, 60)
        harness.expect_same_file(got, os.path.join(root, "box", "data.bin"))

        # ASCII from the keyboard: the .bin file's CR LF become LF.
        choose_last_with_keyboard(d, w, "type")
        text = TEXT.replace(b"\r\n", b"\n")
        got = download(d, w, "lines.bin", len(text))
        harness.check(open(got, "rb").read() == text, "lines.bin came down in ASCII")

        # Binary with the mouse: the .txt file comes down byte for byte.
        choose_with_mouse(d, w, "type", 1, 3)
        got = download(d, w, "lines.txt", len(TEXT))
        harness.check(open(got, "rb").read() == TEXT, "lines.txt came down in binary")

        # The site list button's pop-up: "Site List...", a line, the site;
        # Yes to leaving the connection of the window.
        w.activate()
        wid, before = open_popup(d, w, "sites")
        x, y, width, height = popup_rect(d, wid)
        d.click(x + width // 2, y + height - 10)
        harness.wait_until(lambda: not (d.popups() - before), 30, "the sites pop-up to close")
        steps.answer(d, steps.QUESTION_YES)
        harness.wait_until(lambda: w.title().startswith("Brimfile: Mode site"), 30,
                           "the window connected to the chosen site")
        steps.wait_row(w, "lines.txt", "remote")
        steps.wait_ready(w)

        w.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
