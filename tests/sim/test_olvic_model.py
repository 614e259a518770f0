"""The simulated HDMI audio embedder."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tavro_sim import commands, config  # noqa: E402


class OlvicTest(unittest.TestCase):
    def setUp(self):
        self.dev = config.Device.from_json({"name": "Olvic-1", "model": "Olvic",
                                            "olvic": {"edid": 9, "mix": {"HDMI": [0, -100, -100, -100, -100]}}})

    def say(self, data):
        return commands.reply_for(self.dev, data)

    def test_words(self):
        cases = [
            (b"EDID\r", b"ACK EDID 9\r\n"),
            (b"EDID 15\r", b"ACK EDID 15\r\n"),
            (b"EDID 4\r", b"NACK EDID\r\n"),
            (b"MIX HDMI\r", b"ACK MIX HDMI 0 -100 -100 -100 -100\r\n"),
            (b"MIX ANALOG 0 0 -12 0 0\r", b"ACK MIX ANALOG 0 0 -12 0 0\r\n"),
            (b"MIX ANALOG\r", b"ACK MIX ANALOG 0 0 -12 0 0\r\n"),
            (b"MIX ANALOG 0 0 6 0 0\r", b"NACK MIX\r\n"),
            (b"MIX AUX\r", b"NACK MIX\r\n"),
            (b"HDMIAUDOUT ORG\r", b"ACK HDMIAUDOUT ORG\r\n"),
            (b"HDMIAUDOUT\r", b"ACK HDMIAUDOUT ORG\r\n"),
            (b"DOM2 1 1\r", b"ACK DOM2 1 1\r\n"),
            (b"DOV2 2 -6\r", b"ACK DOV2 2 -6\r\n"),
            (b"DOV3 1 0\r", b"NACK DOV3\r\n"),
            (b"DLY 401\r", b"NACK DLY\r\n"),
            (b"LOCKP 1\r", b"ACK LOCKP 1\r\n"),
            (b"GETAUDIOLEVEL\r", b"ACK GETAUDIOLEVEL TX1=01 TX2=00 TX3=02 TX4=01 RX1=00 RX2=01\r\n"),
        ]
        for sent, want in cases:
            self.assertEqual(self.say(sent), want, sent)

    def test_query_reports_what_was_set(self):
        for c in (b"DOM2 1 1\r", b"DOV2 2 -6\r", b"PAD 1 0\r", b"HDCP 0\r", b"ADVR 0\r", b"DLY 250\r"):
            self.say(c)
        tokens = self.say(b"QUERY\r").decode().split()
        self.assertEqual(tokens[:2], ["ACK", "QUERY"])
        for t in ("DOM3=ON", "DOV4=-6", "PAD1=OFF", "HDCP=OFF", "ADVR=OFF", "DLY=250", "HDMIAUDOUT=ANA"):
            self.assertIn(t, tokens)

    def test_defaults_restore_the_configuration(self):
        self.say(b"MIX HDMI -1 -1 -1 -1 -1\r")
        self.assertEqual(self.say(b"DEFAULTS\r"), b"ACK DEFAULTS\r\n")
        self.assertEqual(self.say(b"MIX HDMI\r"), b"ACK MIX HDMI 0 -100 -100 -100 -100\r\n")


if __name__ == "__main__":
    unittest.main()
