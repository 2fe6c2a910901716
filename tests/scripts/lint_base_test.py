#!/usr/bin/python3
"""scripts/lint in a clean clone, as CI has it (origin/main is HEAD): the
lines changed since the commit named in .ci/lint-base are judged, not only
those of the last commit; a branch with commits of its own is judged from
where it left origin/main; a base the clone lacks stops the lint. A
changed header that only other headers include is checked by clang-tidy
through a unit that includes one of them; a change that is formatting
alone is not judged. scripts/land brings the recorded base forward to the
commit that .ci/run passed on, and to no other.

Usage: lint_base_test.py <path of scripts/lint> <path of .clang-format>
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

LINT = None
STYLE = None
LAND = None

GOOD = "int good() { return 1; }\n"
BAD = "int  bad( ) {return 2;}\n"   # clang-format would change it


def git(cwd, *args):
    return subprocess.run(["git", "-c", "user.name=t", "-c", "user.email=t@example.com", *args], cwd=cwd,
                          check=True, capture_output=True, text=True).stdout.strip()


def commit(repo, files, message):
    for rel, text in files.items():
        path = os.path.join(repo, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
    git(repo, "add", "-A")
    git(repo, "commit", "-q", "-m", message)
    return git(repo, "rev-parse", "HEAD")


def lint(repo):
    build = os.path.join(repo, "build")
    os.makedirs(build, exist_ok=True)
    with open(os.path.join(build, "compile_commands.json"), "w") as f:
        f.write("[]")
    done = subprocess.run([sys.executable, LINT, build], cwd=repo, capture_output=True, text=True, timeout=120,
                          env=dict(os.environ, LINT_BASE=""))
    return done.returncode, done.stdout + done.stderr


@unittest.skipUnless(shutil.which("clang-format") and shutil.which("clang-tidy") and shutil.which("git"),
                     "clang-format, clang-tidy and git are needed")
class LintBaseTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.origin = os.path.join(self.tmp.name, "origin")
        os.makedirs(self.origin)
        git(self.origin, "init", "-q", "-b", "main")
        shutil.copy(STYLE, os.path.join(self.origin, ".clang-format"))
        self.green = commit(self.origin, {"tessaray/app/old.cpp": BAD, "tessaray/app/a.cpp": GOOD, "tessaray/app/b.cpp": GOOD}, "old code")
        # Landed since the last green run: a badly formatted line, then an
        # unrelated last commit.
        commit(self.origin, {"tessaray/app/a.cpp": GOOD + BAD}, "landed")
        commit(self.origin, {"tessaray/app/b.cpp": GOOD + GOOD}, "last")

    def tearDown(self):
        self.tmp.cleanup()

    def clone(self):
        repo = os.path.join(self.tmp.name, "clone")
        shutil.rmtree(repo, ignore_errors=True)
        git(self.tmp.name, "clone", "-q", self.origin, repo)
        return repo

    def test_the_lines_since_the_recorded_base_are_judged_in_a_clean_clone(self):
        commit(self.origin, {".ci/lint-base": "# the last commit whose lines passed CI\n%s\n" % self.green},
               "record")
        code, out = lint(self.clone())
        self.assertEqual(code, 1, out)
        self.assertIn("since %s" % self.green[:12], out)
        self.assertIn("tessaray/app/a.cpp: changed lines are not formatted", out)
        self.assertNotIn("tessaray/app/old.cpp", out, "old code is not judged")

    def test_without_a_recorded_base_the_last_commit_is_judged(self):
        code, out = lint(self.clone())
        self.assertEqual(code, 0, out)
        self.assertNotIn("tessaray/app/a.cpp", out)

    def test_a_branch_is_judged_from_where_it_left_origin_main(self):
        commit(self.origin, {".ci/lint-base": self.green + "\n"}, "record")
        repo = self.clone()
        git(repo, "checkout", "-q", "-b", "work")
        left = git(repo, "rev-parse", "HEAD")
        commit(repo, {"tessaray/app/c.cpp": BAD}, "branch work")
        code, out = lint(repo)
        self.assertEqual(code, 1, out)
        self.assertIn("since %s" % left[:12], out)
        self.assertIn("tessaray/app/c.cpp: changed lines are not formatted", out)
        self.assertNotIn("tessaray/app/a.cpp", out)

    def test_a_recorded_base_missing_from_the_clone_stops_the_lint(self):
        commit(self.origin, {".ci/lint-base": "0123456789abcdef0123456789abcdef01234567\n"}, "record")
        code, out = lint(self.clone())
        self.assertEqual(code, 2, out)
        self.assertIn("not in the history of HEAD", out)


@unittest.skipUnless(shutil.which("clang-format") and shutil.which("clang-tidy") and shutil.which("git"),
                     "clang-format, clang-tidy and git are needed")
class LandTest(unittest.TestCase):
    """main, where a landed commit has a badly formatted line and the base
    is older; the landing routine is run in it, then CI's clean clone."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.main = os.path.join(self.tmp.name, "main")
        os.makedirs(self.main)
        git(self.main, "init", "-q", "-b", "main")
        shutil.copy(STYLE, os.path.join(self.main, ".clang-format"))
        with open(os.path.join(self.main, ".gitignore"), "w") as f:
            f.write("/.ci/passed\n/build/\n")
        old = commit(self.main, {"tessaray/app/a.cpp": GOOD}, "old code")
        commit(self.main, {".ci/lint-base": "# the base\n%s\n" % old}, "record")
        self.passed = commit(self.main, {"tessaray/app/a.cpp": GOOD + BAD}, "landed")

    def tearDown(self):
        self.tmp.cleanup()

    def land(self, stamp=None):
        if stamp is not None:
            with open(os.path.join(self.main, ".ci", "passed"), "w") as f:
                f.write(stamp + "\n")
        done = subprocess.run(["sh", LAND], cwd=self.main, capture_output=True, text=True, timeout=60,
                              env=dict(os.environ, GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@example.com",
                                       GIT_COMMITTER_NAME="t", GIT_COMMITTER_EMAIL="t@example.com"))
        return done.returncode, done.stdout + done.stderr

    def recorded(self):
        with open(os.path.join(self.main, ".ci", "lint-base")) as f:
            return [line.strip() for line in f if line.strip() and not line.startswith("#")]

    def clean_clone_lint(self):
        clone = os.path.join(self.tmp.name, "clone")
        shutil.rmtree(clone, ignore_errors=True)
        git(self.tmp.name, "clone", "-q", self.main, clone)
        return lint(clone)

    def test_after_a_passed_run_the_base_moves_to_the_commit_that_passed(self):
        self.assertEqual(self.clean_clone_lint()[0], 1, "the landed line is judged before")
        code, out = self.land(self.passed)
        self.assertEqual(code, 0, out)
        self.assertEqual(self.recorded(), [self.passed])
        with open(os.path.join(self.main, ".ci", "lint-base")) as f:
            self.assertTrue(f.read().startswith("# the base\n"), "the comment stays")
        self.assertEqual(git(self.main, "rev-parse", "HEAD~1"), self.passed, "one commit of its own")
        self.assertEqual(git(self.main, "status", "--porcelain", "--untracked-files=no"), "")
        # The clean clone judges the lines since the commit that passed.
        commit(self.main, {"tessaray/app/b.cpp": BAD}, "next landing")
        code, out = self.clean_clone_lint()
        self.assertEqual(code, 1, out)
        self.assertIn("since %s" % self.passed[:12], out)
        self.assertIn("tessaray/app/b.cpp", out)
        self.assertNotIn("tessaray/app/a.cpp", out, "lines that passed are not judged again")

    def test_the_base_stays_without_a_pass_on_head(self):
        before = self.recorded()
        older = git(self.main, "rev-parse", "HEAD~1")
        for name, prepare, stamp in [
                ("no run recorded", lambda: None, None),
                ("a run on another commit", lambda: None, older),
                ("changes not committed", lambda: open(os.path.join(self.main, "tessaray/app/a.cpp"), "a").write(GOOD),
                 self.passed),
                ("a branch", lambda: git(self.main, "checkout", "-q", "-b", "work"), self.passed)]:
            with self.subTest(name):
                git(self.main, "checkout", "-q", "-f", "main")
                prepare()
                code, out = self.land(stamp)
                self.assertEqual(code, 1, out)
                self.assertEqual(self.recorded(), before)
                self.assertEqual(git(self.main, "rev-parse", "main"), self.passed)


