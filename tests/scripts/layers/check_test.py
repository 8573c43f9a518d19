#!/usr/bin/env python3
"""The layer check on a small fixture tree: it passes there as committed, and each arrow or
table line that breaks the layers makes it fail, naming the file and line."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "..", "..", "scripts", "layers", "check")
FIXTURE = os.path.join(HERE, "fixture")


def run(root):
    done = subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True, text=True)
    return done.returncode, done.stdout


class LayerCheckTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.root = os.path.join(self.folder, "tree")
        shutil.copytree(FIXTURE, self.root)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def append(self, path, text):
        with open(os.path.join(self.root, path), "a", encoding="utf-8") as file:
            file.write(text)

    def replace(self, path, old, new):
        full = os.path.join(self.root, path)
        with open(full, encoding="utf-8") as file:
            text = file.read()
        self.assertIn(old, text)
        with open(full, "w", encoding="utf-8") as file:
            file.write(text.replace(old, new))

    def test_the_fixture_as_committed_passes(self):
        code, out = run(self.root)
        self.assertEqual((code, out), (0, ""))

    def test_each_break_fails_naming_its_file_and_line(self):
        table = os.path.join(self.root, "scripts", "layers", "table")
        cases = [
            ("an include up a layer",
             lambda: self.append("platform/Clock.cpp", '#include "app/uikit/Button.h"\n'),
             'platform/Clock.cpp:8: #include "app/uikit/Button.h": platform may not depend on app/uikit'),
            ("an include beside, relative to its own folder",
             lambda: self.append("app/uikit/Button.h", '#include "../host/Window.cpp"\n'),
             'app/uikit/Button.h:10: #include "../host/Window.cpp": app/uikit may not depend on app/host'),
            ("a link up a layer",
             lambda: self.append("platform/CMakeLists.txt", "target_link_libraries(plenix_platform\n  PRIVATE plenix_uikit)\n"),
             "platform/CMakeLists.txt:4: plenix_platform links plenix_uikit: platform may not depend on app/uikit"),
            ("a table that allows a cycle",
             lambda: self.replace("scripts/layers/table", "platform:\n", "platform: app/host\n"),
             "scripts/layers/table:2: the table has a cycle: app/host -> app/uikit -> platform -> app/host"),
            ("a folder the table does not list",
             lambda: self.append("app/uikit/CMakeLists.txt", "") or
             os.makedirs(os.path.join(self.root, "app", "pickup")) or
             self.append("app/pickup/Pickup.h", "#pragma once\n"),
             "scripts/layers/table: app/pickup has sources but no line in the table"),
            ("a waiting arrow nothing uses any more",
             lambda: self.replace("scripts/layers/table", "app/uikit: platform\n", "app/uikit: platform ~app/host\n"),
             "scripts/layers/table:3: app/uikit no longer depends on app/host: remove ~app/host"),
        ]
        for name, breaking, expected in cases:
            with self.subTest(name):
                self.tearDown()
                self.setUp()
                breaking()
                code, out = run(self.root)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out.splitlines())

    def test_a_waiting_arrow_is_allowed_while_it_is_used(self):
        self.replace("scripts/layers/table", "platform:\n", "platform: ~app/uikit\n")
        self.append("platform/Clock.cpp", '#include "app/uikit/Button.h"\n')
        self.assertEqual(run(self.root), (0, ""))

    def test_targets_linking_each_other_fail_even_where_the_table_waits(self):
        self.replace("scripts/layers/table", "platform:\n", "platform: ~app/uikit\n")
        self.append("platform/CMakeLists.txt", "target_link_libraries(plenix_platform PRIVATE plenix_uikit)\n")
        code, out = run(self.root)
        self.assertEqual(code, 1, out)
        self.assertTrue(any("targets link in a cycle: " in line and line.startswith(("app/uikit/CMakeLists.txt:2:", "platform/CMakeLists.txt:3:"))
                            for line in out.splitlines()), out)


if __name__ == "__main__":
    unittest.main()
