#!/usr/bin/env python3
"""Remote editing: a text file of an FTP site (logged in with a password)
chosen with Files > Open opens in the desktop's default application for
plain text (named in mimeapps.list), although another application of the
type, one that runs in a terminal, is listed too; each save of the editor
reaches the server, in place and by a rename over the file, and so does
the save of an editor told to save and quit at once, before the local copy
goes."""
import glob
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import tysteps  # noqa: E402


def desktop_entry(path, name, exec_line, terminal=False):
    harness.write_file(path, "[Desktop Entry]\nType=Application\nName=%s\nExec=%s\nMimeType=text/plain;\n%s"
                       % (name, exec_line, "Terminal=true\n" if terminal else ""))


def journey(j):
    with j.desktop() as d:
        editor_dir = os.path.join(d.work, "editor")
        os.makedirs(editor_dir)
        applications = os.path.join(d.data_home, "applications")
        # A program of the terminal for the type, found first by name, and
        # the desktop's default for it.
        desktop_entry(os.path.join(applications, "aa-terminal-editor.desktop"), "Terminal Editor",
                      "/bin/false %f", terminal=True)
        desktop_entry(os.path.join(applications, "ty-fixture-editor.desktop"), "Fixture Editor",
                      "%s %%f" % j.fixture("editor", "fixture-editor"))
        harness.write_file(os.path.join(d.config_home, "mimeapps.list"),
                           "[Default Applications]\ntext/plain=ty-fixture-editor.desktop\n")

        root = os.path.join(d.work, "ftp-root")
        harness.write_file(os.path.join(root, "notes.txt"), "the first words\n")
        server = d.pureftpd(root)
        remote = os.path.join(root, "notes.txt")

        app = d.start(j.binary, env={"FIXTURE_EDITOR_DIR": editor_dir})
        d.wait_window("^home$", deadline=30, pid=app.pid)
        site = tysteps.log_in(d, app, server)
        site.click_control(name="notes.txt", role="list item", deadline=30)
        d.menu(site, "Files", "Open")

        # The default editor got the local copy of the file.
        args = harness.wait_until(lambda: glob.glob(os.path.join(editor_dir, "args-*")), 30,
                                  "the desktop's default editor to start")
        pid = args[0].rsplit("-", 1)[1]
        with open(args[0]) as f:
            copy = f.read().splitlines()[0]
        harness.log("the editor opened %s" % copy)
        harness.check(os.path.basename(copy) == "notes.txt", "the editor got a copy named notes.txt: %r" % copy)
        harness.check(not d.find_windows("^Alert$|^Error$", pid=app.pid), "no alert: %r" % d.windows())
        control = os.path.join(editor_dir, "control-" + pid)

        def save(how, text):
            with open(control, "w") as pipe:
                pipe.write("%s %s\n" % (how, text))
            harness.wait_until(lambda: open(remote).read() == text if os.path.exists(remote) else False, 30,
                               "the %s save to reach the server" % how)

        save("inplace", "saved in place")
        save("rename", "saved through a new file")
        # Saved and ended in one go: the last save still reaches the server,
        # then the copy goes. The editor has been open longer than a launcher
        # that hands the file to a copy already running would be (that end
        # is not the document's close).
        time.sleep(max(0.0, os.path.getmtime(args[0]) + 3 - time.time()))
        with open(control, "w") as pipe:
            pipe.write("inplace saved as the editor quit\nexit\n")
        harness.wait_until(lambda: open(remote).read() == "saved as the editor quit", 30,
                           "the save made as the editor quit to reach the server")
        harness.wait_until(lambda: not os.path.exists(copy), 30, "the local copy to go once saved back")
        harness.check(not d.find_windows("^Alert$|^Error$", pid=app.pid), "no alert: %r" % d.windows())

        site.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
