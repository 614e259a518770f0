"""The simulated 16-output headphone amplifier."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tavro_sim import commands, config  # noqa: E402


class ZephanTest(unittest.TestCase):
    def setUp(self):
        self.dev = config.Device.from_json({"name": "Zephan-1", "model": "Zephan",
                                            "zephan": {"temps": [41.52, 39]}})

    def say(self, data):
        return commands.reply_for(self.dev, data)

    def test_words(self):
        cases = [
            (b"QUERY\r", b"ACK QUERY TEMP 41.52 39\r\n"),
            (b"SOMV -10\r", b"ACK SOMV -10\r\n"),
            (b"SOMV 25\r", b"NACK SOMV\r\n"),
            (b"SHPLIMIT 6\r", b"ACK SHPLIMIT 6\r\n"),
            (b"SFAN 1\r", b"ACK SFAN 1\r\n"),
            (b"SOM 3 1\r", b"ACK SOM 3 1\r\n"),
            (b"SOM 16 1\r", b"ACK SOM 16 1\r\n"),
            (b"SOM 17 1\r", b"NACK SOM\r\n"),
            (b"SOV 12 -20\r", b"ACK SOV 12 -20\r\n"),
            (b"GOM 0\r", b"ACK GOM 0 8004\r\n"),
            (b"GOM 3\r", b"ACK GOM 3 1\r\n"),
            (b"GOV 12\r", b"ACK GOV 12 -20\r\n"),
            (b"GOMV\r", b"ACK GOMV -10\r\n"),
            (b"GFAN\r", b"ACK GFAN 1\r\n"),
            (b"ID 1\r", b"ACK ID 1\r\n"),
            (b"BOGUS\r", b"NACK BOGUS\r\n"),
        ]
        for cmd, want in cases:
            with self.subTest(cmd=cmd):
                self.assertEqual(self.say(cmd), want)

    def test_status_block_is_raw(self):
        self.say(b"SOV 1 -20\r")
        self.say(b"SOMV 24\r")
        self.say(b"SOM 2 1\r")
        reply = self.say(b"GSTAT\r")
        self.assertTrue(reply.startswith(b"ACK GSTAT "))
        block = reply[10:48]
        self.assertEqual(len(block), 38)
        self.assertEqual(block[0], 0xEC)
        self.assertEqual(block[17], 1)
        self.assertEqual(block[32], 0x18)
        self.assertIn(b"\0", block)
        self.assertEqual(self.say(b"DEFAULTS\r"), b"ACK DEFAULTS\r\n")
        self.assertEqual(self.say(b"GSTAT\r")[10], 0)

    def test_faults(self):
        self.dev.fault = config.Fault("drop", 0, ["GSTAT"])
        self.assertIsNone(self.say(b"GSTAT\r"))
        self.assertEqual(self.say(b"QUERY\r")[:9], b"ACK QUERY")


if __name__ == "__main__":
    unittest.main()
