"""The simulator itself: device list, command grammar, fault modes, control socket."""
import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from tavro_sim import config, commands  # noqa: E402


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class GrammarTest(unittest.TestCase):
    def device(self, **kw):
        obj = {"name": "Dev1", "commands": {"VERSION": "ACK VERSION 2.13\r",
                                            "GAIN": "ACK GAIN {args}\r"}}
        obj.update(kw)
        return config.Device.from_json(obj)

    def test_replies(self):
        cases = [
            (b"VERSION\r", b"ACK VERSION 2.13\r"),
            (b"GAIN 1 -10\r", b"ACK GAIN 1 -10\r"),
            (b"MUTE 1\r", b"NACK MUTE\r"),
        ]
        dev = self.device()
        for cmd, want in cases:
            with self.subTest(cmd=cmd):
                self.assertEqual(commands.reply_for(dev, cmd), want)

    def test_faults(self):
        cases = [
            ({"mode": "drop"}, b"VERSION\r", None),
            ({"mode": "nack"}, b"VERSION\r", b"NACK VERSION\r"),
            ({"mode": "malformed"}, b"VERSION\r", b"\x00\xffACK\r"),
            ({"mode": "drop", "words": ["GAIN"]}, b"VERSION\r", b"ACK VERSION 2.13\r"),
            ({"mode": "delay", "delay_ms": 5}, b"VERSION\r", b"ACK VERSION 2.13\r"),
        ]
        for fault, cmd, want in cases:
            with self.subTest(fault=fault):
                self.assertEqual(commands.reply_for(self.device(fault=fault), cmd), want)

    def test_fault_after_some_commands(self):
        # Silent after two answers; a word the fault leaves out does not count.
        dev = self.device(fault={"mode": "drop", "after": 2, "words": ["VERSION"]})
        got = [commands.reply_for(dev, cmd) for cmd in
               (b"VERSION\r", b"GAIN 1 0\r", b"VERSION\r", b"VERSION\r", b"GAIN 1 0\r")]
        self.assertEqual(got, [b"ACK VERSION 2.13\r", b"ACK GAIN 1 0\r", b"ACK VERSION 2.13\r",
                               None, b"ACK GAIN 1 0\r"])

    def test_late_once_takes_one_command(self):
        # The first GAIN after one more is the late one; then the fault is over.
        dev = self.device(fault={"mode": "late_once", "delay_ms": 5, "after": 1, "words": ["GAIN"]})
        taken = []
        for cmd in (b"GAIN 1 0\r", b"VERSION\r", b"GAIN 2 0\r", b"GAIN 3 0\r"):
            self.assertIsNotNone(commands.reply_for(dev, cmd))
            taken.append(dev.fault.late_once())
        self.assertEqual(taken, [False, False, True, False])
        self.assertEqual(dev.fault.mode, "none")

    def test_bad_config(self):
        with self.assertRaises(ValueError):
            config.Device.from_json({"name": "x", "fault": {"mode": "explode"}})
        with self.assertRaises(ValueError):
            config.Device.from_json({"model": "nameless"})


class ProcessTest(unittest.TestCase):
    """The simulator as a process on loopback, driven as a test would drive it."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.port = free_udp_port()
        cfg = {"command_port": self.port,
               "devices": [{"name": "Marvo-1", "address": "127.0.0.1",
                            "commands": {"VERSION": "ACK VERSION 1.4\r",
                                         "GAIN": "ACK GAIN {args}\r"}}]}
        path = os.path.join(self.tmp.name, "devices.json")
        with open(path, "w") as f:
            json.dump(cfg, f)
        self.log = os.path.join(self.tmp.name, "sim.log")
        self.ctl = os.path.join(self.tmp.name, "ctl.sock")
        ready = os.path.join(self.tmp.name, "ready")
        self.proc = subprocess.Popen(
            [sys.executable, "-m", "tavro_sim", "--config", path, "--log", self.log,
             "--control", self.ctl, "--ready", ready, "--only", "udp_command"], cwd=HERE)
        deadline = time.monotonic() + 10
        while not os.path.exists(ready) and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertTrue(os.path.exists(ready), "simulator did not start")
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.settimeout(2)

    def tearDown(self):
        self.sock.close()
        self.proc.terminate()
        self.assertEqual(self.proc.wait(timeout=5), 0)
        self.tmp.cleanup()

    def control(self, req):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.connect(self.ctl)
            s.sendall((json.dumps(req) + "\n").encode())
            return json.loads(s.makefile().readline())

    def test_command_reply_log_and_fault_switch(self):
        self.sock.sendto(b"VERSION\r", ("127.0.0.1", self.port))
        self.assertEqual(self.sock.recv(100), b"ACK VERSION 1.4\r")
        self.assertEqual(self.control({"op": "fault", "device": "Marvo-1", "mode": "drop"}),
                         {"ok": True})
        self.sock.sendto(b"VERSION\r", ("127.0.0.1", self.port))
        self.sock.settimeout(0.5)
        with self.assertRaises(socket.timeout):
            self.sock.recv(100)
        self.assertFalse(self.control({"op": "fault", "device": "nobody"})["ok"])
        self.assertFalse(self.control({"op": "no-such-op"})["ok"])
        with open(self.log) as f:
            events = [json.loads(line) for line in f]
        seen = [e for e in events if e["event"] == "udp_command"]
        self.assertEqual([e["word"] for e in seen], ["VERSION", "VERSION"])
        self.assertEqual(seen[0]["device"], "Marvo-1")

    def test_late_once_answers_the_rest_meanwhile(self):
        self.assertTrue(self.control({"op": "fault", "device": "Marvo-1", "mode": "late_once",
                                      "delay_ms": 400, "words": ["GAIN"]})["ok"])
        sent = time.monotonic()
        self.sock.sendto(b"GAIN 1 -10\r", ("127.0.0.1", self.port))
        self.sock.sendto(b"VERSION\r", ("127.0.0.1", self.port))
        self.assertEqual(self.sock.recv(100), b"ACK VERSION 1.4\r")
        self.assertLess(time.monotonic() - sent, 0.3)
        self.assertEqual(self.sock.recv(100), b"ACK GAIN 1 -10\r")
        self.assertGreaterEqual(time.monotonic() - sent, 0.39)
        # Once only: the next one is answered at once.
        sent = time.monotonic()
        self.sock.sendto(b"GAIN 2 0\r", ("127.0.0.1", self.port))
        self.assertEqual(self.sock.recv(100), b"ACK GAIN 2 0\r")
        self.assertLess(time.monotonic() - sent, 0.3)

    def test_late_once_held_answers_the_rest_after_it(self):
        # A busy device: what came meanwhile is answered behind the late answer, in order.
        self.assertTrue(self.control({"op": "fault", "device": "Marvo-1", "mode": "late_once",
                                      "hold": True, "delay_ms": 400, "words": ["GAIN"]})["ok"])
        sent = time.monotonic()
        self.sock.sendto(b"GAIN 1 -10\r", ("127.0.0.1", self.port))
        self.sock.sendto(b"VERSION\r", ("127.0.0.1", self.port))
        self.assertEqual(self.sock.recv(100), b"ACK GAIN 1 -10\r")
        self.assertGreaterEqual(time.monotonic() - sent, 0.39)
        self.assertEqual(self.sock.recv(100), b"ACK VERSION 1.4\r")


if __name__ == "__main__":
    unittest.main()
