#!/usr/bin/env python3
"""The include check on small trees of its own: a forbidden include fails with
the file and line that has it; what the rules allow passes."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_includes.py")

RULES = """\
low: -
mid: low
mid/tool.cpp: low <qt>
high: mid low <qt>
except low/odd.h -> mid/allowed_once.h   # kept for a while
"""

BASE = {
    "low/base.h": "#pragma once\n",
    "mid/util.h": '#pragma once\n#include "low/base.h"\n',
    "mid/allowed_once.h": "#pragma once\n",
    "high/app.cpp": '#include "mid/util.h"\n#include <QString>\n#include <vector>\n',
}

# name, extra files, expected exit status, what the output must hold
CASES = [
    ("allowed includes pass", {}, 0, ["every room uses only what its rules allow"]),
    ("an include of a room above fails with its file and line",
     {"low/bad.h": '#pragma once\n// why\n#include "high/app.cpp"\n'}, 1,
     ['low/bad.h:3: includes "high/app.cpp" (high), which the room low may not use']),
    ("an include beside the file is found there",
     {"low/near.h": '#pragma once\n#include "../mid/util.h"\n'}, 1,
     ['low/near.h:2: includes "../mid/util.h" (mid), which the room low may not use']),
    ("Qt in a room without it fails", {"mid/q.cpp": "#include <QtCore/QString>\n"}, 1,
     ["mid/q.cpp:1: includes <QtCore/QString> (<qt>), which the room mid may not use"]),
    ("a file's own line gives it more than its folder",
     {"mid/tool.cpp": "#include <QProcess>\n"}, 0, []),
    ("an exception allows one file one include",
     {"low/odd.h": '#pragma once\n#include "mid/allowed_once.h"\n'}, 0, []),
    ("an exception allows no other file",
     {"low/other.h": '#pragma once\n#include "mid/allowed_once.h"\n'}, 1,
     ['low/other.h:2: includes "mid/allowed_once.h" (mid)']),
    ("a file in no room fails", {"new_room/x.cpp": "int x;\n"}, 1,
     ["new_room/x.cpp:1: belongs to no room"]),
    ("an include that is not in the tree is not judged",
     {"low/gen.cpp": '#include "moc_generated.cpp"\n#include <vector>\n'}, 0, []),
    ("a build tree is passed over",
     {"build-x/CMakeCache.txt": "", "build-x/moc.cpp": '#include "high/app.cpp"\n'}, 0, []),
]


class IncludeCheck(unittest.TestCase):
    def run_on(self, extra):
        with tempfile.TemporaryDirectory() as root:
            for path, text in {**BASE, **extra}.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                    f.write(text)
            rules = os.path.join(root, "rules.txt")
            with open(rules, "w", encoding="utf-8") as f:
                f.write(RULES)
            done = subprocess.run([sys.executable, CHECK, "--root", root, "--rules", rules],
                                  capture_output=True, text=True)
            return done.returncode, done.stdout + done.stderr

    def test_cases(self):
        for name, extra, status, expected in CASES:
            with self.subTest(name):
                code, output = self.run_on(extra)
                self.assertEqual(code, status, output)
                for text in expected:
                    self.assertIn(text, output)

    def test_an_unused_exception_is_warned_of(self):
        code, output = self.run_on({})
        self.assertEqual(code, 0, output)
        self.assertIn("no file includes so any more: except low/odd.h -> mid/allowed_once.h", output)


if __name__ == "__main__":
    unittest.main()
