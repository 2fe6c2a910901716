#!/usr/bin/env python3
"""A remote file opened in the outside editor (File > Edit in Editor, with
the setting "EditorCommand"): the editor gets a copy of the file, and each
save of it, written in place or renamed into place as editors do, goes back
to the server; the program quits cleanly afterwards."""
import os
import plistlib
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import brimsteps as steps  # noqa: E402

# The editor: saves twice, once by writing the file in place and once by a
# new file renamed over it, then waits to be told to end.
EDITOR = r'''#!/bin/sh
path="$1"
printf '%s\n' "$path" > "$2/opened"
until [ -e "$2/save1" ]; do sleep 0.1; done
printf 'first save\n' >> "$path"
until [ -e "$2/save2" ]; do sleep 0.1; done
printf 'second save, renamed into place\n' > "$path.tmp"
cat "$path" "$path.tmp" > "$path.new" && rm "$path.tmp" && mv "$path.new" "$path"
until [ -e "$2/quit" ]; do sleep 0.1; done
'''


def journey(j):
    with j.desktop() as d:
        root = os.path.join(d.work, "server")
        harness.write_file(os.path.join(root, "notes.txt"), "the notes\n")
        server = d.vsftpd(root)
        talk = os.path.join(d.work, "editor-talk")
        os.makedirs(talk)
        editor = os.path.join(d.work, "editor.sh")
        harness.write_file(editor, EDITOR)
        os.chmod(editor, 0o755)
        path = os.path.join(d.config_home, "org.brimfile.Brimfile.plist")
        os.makedirs(d.config_home, exist_ok=True)
        with open(path, "wb") as f:
            plistlib.dump({"EditorCommand": [editor, "%f", talk]}, f)

        app = d.start(j.binary)
        w = steps.main_window(d, app)
        steps.quick_connect(d, w, server)
        w.activate()
        steps.click_row(d, w, "remote", "notes.txt")
        d.key("ctrl+e")

        opened = os.path.join(talk, "opened")
        harness.wait_until(lambda: os.path.exists(opened) and os.path.getsize(opened) > 0, 60,
                           "the editor to be started with the file")
        with open(opened) as f:
            copy = f.read().strip()
        harness.check(os.path.isabs(copy) and os.path.basename(copy) == "notes.txt",
                      "the editor got the copy's path (%r)" % copy)
        harness.check(not copy.startswith(root), "the editor got a copy, not the server's file (%r)" % copy)
        harness.expect_same_file(copy, os.path.join(root, "notes.txt"))

        remote = os.path.join(root, "notes.txt")

        def uploaded(text):
            def same():
                with open(remote) as f:
                    return f.read() == text
            harness.wait_until(same, 60, "the server's notes.txt to hold %r" % text, interval=0.25)

        harness.write_file(os.path.join(talk, "save1"), "")
        uploaded("the notes\nfirst save\n")
        harness.write_file(os.path.join(talk, "save2"), "")
        uploaded("the notes\nfirst save\nsecond save, renamed into place\n")
        harness.expect_same_file(copy, remote)
        harness.write_file(os.path.join(talk, "quit"), "")
        steps.wait_ready(w, 30)
        w.activate()
        d.key("ctrl+q")
        app.expect_exit_ok(30)


harness.run(journey)