@unittest.skipUnless(shutil.which("clang-format") and shutil.which("clang-tidy") and shutil.which("git"),
                     "clang-format, clang-tidy and git are needed")
class LintHeaderTest(unittest.TestCase):
    """tessaray/app/a.cpp includes tessaray/app/outer.h, which includes tessaray/app/inner.h; no unit
    includes tessaray/app/inner.h itself."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.repo = os.path.join(self.tmp.name, "repo")
        os.makedirs(self.repo)
        git(self.repo, "init", "-q", "-b", "main")
        shutil.copy(STYLE, os.path.join(self.repo, ".clang-format"))
        shutil.copy(os.path.join(os.path.dirname(STYLE), ".clang-tidy"), os.path.join(self.repo, ".clang-tidy"))
        commit(self.repo, {"tessaray/app/inner.h": "#pragma once\nusing Number = int;\n",
                           "tessaray/app/outer.h": '#pragma once\n#include "tessaray/app/inner.h"\n',
                           "tessaray/app/a.cpp": '#include "tessaray/app/outer.h"\nNumber one() { return 1; }\n'}, "code")

    def tearDown(self):
        self.tmp.cleanup()

    def lint(self):
        build = os.path.join(self.repo, "build")
        os.makedirs(build, exist_ok=True)
        with open(os.path.join(build, "compile_commands.json"), "w") as f:
            json.dump([{"directory": self.repo, "file": os.path.join(self.repo, "tessaray/app/a.cpp"),
                        "arguments": ["c++", "-std=c++20", "-I" + self.repo, "-c", "tessaray/app/a.cpp"]}], f)
        done = subprocess.run([sys.executable, LINT, build], cwd=self.repo, capture_output=True, text=True,
                              timeout=120, env=dict(os.environ, LINT_BASE=""))
        return done.returncode, done.stdout + done.stderr

    def test_a_header_only_headers_include_is_checked_through_their_unit(self):
        # A typedef where the checks want a using-declaration.
        commit(self.repo, {"tessaray/app/inner.h": "#pragma once\ntypedef int Number;\n"}, "typedef")
        code, out = self.lint()
        self.assertEqual(code, 1, out)
        self.assertIn("inner.h:2:", out)
        self.assertIn("modernize-use-using", out)
        self.assertIn("tessaray/app/a.cpp: clang-tidy findings on changed lines", out)
        self.assertNotIn("clang-tidy skipped", out)

    def test_a_commit_that_only_formats_leaves_nothing_to_judge(self):
        # The typedef is a finding, but this commit changed only its spaces.
        commit(self.repo, {"tessaray/app/inner.h": "#pragma once\ntypedef  int   Number;\n"}, "typedef")
        commit(self.repo, {"tessaray/app/inner.h": "#pragma once\ntypedef int Number;\n"}, "format")
        code, out = self.lint()
        self.assertEqual(code, 0, out)
        self.assertNotIn("modernize-use-using", out)
        # A change beyond formatting on that line is judged again.
        commit(self.repo, {"tessaray/app/inner.h": "#pragma once\ntypedef long Number;\n"}, "long")
        code, out = self.lint()
        self.assertEqual(code, 1, out)
        self.assertIn("modernize-use-using", out)

    def test_a_clean_change_to_such_a_header_passes(self):
        commit(self.repo, {"tessaray/app/inner.h": "#pragma once\nusing Number = long;\n"}, "long")
        code, out = self.lint()
        self.assertEqual(code, 0, out)
        self.assertNotIn("clang-tidy skipped", out)


if __name__ == "__main__":
    LINT, STYLE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    LAND = os.path.join(os.path.dirname(LINT), "land")
    unittest.main(argv=sys.argv[:1], verbosity=2)
