"""The simulated paging station: binary replies at their exact lengths, settings kept silently,
the text words, and the control datagram it sends."""
import os
import socket
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tavro_sim import commands, config  # noqa: E402
from tavro_sim.models import model_for  # noqa: E402


class KerroTest(unittest.TestCase):
    def setUp(self):
        self.dev = config.Device.from_json({
            "name": "Kerro-1", "model": "Kerro Paging Station", "sim_model": "kerro", "address": "127.0.0.1",
            "mac": "00:1d:c1:00:00:60", "versions": {"mcu": "1.4"},
            "kerro": {"status": 0x400001, "control_server": "192.168.1.20:49494", "red_green": [1, 2]}})

    def say(self, data):
        return commands.reply_for(self.dev, data)

    def test_requests(self):
        lengths = {0x02: 6, 0x04: 8, 0x08: 10, 0x09: 10, 0x0A: 10, 0x0B: 8, 0x0C: 34, 0x0D: 34,
                   0x0F: 4, 0x11: 4, 0x13: 5, 0x16: 3, 0x1A: 3, 0x1C: 5, 0x1E: 3}
        for rid, length in lengths.items():
            out = self.say(bytes([rid, 2]))
            self.assertEqual(len(out), length, hex(rid))
            self.assertEqual(out[:2], bytes([rid, length]))
        self.assertEqual(self.say(b"\x02\x02"), bytes.fromhex("020600400001"))
        self.assertEqual(self.say(b"\x04\x02"), bytes.fromhex("0408c0a80114c156"))
        self.assertIsNone(self.say(b"\x05\x02"))

    def test_settings_are_silent_and_kept(self):
        for message in ("10048000", "0308ef0102031388", "150305", "190302", "1d0302", "060301", "01060000000a"):
            self.assertIsNone(self.say(bytes.fromhex(message)), message)
        self.assertEqual(self.say(b"\x11\x02"), bytes.fromhex("11048000"))
        self.assertEqual(self.say(b"\x04\x02"), bytes.fromhex("0408ef0102031388"))
        self.assertEqual(self.say(b"\x1e\x02"), bytes.fromhex("1e0302"))
        self.assertEqual(self.say(b"\x02\x02"), bytes.fromhex("02060000000a"))
        # A setting of the wrong length is ignored.
        self.assertIsNone(self.say(bytes.fromhex("1004ff")))
        self.assertEqual(self.say(b"\x11\x02"), bytes.fromhex("11048000"))

    def test_words(self):
        cases = [(b"VERSION\r", b"ACK VERSION 1.4\r\n"), (b"LOCKP 1\r", b"ACK LOCKP 1\r\n"),
                 (b"LOCKP 2\r", b"NACK LOCKP\r\n"), (b"SAVE 10\r", b"ACK SAVE 10\r\n"),
                 (b"LOAD 11\r", b"NACK LOAD\r\n"), (b"DEFAULTS\r", b"ACK DEFAULTS\r\n"),
                 (b"GETLOCKP\r", b"ACK GETLOCKP 1\r\n")]
        for sent, want in cases:
            self.assertEqual(self.say(sent), want, sent)

    def test_saved_preset_loads_back(self):
        self.say(b"SAVE 2\r")
        self.say(bytes.fromhex("10040909"))
        self.assertEqual(self.say(b"LOAD 2\r"), b"ACK LOAD 2\r\n")
        self.assertEqual(self.say(b"\x11\x02"), bytes.fromhex("11040102"))

    def test_faults(self):
        self.dev.fault = config.Fault("drop")
        self.assertIsNone(self.say(b"\x02\x02"))
        model_for(self.dev).short_replies = True
        self.dev.fault = config.Fault()
        self.assertEqual(self.say(b"\x0d\x02"), b"\x0d\x22" + b"Kerro-1".ljust(15, b"\0"))

    def test_press_sends_the_datagram(self):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.bind(("127.0.0.1", 0))
            s.settimeout(5)
            self.say(bytes([0x03, 0x08]) + socket.inet_aton("127.0.0.1") + s.getsockname()[1].to_bytes(2, "big"))
            model_for(self.dev).press(5, 1)
            data, peer = s.recvfrom(64)
        self.assertEqual(data, bytes.fromhex("7f00000100050001"))
        self.assertEqual(peer[0], "127.0.0.1")


if __name__ == "__main__":
    unittest.main()
