#!/usr/bin/env python3
"""File work on remote sites through their viewers, checked on the
servers' disks: on a shell site and on an FTP site with a user (a public
FTP site is read-only), a new folder, a rename
in place and Delete (after its question)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import tysteps  # noqa: E402


def fill_folder(folder):
    for name in ("alpha.txt", "trash-me.txt", "other.txt"):
        harness.write_file(os.path.join(folder, name), "the file %s\n" % name)


def work_in(d, app, site, folder):
    """New folder, rename in place and Move to Trash in the site's viewer."""
    def item(name):
        return site.find(name=name, role="list item", deadline=30)

    def wait_disk(predicate, what):
        harness.wait_until(predicate, 30, "%s (the folder holds %r)" % (what, sorted(os.listdir(folder))))

    # High on the screen: its menus open downwards.
    site.move(600, 40)
    site.activate()
    site.click_control(name="other.txt", role="list item", deadline=30)
    before = set(os.listdir(folder))
    d.key("ctrl+shift+n")

    def made():
        return [n for n in set(os.listdir(folder)) - before if os.path.isdir(os.path.join(folder, n))]
    wait_disk(made, "a new folder on the server")
    # Once listed, the new folder's name opens for editing; Return keeps it.
    new_name = made()[0]

    def editing(name):
        return [a for a in site.find_all(role="text", text=name) if "editable" in a.states and "focused" in a.states]
    harness.wait_until(lambda: editing(new_name), 30, "the new folder's name to open for editing")
    d.key("Return")
    harness.wait_until(lambda: not editing(new_name), 20, "the new folder's name editor to close")

    # Rename in place: a click on the selected file's name edits it.
    site.click_control(name="alpha.txt", role="list item")
    r = item("alpha.txt")
    harness.pause(1.0)
    d.click(r.x + r.h + 12, r.y + r.h // 2)
    harness.wait_until(lambda: editing("alpha.txt"), 20, "the name's editor to open on alpha.txt")
    d.key("ctrl+a")
    d.type("renamed.txt")
    d.key("Return")
    wait_disk(lambda: os.path.exists(os.path.join(folder, "renamed.txt"))
              and not os.path.exists(os.path.join(folder, "alpha.txt")), "alpha.txt renamed on the server")
    with open(os.path.join(folder, "renamed.txt")) as f:
        harness.check(f.read() == "the file alpha.txt\n", "the renamed file keeps its bytes")

    site.activate()
    site.click_control(name="trash-me.txt", role="list item")
    # Files > Delete by its key (Ctrl+Backspace).
    d.key("ctrl+BackSpace")
    alert = d.wait_window("^Alert$", deadline=30, pid=app.pid)
    harness.wait_until(lambda: any("Do you really want to delete" in t and "trash-me.txt" in t
                                   for t in alert.texts()), 20, "the question names the file")
    alert.wait_active()
    alert.click_control(name="Delete", role="push button")
    wait_disk(lambda: not os.path.exists(os.path.join(folder, "trash-me.txt")), "trash-me.txt removed")
    harness.check(os.path.exists(os.path.join(folder, "other.txt")), "other.txt is still there")


def journey(j):
    with j.desktop() as d:
        shell_home = os.path.join(d.work, "shell-home")
        fill_folder(shell_home)
        ftp_root = os.path.join(d.work, "ftp-root")
        fill_folder(ftp_root)
        shell = d.rexec(home=shell_home)
        ftp = d.pureftpd(ftp_root)

        app = d.start(j.binary)
        d.wait_window("^home$", deadline=30, pid=app.pid)
        login = tysteps.login_panel(d, app)
        tysteps.choose_kind(d, login, "FTP", "UNIX", "Up")
        site = tysteps.log_in(d, app, shell, login=login)
        work_in(d, app, site, shell_home)

        # The login panel again (File > New Connection, Ctrl+N) for the FTP site.
        site.activate()
        d.key("ctrl+n")
        login = tysteps.login_panel(d, app)
        tysteps.choose_kind(d, login, "UNIX", "FTP", "Down")
        site = tysteps.log_in(d, app, ftp, login=login, title=r"^FTP .*127\.0\.0\.1")
        work_in(d, app, site, ftp_root)
        site.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
