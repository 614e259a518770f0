"""The Dante Bluetooth analog model's own answers beside the line's shared command family."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tavro_sim.commands import reply_for  # noqa: E402
from tavro_sim.config import Device  # noqa: E402


def device(**extra):
    return Device.from_json({"name": "Rv-1", "model": "Ruvek-BT", "kind": "dante", **extra})


class RuvekBtModelTest(unittest.TestCase):
    def ask(self, dev, text):
        out = reply_for(dev, text.encode("latin-1") + b"\r")
        return None if out is None else out.decode("latin-1").rstrip("\r\n")

    def test_own_words(self):
        dev = device(versions={"mcu": "1.5"},
                     ruvek_bt={"BTS": 5, "levels": {"TX1": 1, "RX2": 0x1FF}})
        for cmd, answer in (("GETAUDIOLEVEL", "ACK GETAUDIOLEVEL RX2=1FF TX1=1"),
                            ("VERSION", "ACK VERSION 1.5"), ("GETLOCKP", "ACK GETLOCKP 0"),
                            ("LOCKP 1", "ACK LOCKP 1"), ("GETLOCKP", "ACK GETLOCKP 1"), ("LOCKP 7", "NACK LOCKP"),
                            ("BTCDN", "NACK BTCDN"), ("BTCDN", 'ACK BTCDN "Phone of Kim"'),
                            ("BTCMODE", "ACK BTCMODE 0"), ("OV 1 -20", "ACK OV 1 -20"),
                            ("BTSONG", 'ACK BTSONG "Song One"')):
            with self.subTest(cmd=cmd):
                self.assertEqual(self.ask(dev, cmd), answer)
        self.assertIn("OV1=-20", self.ask(dev, "QUERY"))

    def test_refusing_and_bare_unit(self):
        dev = device(ruvek_bt={"refuse_modes": True, "bare_metadata": True})
        for cmd, answer in (("BTCMODE", "NACK BTCMODE"), ("BTMODE 1", "NACK BTMODE"),
                            ("BTALBUM", "ACK BTALBUM NA"), ("QUERY", None)):
            with self.subTest(cmd=cmd):
                if answer:
                    self.assertEqual(self.ask(dev, cmd), answer)
                else:
                    self.assertTrue(self.ask(dev, cmd).startswith("ACK QUERY ID=OFF"))


if __name__ == "__main__":
    unittest.main()
