"""The Wireshark dissector tools/wireshark/velmora-iebus.lua, run by Debian's tshark on the
pcapng files of velmora-cli: the fields of every frame are those velmora-cli prints for the
same trace, the display filters find the frames they name, the names of a names file are
those velmora-cli gives, and a cut or malformed packet never makes the dissector raise an
error.

Run by CTest: wireshark_test.py VELMORA_CLI SOURCE_DIR

tshark gets a home and a configuration folder of its own, so no profile of the user's
changes what it shows. Run as root (as in CI) it warns on standard error; the checks read
standard error only where they look for a message of the dissector.
"""

import json
import re
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

CLI = sys.argv[1]
SOURCE = sys.argv[2]
DISSECTOR = os.path.join(SOURCE, "tools", "wireshark", "velmora-iebus.lua")
SCENARIOS = os.path.join(SOURCE, "scenarios")
NAMES = os.path.join(SOURCE, "names", "scenarios.ini")
FRAMES = 300

# A Lua error in a dissector shows in the packet's tree and summary.
LUA_ERROR = "Lua Error"


def run(command, check=True, env=None):
    result = subprocess.run(command, capture_output=True, text=True, check=False, env=env)
    if check and result.returncode != 0:
        raise AssertionError(f"{' '.join(command)}: status {result.returncode}\n{result.stderr}")
    return result


