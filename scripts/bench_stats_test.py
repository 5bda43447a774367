#!/usr/bin/env python3
"""bench_stats.py answers as the report's figures have always been written:
the cases below are the report's own earlier answers on the same samples."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import bench_stats  # noqa: E402

SAMPLES = """\
a 0 12.50 0,1
a 1 3 0,1
a 2 7.125 0,1
a 3 250000000 0,1
b 0 4 0,1
b 1 0 0,1
b 2 2.5 0,1
b 3 1e3 0,1
c 0 3000000000 0,1
c 1 0.000001 0,1
"""

# request (SAMPLES stands for the file), answer
CASES = [
    (["stat", "SAMPLES", "a"], "9.8125 3 250000000 4\n"),
    (["stat", "SAMPLES", "b"], "3.25 0 1e3 4\n"),
    (["stat", "SAMPLES", "c"], "1.5e+09 0.000001 3000000000 2\n"),
    (["stat", "SAMPLES", "none"], "- - - 0\n"),
    (["ratio", "SAMPLES", "a", "b"], "3.125 2.85 250000 3\n"),
    (["ratio", "SAMPLES", "b", "a"], "0.160002 0 0.350877 4\n"),
    (["ratio", "SAMPLES", "c", "a"], "1.2e+08 3.33333e-07 240000000 2\n"),
    (["show", "9.8125 3 250000000 4", "1e-6", "%.2f", " M"], "0.00 M (0.00–250.00)"),
    (["show", "1.5e+09 0.000001 3000000000 2", "1000", "%.1f", " ms"],
     "1500000000000.0 ms (0.0–3000000000000.0)"),
    (["show", "4 4 4 1", "1", "%d"], "4"),
    (["show", "- - - 0", "1", "%d"], "n/a"),
    (["rate", "300000", "3.25 0 1e3 4"], "92307.7 300 inf 4\n"),
    (["rate", "10", "0 0 0 1"], "inf inf inf 1\n"),
    (["at-least", "9.8125 3 250000000 4", "9.8"], "met"),
    (["at-most", "9.8125 3 250000000 4", "9.8"], "**missed**"),
    (["at-least", "- - - 0", "1"], "not measured"),
    (["spread", "9.8125 3 250000000 4"], "2547770670 %"),
    (["spread", "5 5 5 1"], "n/a"),
    (["bar", "1e-6", "1.5e+09 0.000001 3000000000 2"], "1500 1e-12 3000\n"),
    (["bar", "1", "- - - 0"], "NaN NaN NaN\n"),
    (["count", "2200000"], "2.2 M"),
    (["count", "30000"], "30 k"),
    (["count", "999"], "999"),
]


class BenchStats(unittest.TestCase):
    def setUp(self):
        handle, self.samples = tempfile.mkstemp()
        with os.fdopen(handle, "w") as f:
            f.write(SAMPLES)

    def tearDown(self):
        os.unlink(self.samples)

    def requests(self):
        return [[self.samples if w == "SAMPLES" else w for w in request] for request, _ in CASES]

    def test_each_answer(self):
        for request, (_, expected) in zip(self.requests(), CASES):
            with self.subTest(request[0]):
                self.assertEqual(bench_stats.answer(request), expected)

    def test_the_fit_finds_a_line_through_exact_points(self):
        with tempfile.NamedTemporaryFile("w", delete=False) as f:
            f.write("console 1000 0.012\nconsole 3000 0.016\nconsole 10000 0.030\nimport 1000 0.5\n")
        try:
            fixed, slope = (float(w) for w in bench_stats.fit(f.name, "console").split())
            self.assertAlmostEqual(fixed, 0.010, places=9)
            self.assertAlmostEqual(slope, 2e-6, places=12)
            self.assertEqual(bench_stats.fit(f.name, "import"), "- -")
        finally:
            os.unlink(f.name)

    def test_serving_answers_every_request_in_turn(self):
        requests = self.requests() + [["no-such-request"]]
        text = "".join("\x1f".join(r) + "\n" for r in requests)
        done = subprocess.run([sys.executable, os.path.join(HERE, "bench_stats.py"), "serve"],
                              input=text, capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.split("\0"), [a for _, a in CASES] + ["", ""])
        self.assertIn("not a request: no-such-request", done.stderr)


if __name__ == "__main__":
    unittest.main()
