#!/usr/bin/env python3
"""Remote editing keeps the file's mode: a file of mode 755 on an FTP site
(pure-ftpd,
logged in with a password: anonymous sites do not watch documents), and one on a shell site (the rexec fixture), each chosen with
Files > Open and saved once by the editor through a new file renamed over
the copy (which has the editor's mode, not the server's). On each server the
file has the new bytes and is still 755."""
import glob
import os
import stat
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import tysteps  # noqa: E402


def mode(path):
    return stat.S_IMODE(os.stat(path).st_mode)


def edit(d, app, site, name, remote, editor_dir, text, by_menu=True):
    """Opens the entry with Files > Open (by its menu, else by its shortcut),
    has the editor save `text` once by a rename, and waits for the server's
    file to hold it."""
    before = set(glob.glob(os.path.join(editor_dir, "args-*")))
    site.click_control(name=name, role="list item", deadline=30)
    if by_menu:
        d.menu(site, "Files", "Open")
    else:
        site.activate()
        d.key("ctrl+o")
    args = harness.wait_until(lambda: set(glob.glob(os.path.join(editor_dir, "args-*"))) - before, 30,
                              "the editor to start on %s" % name)
    args = sorted(args)[0]
    with open(args) as f:
        copy = f.read().splitlines()[0]
    harness.check(os.path.basename(copy) == name, "the editor got a copy named %s: %r" % (name, copy))
    pid = args.rsplit("-", 1)[1]
    with open(os.path.join(editor_dir, "control-" + pid), "w") as pipe:
        pipe.write("rename %s\n" % text)

    def saved():
        # A save back may replace the file by a rename: it can be missing
        # for a moment.
        try:
            with open(remote) as f:
                return f.read() == text
        except FileNotFoundError:
            return False
    harness.wait_until(saved, 30, "the save of %s to reach the server" % name)
    # The mode is given back by a command of its own after the new bytes
    # took the name: a moment later on a busy machine.
    try:
        harness.wait_until(lambda: os.path.exists(remote) and mode(remote) == 0o755, 10, "the mode of %s" % name)
    except harness.JourneyFailure:
        pass
    harness.check(mode(remote) == 0o755, "%s is still 755 on the server: %o" % (name, mode(remote)))
    harness.check(not d.find_windows("^Alert$|^Error$", pid=app.pid), "no alert: %r" % d.windows())


def journey(j):
    with j.desktop() as d:
        editor_dir = os.path.join(d.work, "editor")
        os.makedirs(editor_dir)
        harness.write_file(os.path.join(d.data_home, "applications", "ty-fixture-editor.desktop"),
                           "[Desktop Entry]\nType=Application\nName=Fixture Editor\nExec=%s %%f\n"
                           "MimeType=text/plain;\n" % j.fixture("editor", "fixture-editor"))
        harness.write_file(os.path.join(d.config_home, "mimeapps.list"),
                           "[Default Applications]\ntext/plain=ty-fixture-editor.desktop\n")

        ftp_root = os.path.join(d.work, "ftp-root")
        ftp_file = os.path.join(ftp_root, "ftp tool.txt")
        harness.write_file(ftp_file, "echo before\n")
        shell_home = os.path.join(d.work, "shell-home")
        shell_file = os.path.join(shell_home, "shell tool.txt")
        harness.write_file(shell_file, "echo before\n")
        os.chmod(shell_file, 0o755)
        ftp = d.pureftpd(ftp_root)
        os.chmod(ftp_file, 0o755)
        shell = d.rexec(home=shell_home)

        app = d.start(j.binary, env={"FIXTURE_EDITOR_DIR": editor_dir})
        d.wait_window("^home$", deadline=30, pid=app.pid)
        site = tysteps.log_in(d, app, ftp, title=r"127\.0\.0\.1.* - %s$" % ftp.user)
        edit(d, app, site, "ftp tool.txt", ftp_file, editor_dir, "echo edited on the FTP site")

        site.activate()
        d.key("ctrl+n")
        login = tysteps.login_panel(d, app)
        tysteps.choose_kind(d, login, "FTP", "UNIX", "Up")
        shell_site = tysteps.log_in(d, app, shell, login=login, title=r"127\.0\.0\.1.* - %s$" % shell.user)
        # The shell site's viewer lists the folders above its home, whose
        # many entries hide its open menu from the accessibility tree: the
        # item's shortcut instead.
        edit(d, app, shell_site, "shell tool.txt", shell_file, editor_dir, "echo edited on the shell site",
             by_menu=False)

        shell_site.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