class Wireshark(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        home = os.path.join(cls.folder.name, "home")
        config = os.path.join(home, "config")
        os.makedirs(config)
        cls.env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=config,
                       WIRESHARK_CONFIG_DIR=os.path.join(config, "wireshark"),
                       VELMORA_HOME=os.path.join(cls.folder.name, "velmora"))
        os.makedirs(cls.env["VELMORA_HOME"])
        cls.traces = {}
        for bus in ("default", "errors"):
            trace = cls.path(bus + ".ie2")
            run([CLI, "capture", "--card", "sim", "--scenario",
                 os.path.join(SCENARIOS, bus + ".scn"), "--frames", str(FRAMES), "--output",
                 trace], env=cls.env)
            run([CLI, "convert", trace, cls.path(bus + ".pcapng")], env=cls.env)
            shown = run([CLI, "show", trace, "--format", "json", "--names", NAMES],
                        env=cls.env).stdout
            cls.traces[bus] = [json.loads(line) for line in shown.splitlines()]

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    @classmethod
    def path(cls, name):
        return os.path.join(cls.folder.name, name)

    def tshark(self, pcapng, *args, check=True):
        return run(["tshark", "-X", "lua_script:" + DISSECTOR, "-r", pcapng, *args],
                   check=check, env=self.env)

    def fields(self, pcapng, names, *args):
        command = ["-T", "fields", "-E", "separator=/t", "-E", "aggregator=,"]
        for name in names:
            command += ["-e", name]
        lines = self.tshark(pcapng, *command, *args).stdout.splitlines()
        return [line.split("\t") for line in lines]

    def test_fields_of_every_frame_are_the_frames_of_velmora_cli(self):
        names = ["iebus.seq", "iebus.time", "iebus.broadcast", "iebus.master", "iebus.slave",
                 "iebus.control", "iebus.size", "iebus.data", "iebus.flags.highlight",
                 "iebus.flags.error", "iebus.master.mark", "iebus.slave.mark", "iebus.data.mark"]
        for bus, frames in self.traces.items():
            rows = self.fields(self.path(bus + ".pcapng"), names)
            self.assertEqual(len(rows), FRAMES, bus)
            for frame, row in zip(frames, rows):
                where = f"{bus} frame {frame['seq']}: {row}"
                self.assertEqual(int(row[0]), frame["seq"], where)
                self.assertEqual(int(row[1]), frame["time"], where)
                self.assertEqual(int(row[2]), frame["broadcast"], where)
                self.assertEqual(int(row[3], 16), int(frame["master"], 16), where)
                self.assertEqual(int(row[4], 16), int(frame["slave"], 16), where)
                self.assertEqual(int(row[5], 16), int(frame["control"], 16), where)
                self.assertEqual(int(row[6]), frame["size"], where)
                self.assertEqual(row[7].upper(), frame["data"][2:], where)
                self.assertEqual(int(row[8]), frame["highlight"], where)
                self.assertEqual(int(row[9]), frame["error"], where)
                for column, mark in ((10, frame["master_mark"]), (11, frame["slave_mark"])):
                    self.assertEqual(int(row[column], 16), ord(mark or " "), where)
                marks = [chr(int(m, 16)) for m in row[12].split(",")] if row[12] else []
                expected = frame["data_marks"].replace("-", " ") or " " * len(marks)
                self.assertEqual("".join(marks), expected, where)

    def test_display_filters_find_the_frames_they_name(self):
        frames = self.traces["errors"]
        pcapng = self.path("errors.pcapng")
        with_error = [f["seq"] for f in frames
                      if f["error"] or any(f[k] for k in f if k.endswith("_mark") or k == "data_marks")]
        cases = [
            ("iebus.master == 0x190", [f["seq"] for f in frames if f["master"] == "0x190"]),
            ("iebus.slave == 0x440 && iebus.control == 0xf",
             [f["seq"] for f in frames if f["slave"] == "0x440" and f["control"] == "0xF"]),
            ("iebus.data[0] == 10", [f["seq"] for f in frames if f["data"].startswith("0x10")]),
            ("iebus.error", with_error),
            ('iebus.error contains "parity"',
             [f["seq"] for f in frames if "p" in "".join(str(f[k]) for k in f if "mark" in k)]),
        ]
        for expression, expected in cases:
            rows = self.fields(pcapng, ["iebus.seq"], "-Y", expression)
            self.assertEqual([int(r[0]) for r in rows], expected, expression)
            self.assertTrue(expected, expression)

    def test_names_are_those_of_velmora_cli(self):
        for bus, frames in self.traces.items():
            rows = self.fields(self.path(bus + ".pcapng"),
                               ["iebus.master.name", "iebus.slave.name", "iebus.command"],
                               "-o", "iebus.names_file:" + NAMES)
            self.assertEqual([[f["master_name"], f["slave_name"], f["command"]] for f in frames],
                             rows, bus)
            self.assertTrue(any(f["command"] for f in frames), bus)

    def test_a_bad_names_file_is_reported_as_velmora_cli_reports_it(self):
        bad = self.path("bad.ini")
        with open(bad, "wb") as file:
            file.write(b"\xef\xbb\xbf[units]\n190 = Head unit ; a comment\n190 = Again\n"
                       b"1C6 = Gateway #2\n[commands 440]\nzz = bad\nF:60 = Volume\n[speakers]\n"
                       b"x = y\n[units]\n110 = Disp\xff\n" + b"1A0 = " + b"n" * 101 + b"\n")
        cli = run([CLI, "show", self.path("errors.ie2"), "--names", bad], env=self.env)
        cli_lines = sorted({int(m[1]) for m in re.finditer(r"bad\.ini:(\d+): ", cli.stderr)})
        shark = self.tshark(self.path("errors.pcapng"), "-o", "iebus.names_file:" + bad,
                            "-T", "fields", "-e", "iebus.master.name", "-e", "iebus.command")
        report = [line for line in shark.stderr.splitlines() if "IEBus" in line]
        self.assertEqual(len(report), 1, shark.stderr)
        listed = report[0].split("line ")[-1]
        self.assertEqual([int(n) for n in listed.split(", ")], cli_lines)
        self.assertEqual(cli_lines, [3, 6, 8, 11, 12])
        rows = [line.split("\t") for line in shark.stdout.splitlines()]
        self.assertIn(["Head unit", "Volume"], rows)

        # Too large, or binary: refused whole, with a message, and no names.
        large = self.path("large.ini")
        with open(large, "w", encoding="utf-8") as file:
            file.write("[units]\n190 = Head unit\n" + ";\n" * (512 * 1024))
        binary = self.path("binary.ini")
        with open(binary, "wb") as file:
            file.write(b"[units]\n190 = Head unit\n\0\0")
        for path, message in ((large, "larger than 1 MiB"), (binary, "NUL")):
            shark = self.tshark(self.path("errors.pcapng"), "-o", "iebus.names_file:" + path,
                                "-T", "fields", "-e", "iebus.master.name")
            self.assertIn(message, shark.stderr)
            self.assertEqual(shark.stdout.strip(), "", path)

    def test_the_tree_shows_units_marks_and_names(self):
        tree = self.tshark(self.path("errors.pcapng"), "-V", "-o", "iebus.names_file:" + NAMES).stdout
        for text in ("IEBus frame (Velmora), 190 (Head unit) → 440 (Amplifier), Write data",
                     "Time (µs): ", "Master address: 0x0190 (Head unit)", "Mark: none (0x20)",
                     "Mark: acknowledge error (0x61)", "Control: Write data (0x0f)",
                     "Command: Volume", "[Errors: "):
            self.assertIn(text, tree)
        self.assertNotIn(LUA_ERROR, tree)

    def test_cut_and_malformed_packets_never_raise_an_error(self):
        # Every packet cut inside each field of its header, at its end and in its data and
        # marks, as a short snapshot length cuts them (editcap, of Wireshark's own tools).
        pcapng = self.path("errors.pcapng")
        for snap in (1, 2, 3, 4, 6, 8, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                     25, 26, 27, 28, 29, 31, 34, 40):
            cut = self.path(f"cut{snap}.pcapng")
            run(["editcap", "-s", str(snap), pcapng, cut], env=self.env)
            result = self.tshark(cut, "-V")
            self.assertNotIn(LUA_ERROR, result.stdout + result.stderr, snap)
            self.assertIn("cut short", result.stdout, snap)
            os.remove(cut)

        # Packets no writer of ours makes: empty, a header length below version 1's, a data
        # count far beyond the packet, a later version with a longer header.
        later = (bytes([2, 30]) + struct.pack(">HII", 2, 7, 99) + b"\x00\x01 \x01\x90p\x04\x40 \x0fa\x02t"
                 + b"XXXXX" + b"\x01\x02  ")
        packets = [b"", b"\x01", b"\x01\x03", b"\x01\x19" + struct.pack(">H", 300) + bytes(40),
                   later]
        odd = self.path("odd.pcapng")
        with open(odd, "wb") as file:
            file.write(pcapng_file(packets))
        result = self.tshark(odd, "-V")
        self.assertNotIn(LUA_ERROR, result.stdout + result.stderr)
        summary = self.tshark(odd).stdout.splitlines()
        self.assertEqual(len(summary), len(packets))
        self.assertIn("190 → 440 F 02: 01 02 [master parity error, control acknowledge error, "
                      "length timing error]", summary[4])
        self.assertIn("Header version 2", result.stdout)

        # A file that ends inside a block: tshark says so and shows the packets before it.
        with open(pcapng, "rb") as file:
            whole = file.read()
        short = self.path("short.pcapng")
        with open(short, "wb") as file:
            file.write(whole[:len(whole) // 2 + 3])
        result = self.tshark(short, "-T", "fields", "-e", "iebus.seq", check=False)
        self.assertIn("cut short in the middle of a packet", result.stderr)
        seqs = [int(s) for s in result.stdout.split()]
        self.assertGreater(len(seqs), 10)
        self.assertEqual(seqs, list(range(1, len(seqs) + 1)))
        self.assertNotIn(LUA_ERROR, result.stdout + result.stderr)


def block(kind, body):
    body += b"\0" * (-len(body) % 4)
    length = len(body) + 12
    return struct.pack("<II", kind, length) + body + struct.pack("<I", length)


def pcapng_file(packets):
    """A section, one interface on DLT_USER0 and the packets, written by hand."""
    out = block(0x0A0D0D0A, struct.pack("<IHHq", 0x1A2B3C4D, 1, 0, -1))
    out += block(1, struct.pack("<HHI", 147, 0, 65535))
    for i, packet in enumerate(packets):
        out += block(6, struct.pack("<IIIII", 0, 0, i, len(packet), len(packet)) + packet)
    return out


if __name__ == "__main__":
    if shutil.which("tshark") is None or shutil.which("editcap") is None:
        sys.exit("tshark and editcap are missing: scripts/setup.sh installs them")
    unittest.main(argv=sys.argv[:1], verbosity=2)
