#!/usr/bin/python3
"""scripts/check-layers on tiny trees: it passes on a clean tree and fails on
includes that cross a layer through the headers they pull in, not only on
the include that names the forbidden header itself.

Usage: check_layers_test.py <path of scripts/check-layers>
"""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = None

# A clean tree: every file includes its own layer or the layers below it.
CLEAN = {
    "platform/core/Object.h": "#pragma once\n",
    "platform/ui/Window.h": '#pragma once\n#include "platform/core/Object.h"\n',
    "tessaray/framework/ZNDocumentClass.h": '#pragma once\n#include "platform/core/Object.h"\n',
    "tessaray/model/TYSite.h": '#pragma once\n#include "tessaray/framework/ZNDocumentClass.h"\n',
    "tessaray/model/TYSite.cpp": '#include "tessaray/model/TYSite.h"\n#include <string>\n',
    "tessaray/framework/ui/ZNDocumentWindowController.h":
        '#pragma once\n#include "tessaray/framework/ZNDocumentClass.h"\n#include "platform/ui/Window.h"\n',
    "brimfile/ui/Pane.h": '#pragma once\n#include "platform/ui/Window.h"\n',
    "brimfile/engine/Engine.h": '#pragma once\n#include "platform/core/Object.h"\n',
    "fuzz/reply_fuzz.cpp": '#include "brimfile/engine/Engine.h"\n',
    "tests/support/Clock.h": '#pragma once\n#include "platform/core/Object.h"\n',
    "tests/tessaray/model/TYSiteTest.cpp": '#include "tessaray/model/TYSite.h"\n#include "support/Clock.h"\n',
    "tessaray/remote/shell/TYShellSite.h": '#pragma once\n#include "tessaray/model/TYSite.h"\n',
    "tessaray/remote/ftp/TYFTPSite.h": '#pragma once\n#include "tessaray/remote/shell/TYShellSite.h"\n',
}


def run(tree):
    with tempfile.TemporaryDirectory() as root:
        for rel, text in tree.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as fh:
                fh.write(text)
        done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True, timeout=60)
        return done.returncode, done.stdout.splitlines()


class CheckLayersTest(unittest.TestCase):
    def test_a_clean_tree_passes(self):
        code, lines = run(CLEAN)
        self.assertEqual(code, 0, lines)
        self.assertEqual(lines, ["check-layers: every include keeps to the layers"])

    def test_a_header_of_the_own_layer_that_includes_the_window_system_is_a_crossing(self):
        # The site's own header pulls in a window: the header is reported, and
        # so is every file of the layer that includes it.
        tree = dict(CLEAN)
        tree["tessaray/model/TYSite.h"] += '#include "platform/ui/Window.h"\n'
        code, lines = run(tree)
        self.assertEqual(code, 1, lines)
        self.assertIn('tessaray/model/TYSite.h:3: #include "platform/ui/Window.h": '
                      "tessaray/model has no windows and must not include platform/ui/", lines)
        self.assertIn('tessaray/model/TYSite.cpp:1: #include "tessaray/model/TYSite.h" reaches "platform/ui/Window.h" '
                      "(tessaray/model/TYSite.h -> platform/ui/Window.h): "
                      "tessaray/model has no windows and must not include platform/ui/", lines)

    def test_crossings_that_only_the_included_headers_make_are_found(self):
        # Each include below is allowed by itself; what it pulls in is not.
        cases = [
            # A lower layer's header that gains a window reaches the model's
            # files through the document (two steps down).
            ("tessaray/framework/ZNDocumentClass.h", '#include "platform/ui/Window.h"\n',
             'tessaray/model/TYSite.h:2: #include "tessaray/framework/ZNDocumentClass.h" reaches "platform/ui/Window.h" '
             "(tessaray/framework/ZNDocumentClass.h -> platform/ui/Window.h)"),
            # The fuzz targets have no windows but sit above Brimfile's window code.
            ("fuzz/reply_fuzz.cpp", '#include "brimfile/ui/Pane.h"\n',
             'fuzz/reply_fuzz.cpp:2: #include "brimfile/ui/Pane.h" reaches "platform/ui/Window.h" '
             "(brimfile/ui/Pane.h -> platform/ui/Window.h): "
             "fuzz has no windows and must not include platform/ui/"),
            # A test helper every test may use, pulling in a window.
            ("tests/support/Clock.h", '#include "platform/ui/Window.h"\n',
             'tests/tessaray/model/TYSiteTest.cpp:2: #include "support/Clock.h" reaches "platform/ui/Window.h" '
             "(tests/support/Clock.h -> platform/ui/Window.h): "
             "tessaray/model has no windows and must not include platform/ui/"),
            # The shell sites are below the FTP sites, also through a header.
            ("tessaray/model/TYSite.h", '#include "tessaray/remote/ftp/TYFTPSite.h"\n', None),
        ]
        for path, extra, expected in cases:
            with self.subTest(path=path):
                tree = dict(CLEAN)
                tree[path] += extra
                code, lines = run(tree)
                self.assertEqual(code, 1, lines)
                if expected:
                    self.assertTrue(any(l.startswith(expected) for l in lines), lines)

    def test_the_shell_sites_never_include_the_ftp_sites(self):
        tree = dict(CLEAN)
        tree["tessaray/remote/shell/TYShellSite.h"] += '#include "tessaray/remote/ftp/TYFTPSite.h"\n'
        code, lines = run(tree)
        self.assertEqual(code, 1, lines)
        self.assertIn('tessaray/remote/shell/TYShellSite.h:3: #include "tessaray/remote/ftp/TYFTPSite.h": '
                      "tessaray/remote/shell is below tessaray/remote/ftp and must not include it", lines)

    def test_a_cycle_of_includes_ends_and_is_still_followed(self):
        tree = dict(CLEAN)
        tree["tessaray/model/TYA.h"] = '#pragma once\n#include "tessaray/model/TYB.h"\n'
        tree["tessaray/model/TYB.h"] = '#pragma once\n#include "tessaray/model/TYA.h"\n#include "platform/ui/Window.h"\n'
        tree["tessaray/model/TYUser.cpp"] = '#include "tessaray/model/TYA.h"\n'
        tree["tessaray/model/TYOther.cpp"] = '#include "tessaray/model/TYB.h"\n'
        code, lines = run(tree)
        self.assertEqual(code, 1, lines)
        for user in ("tessaray/model/TYUser.cpp:1", "tessaray/model/TYOther.cpp:1", "tessaray/model/TYA.h:2"):
            self.assertTrue(any(l.startswith(user) and "reaches" in l for l in lines), (user, lines))


if __name__ == "__main__":
    CHECK = sys.argv.pop(1)
    unittest.main()
