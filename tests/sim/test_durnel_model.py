"""The simulated 32-input unit in two banks, checked against the replies it must give."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tavro_sim import commands, config  # noqa: E402


def unit(**settings):
    return config.Device.from_json({
        "name": "Durnel-1", "model": "Veyra Durnel", "address": "192.0.2.50",
        "versions": {"mcu": "1.2"}, "durnel": settings})


class DurnelTest(unittest.TestCase):
    def say(self, dev, text):
        return commands.reply_for(dev, text.encode("latin-1"))

    def test_bank_masks_with_and_without_prefix(self):
        mutes = [1] + [0] * 14 + [1] + [1] * 16
        for prefix, a, b in ((True, b"0x8001", b"0xFFFF"), (False, b"8001", b"FFFF")):
            dev = unit(mutes=mutes, mask_prefix=prefix)
            self.assertEqual(self.say(dev, "GIMS 1\r"), b"ACK GIMS 1 " + a + b"\r")
            self.assertEqual(self.say(dev, "GIMS 2\r"), b"ACK GIMS 2 " + b + b"\r")

    def test_sets_are_stored_and_read_back(self):
        dev = unit()
        for cmd in ("SIM 20 1\r", "SPAD 2 1\r", "SPL 1\r", "SDT 90\r", "SIMS 1 0xFFFF\r"):
            self.assertEqual(self.say(dev, cmd), ("ACK " + cmd).encode("latin-1"))
        self.assertEqual(self.say(dev, "GIMS 2\r"), b"ACK GIMS 2 0x0008\r")
        self.assertEqual(self.say(dev, "GIMS 1\r"), b"ACK GIMS 1 0xFFFF\r")
        self.assertEqual(self.say(dev, "GPAD 2\r"), b"ACK GPAD 2 ON\r")
        self.assertEqual(self.say(dev, "GPL\r"), b"ACK GPL ON\r")
        self.assertEqual(self.say(dev, "GDT\r"), b"ACK GDT 90\r")

    def test_per_channel_firmware_answers_sixteen_replies(self):
        dev = unit(per_channel=True, mutes=[0] * 16 + [1])
        replies = self.say(dev, "GIMS 2\r")
        self.assertEqual(len(replies), 16)
        self.assertEqual(replies[0], b"ACK GIM 2 1 ON\r")
        self.assertEqual(replies[15], b"ACK GIM 2 16 OFF\r")

    def test_bad_bank_or_channel_refused(self):
        dev = unit()
        for cmd in ("GIMS 3\r", "GPAD 0\r", "SIM 33 1\r", "SIMS 1 XYZ\r", "GIMS\r"):
            self.assertTrue(self.say(dev, cmd).startswith(b"NACK"), cmd)

    def test_query_and_version(self):
        dev = unit(post=0)
        self.assertEqual(self.say(dev, "QUERY\r"), b"ACK QUERY ID=OFF POST=0\r")
        self.assertEqual(self.say(dev, "VERSION\r"), b"ACK VERSION 1.2\r")


if __name__ == "__main__":
    unittest.main()
