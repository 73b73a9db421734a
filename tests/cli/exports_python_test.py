"""The CSV file and the JSON lines of velmora-cli, read as their users read them: with
Python's csv and json modules and with pandas, none given any option. Each row must say what
the frame text of the same trace says.

Run by CTest: exports_python_test.py VELMORA_CLI SCENARIO_DIR
"""

import csv
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

import pandas

CLI = sys.argv[1]
SCENARIOS = sys.argv[2]
FRAMES = 300

COLUMNS = ["seq", "time", "broadcast", "broadcast_mark", "master", "master_mark", "slave",
           "slave_mark", "control", "control_mark", "size", "size_mark", "data", "data_marks",
           "highlight", "error", "ext_event"]

# The frame text: "%05lu %010lu %1d%c%03X%c%03X%c%1X%c%02X%c" and "%02X%c" a data byte.
HEAD = re.compile(r"^(\d{5,}) (\d{10}) (\d)(.)([0-9A-F]{3})(.)([0-9A-F]{3})(.)([0-9A-F])(.)"
                  r"([0-9A-F]{2})(.)")


def run(*args):
    result = subprocess.run([CLI, *args], capture_output=True, text=True, check=False)
    if result.returncode != 0:
        raise AssertionError(f"velmora-cli {' '.join(args)}: {result.returncode} {result.stderr}")
    return result.stdout


def mark(text):
    return "" if text == " " else text


def expected_row(line):
    """The CSV row of a frame text line, as strings."""
    m = HEAD.match(line)
    assert m, line
    data = line[m.end():]
    values = [data[i:i + 2] for i in range(0, len(data), 3)]
    marks = [data[i + 2] for i in range(0, len(data), 3)]
    data_marks = "".join("-" if c == " " else c for c in marks) if any(c != " " for c in marks) else ""
    return [str(int(m[1])), str(int(m[2])), m[3], mark(m[4]), "0x" + m[5], mark(m[6]),
            "0x" + m[7], mark(m[8]), "0x" + m[9], mark(m[10]), str(int(m[11], 16)), mark(m[12]),
            ("0x" + "".join(values)) if values else "", data_marks]


class Exports(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        os.environ["VELMORA_HOME"] = cls.folder.name
        cls.trace = os.path.join(cls.folder.name, "errors.ie2")
        cls.csv = os.path.join(cls.folder.name, "errors.csv")
        run("capture", "--card", "sim", "--scenario", os.path.join(SCENARIOS, "errors.scn"),
            "--frames", str(FRAMES), "--output", cls.trace)
        run("convert", cls.trace, cls.csv)
        cls.lines = run("show", cls.trace).splitlines()

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_csv_module_reads_every_frame_as_the_frame_text_shows_it(self):
        with open(self.csv, newline="", encoding="utf-8") as file:
            rows = list(csv.reader(file))
        self.assertEqual(rows[0], COLUMNS)
        self.assertEqual(len(rows), FRAMES + 1)
        marked = 0
        for line, row in zip(self.lines, rows[1:]):
            self.assertEqual(len(row), len(COLUMNS), line)
            self.assertEqual(row[:14], expected_row(line), line)
            self.assertIn(row[15], ("0", "1"))
            marked += any(row[i] for i in (3, 5, 7, 9, 11, 13))
        self.assertGreater(marked, 10, "the errors bus marks fields of many frames")
        with open(self.csv, newline="", encoding="utf-8") as file:
            records = list(csv.DictReader(file))
        self.assertEqual(len(records), FRAMES)
        self.assertEqual(records[-1]["seq"], str(FRAMES))

    def test_pandas_reads_numbers_as_numbers_and_hex_as_text(self):
        frame = pandas.read_csv(self.csv)
        self.assertEqual(list(frame.columns), COLUMNS)
        self.assertEqual(len(frame), FRAMES)
        for column in ("seq", "time", "broadcast", "size", "highlight", "error", "ext_event"):
            self.assertTrue(pandas.api.types.is_integer_dtype(frame[column]), column)
        self.assertEqual(list(frame["seq"]), list(range(1, FRAMES + 1)))
        self.assertEqual(list(frame["time"]), [int(line[6:16]) for line in self.lines])
        expected = [expected_row(line) for line in self.lines]
        for column in ("master", "slave", "control"):
            index = COLUMNS.index(column)
            self.assertEqual([int(v, 16) for v in frame[column]],
                             [int(row[index], 16) for row in expected], column)
        # No data and no mark read as missing values; the rest as the text written.
        data = [v if isinstance(v, str) else "" for v in frame["data"]]
        self.assertEqual(data, [row[12] for row in expected])
        slave_marks = [v if isinstance(v, str) else "" for v in frame["slave_mark"]]
        self.assertEqual(slave_marks, [row[7] for row in expected])

    def test_json_lines_hold_the_csv_values_with_their_types(self):
        with open(self.csv, newline="", encoding="utf-8") as file:
            rows = list(csv.DictReader(file))
        objects = [json.loads(line) for line in run("show", self.trace, "--format", "json").splitlines()]
        self.assertEqual(len(objects), FRAMES)
        for row, item in zip(rows, objects):
            self.assertEqual(list(item), COLUMNS)
            for name in COLUMNS:
                value = item[name]
                self.assertIsInstance(value, int if name in ("seq", "time", "broadcast", "size",
                                                             "highlight", "error", "ext_event")
                                      else str, name)
                self.assertEqual(str(value), row[name], name)

    def test_chosen_fields_as_csv_on_the_terminal(self):
        text = run("show", self.trace, "--format", "csv", "--fields", "time,master,data_marks")
        rows = list(csv.reader(text.splitlines()))
        self.assertEqual(rows[0], ["time", "master", "data_marks"])
        self.assertEqual(rows[1:], [[r[1], r[4], r[13]] for r in map(expected_row, self.lines)])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
