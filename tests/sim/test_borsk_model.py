"""The simulated 16-input, 16-output unit, checked against the wire layout it must answer."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tavro_sim import commands, config  # noqa: E402


class BorskTest(unittest.TestCase):
    def setUp(self):
        self.dev = config.Device.from_json({
            "name": "Borsk-1", "model": "Veyra Borsk", "address": "192.0.2.40", "versions": {"mcu": "1.4"},
            "borsk": {"SIG": [30], "SOV": [-12], "SOP": [1] + [0] * 14 + [1], "SPAD": [0, 1],
                      "panel_lock": 1, "post": 12}})

    def say(self, data):
        return commands.reply_for(self.dev, data)

    def block(self):
        reply = self.say(b"GSTAT\r")
        head, _, block = reply.partition(b"\r")
        self.assertEqual(head, b"ACK GSTAT")
        self.assertEqual(len(block), 99)
        return block

    def test_status_block_layout(self):
        b = self.block()
        self.assertEqual(b[1], 1)        # input 2 is Line
        self.assertEqual(b[48], 0x1E)    # input 1 at 30 dB
        self.assertEqual(b[80], 0xF4)    # output 1 at -12 dB
        self.assertEqual(b[97], 1)       # panel locked

    def test_set_commands_stored(self):
        cases = [
            (b"SIG 3 15\r", b"ACK SIG 3 15\r", 48 + 2, 15),
            (b"SOV 16 -60\r", b"ACK SOV 16 -60\r", 80 + 15, 0xC4),
            (b"SPP 4 1\r", b"ACK SPP 4 1\r", 16 + 3, 1),
            (b"SIM 0 0xFFFF\r", b"ACK SIM 0 0xFFFF\r", 32 + 15, 1),
            (b"SOM 0 0x0001\r", b"ACK SOM 0 0x0001\r", 64 + 1, 0),
            (b"ID 1\r", b"ACK ID 1\r", 96, 1),
        ]
        for cmd, want, at, value in cases:
            with self.subTest(cmd=cmd):
                self.assertEqual(self.say(cmd), want)
                self.assertEqual(self.block()[at], value)

    def test_gets_and_refusals(self):
        cases = [
            (b"GOP 0\r", b"ACK GOP 0 8001\r"),
            (b"QUERY\r", b"ACK QUERY ID=OFF POST=12\r"),
            (b"GDT\r", b"ACK GDT 30\r"),
            (b"VERSION\r", b"ACK VERSION 1.4\r"),
            (b"SIG 17 3\r", b"NACK SIG 17 3\r"),
            (b"SIG 1\r", b"NACK SIG 1\r"),
            (b"LOAD 2\r", b"NACK LOAD 2\r"),
            (b"BOGUS\r", b"NACK BOGUS\r"),
        ]
        for cmd, want in cases:
            with self.subTest(cmd=cmd):
                self.assertEqual(self.say(cmd), want)

    def test_polarity_refused(self):
        self.dev.extra["borsk"]["polarity"] = "nack"
        self.dev.extra.pop("_model", None)
        self.assertEqual(self.say(b"GOP 0\r"), b"NACK GOP 0\r")

    def test_presets_and_defaults(self):
        self.say(b"SAVE 2\r")
        self.say(b"SIG 1 0\r")
        self.assertEqual(self.say(b"LOAD 2\r"), b"ACK LOAD 2\r")
        self.assertEqual(self.block()[48], 30)
        self.assertEqual(self.say(b"DEFAULTS\r"), b"ACK DEFAULTS\r")
        self.assertEqual(self.block()[48], 0)


if __name__ == "__main__":
    unittest.main()
