"""The simulated attenuator and its TCP service."""
import os
import socket
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tavro_sim import config  # noqa: E402
from tavro_sim.models import model_for  # noqa: E402
from tavro_sim.services import acm_device  # noqa: E402

H = bytes.fromhex


class FakeSim:
    def __init__(self, devices, port):
        self.config = config.Config(devices=devices, settings={"acm_port": port})
        self.bind_address = "127.0.0.1"
        self.events = []

    def log(self, event, **fields):
        self.events.append((event, fields))

    def enabled(self, name):
        return True


def welmo(**extra):
    return config.Device.from_json({"name": "Welmo-1", "model": "Welmo", "address": "127.0.0.1",
                                    **extra})


class WelmoModelTest(unittest.TestCase):
    def test_answers(self):
        m = model_for(welmo(welmo={"master": -12.5}))
        cases = [
            ("00 01 00 00 04 C2 70 00 00", "00 01 00 00 04 C1 48 00 00"),
            ("00 03 00 00 05 07 C2 70 00 00", "00 03 00 00 05 07 C2 70 00 00"),
            ("00 03 04 00 05 03 C1 A0 00 00", "00 03 04 00 05 03 C1 A0 00 00"),
            ("00 03 00 00 05 03 C2 70 00 00", "00 03 00 00 05 03 C1 A0 00 00"),
            ("00 04 04 00 02 20 01", "00 04 04 00 02 20 01"),
            ("00 04 00 00 02 20 00", "00 04 00 00 02 20 01"),
            ("00 05 00 00 08 00 00 DE AF 00 00 DE B0", "00 05 00 00 08 00 00 DE AF 00 00 DE B0"),
            ("00 04 04 00 02 21 01", "00 04 04 00 02 21 01"),
        ]
        for sent, want in cases:
            with self.subTest(sent=sent):
                self.assertEqual(m.acm_reply(H(sent)), H(want))
        self.assertIsNone(m.acm_reply(H("00 02 00 00 04 01 00 00 00")))
        self.assertIsNone(m.acm_reply(H("00 09 00 00 01 00")))
        self.assertEqual(m.mute[31], 1)


class AcmServiceTest(unittest.TestCase):
    def setUp(self):
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        self.port = probe.getsockname()[1]
        probe.close()
        self.sim = FakeSim([welmo()], self.port)
        self.service = acm_device.AcmService(self.sim)
        self.dev = self.service.devices["Welmo-1"]
        self.conn = socket.create_connection(("127.0.0.1", self.port), timeout=2)

    def tearDown(self):
        self.conn.close()
        self.service.stop()

    def read(self, n):
        out = b""
        while len(out) < n:
            out += self.conn.recv(n - len(out))
        return out

    def test_burst_in_one_segment_and_faults(self):
        q = H("00 02 00 00 01 00")
        self.conn.sendall(q + H("00 01 00 00 04 C2 70") + H("00 00"))
        self.assertEqual(self.read(15), H("00 02 00 00 01 00 00 01 00 00 04 C0 C0 00 00"))
        self.dev.set_fault({"mode": "drop"})
        self.conn.sendall(q + q)
        self.assertEqual(self.read(6), q)
        self.conn.settimeout(0.3)
        with self.assertRaises(socket.timeout):
            self.conn.recv(1)
        self.conn.settimeout(2)
        self.dev.set_fault({"mode": "merge", "count": 2})
        self.conn.sendall(q)
        time.sleep(0.1)
        self.conn.sendall(q)
        self.assertEqual(self.read(12), q + q)
        self.dev.set_fault({"mode": "split", "at": 2, "delay_ms": 20})
        self.conn.sendall(q)
        self.assertEqual(self.read(6), q)
        hexes = [f["hex"] for e, f in self.sim.events if e == "acm_rx"]
        self.assertEqual(hexes[0], "00 02 00 00 01 00")
        self.assertEqual(len(hexes), 7)

    def test_refuse_and_close(self):
        self.conn.sendall(H("00 02 00 00 01 00"))
        self.read(6)
        self.dev.set_fault({"mode": "close"})
        self.conn.settimeout(2)
        self.assertEqual(self.conn.recv(1), b"")
        self.dev.set_fault({"mode": "refuse"})
        time.sleep(0.3)
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", self.port), timeout=1)
        self.dev.set_fault({"mode": "none"})
        time.sleep(0.3)
        socket.create_connection(("127.0.0.1", self.port), timeout=1).close()


if __name__ == "__main__":
    unittest.main()
