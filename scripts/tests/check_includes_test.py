#!/usr/bin/env python3
"""check-includes on include_fixture/, a small tree with its own target graph: the clean
tree passes, and each wrong include or link planted into a copy of it is named.

    python3 scripts/tests/check_includes_test.py
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(os.path.dirname(HERE), "check-includes")
FIXTURE = os.path.join(HERE, "include_fixture")

# name, file to plant the include in, the include, a link to add to the graph
# (target, linked target) or None, the lines expected ({line}: the planted line).
ROWS = [
    ("upward include", "platform/low/low.cpp", "ostrel64/high/high.h", None,
     ["platform/low/low.cpp:{line}: includes header of target ostrel64_high, "
      "which target platform_low does not link"]),
    ("private link of a dependency", "ostrel64/high/high.cpp", "platform/low/low.h", None,
     ["ostrel64/high/high.cpp:{line}: includes header of target platform_low, "
      "which target ostrel64_high does not link"]),
    ("header outside any source list", "platform/low/low.h", "platform/mid/mid.h", None,
     ["platform/low/low.h:{line}: includes header of target platform_mid, "
      "which target platform_low does not link"]),
    ("test header in a library", "platform/mid/mid.cpp", "platform/low/tests/low_fixture.h", None,
     ["platform/mid/mid.cpp:{line}: includes a test header of target platform_low "
      "outside the tests"]),
    ("test header of an unlinked target", "emulator/emu.cpp", "platform/low/tests/low_fixture.h",
     None,
     ["emulator/emu.cpp:{line}: includes header of target platform_low, "
      "which target emulator does not link"]),
    ("generated header, not built yet", "emulator/emu.cpp", "ostrel64/high/Gen.h", None,
     ["emulator/emu.cpp:{line}: includes header of target ostrel64_high, "
      "which target emulator does not link"]),
    ("module the target does not depend on", "bench/speed/speed.cpp",
     "platform/mid/tests/plugin/Plugin_TLB.h", None,
     ["bench/speed/speed.cpp:{line}: includes header of target mid_plugin, "
      "which target bench_speed does not link"]),
    ("header of no target", "platform/low/low.cpp", "platform/nowhere.h", None,
     ['platform/low/low.cpp:{line}: includes "platform/nowhere.h", a header of no target']),
    ("upward link", "platform/low/low.cpp", "ostrel64/high/high.h",
     ("platform_low", "ostrel64_high"),
     ["platform/low/CMakeLists.txt: target platform_low links target ostrel64_high upward, "
      "from platform/ into ostrel64/",
      "platform/low/low.cpp:{line}: includes header of target ostrel64_high upward, "
      "from platform/ into ostrel64/"]),
    ("link beside, outside the tests", "emulator/emu.cpp", "ostrel64/high/high.h",
     ("emulator", "ostrel64_high"),
     ["emulator/CMakeLists.txt: target emulator links target ostrel64_high upward, "
      "from emulator/ into ostrel64/",
      "emulator/emu.cpp:{line}: includes header of target ostrel64_high upward, "
      "from emulator/ into ostrel64/"]),
]


def run(tree):
    return subprocess.run([sys.executable, SCRIPT, tree], capture_output=True, text=True,
                          check=False)


def add_link(graph, target, linked):
    with open(graph, encoding="utf-8") as f:
        lines = f.read().splitlines()
    for i, line in enumerate(lines):
        fields = line.split("\t")
        if fields[0] == "target" and fields[1] == target:
            fields[5] = ";".join(filter(None, [fields[5], linked]))
            lines[i] = "\t".join(fields)
    with open(graph, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


class CheckIncludesTest(unittest.TestCase):
    def test_clean_tree_passes_with_a_summary(self):
        result = run(FIXTURE)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout,
                         "check-includes: 23 includes of project headers in 17 file checks "
                         "follow the links of 11 targets\n")

    def test_each_planted_fault_is_named(self):
        for name, planted, include, link, expected in ROWS:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                tree = os.path.join(tmp, "tree")
                shutil.copytree(FIXTURE, tree)
                path = os.path.join(tree, planted)
                with open(path, encoding="utf-8") as f:
                    line = len(f.readlines()) + 1
                with open(path, "a", encoding="utf-8") as f:
                    f.write(f'#include "{include}"\n')
                if link:
                    add_link(os.path.join(tree, "target-graph.txt"), *link)
                result = run(tree)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertEqual(result.stdout.splitlines(),
                                 [e.format(line=line) for e in expected])

    def test_missing_graph_asks_to_configure(self):
        with tempfile.TemporaryDirectory() as tmp:
            result = run(tmp)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("configure the build first", result.stderr)


if __name__ == "__main__":
    unittest.main()
