"""The Bluetooth AES67 analog model's answers, as a panel sees them."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tavro_sim.commands import reply_for  # noqa: E402
from tavro_sim.config import Device, Fault  # noqa: E402


def device(**extra):
    return Device.from_json({"name": "Bt-1", "model": "TessikBT", "kind": "aes67", **extra})


class TessikBtModelTest(unittest.TestCase):
    def ask(self, dev, text):
        out = reply_for(dev, text.encode("latin-1") + b"\r")
        return None if out is None else out.decode("latin-1").rstrip("\r\n")

    def test_query_and_sets(self):
        dev = device(tessikbt={"BTS": 2})
        self.assertEqual(self.ask(dev, "QUERY"), "ACK QUERY ID=OFF IS3=A IS4=A OV1=0 OM1=OFF OV2=0 "
                                                 "OM2=OFF BTL=0 BTS=2 BTN=Bridge\u00b7One")
        for cmd, answer in (("OV 2 -30", "ACK OV 2 -30"), ("OM 2 1", "ACK OM 2 1"),
                            ("IS 3 B", "ACK IS 3 B"), ("BTL 1", "ACK BTL 1"), ("ID 1", "ACK ID 1"),
                            ("BTCMODE 2", "ACK BTCMODE 2"), ("BTCMODE -1", "NACK BTCMODE"),
                            ("BTPLAY", "ACK BTPLAY"), ("BTN Desk\u00b7Unit", "ACK BTN"),
                            ("NETCFG", "ACK NETCFG MODE=STATIC IP=192.0.2.20 M=255.255.255.0 G=192.0.2.1"),
                            ("BTCDN", 'ACK BTCDN "Phone of Kim"'), ("BTSIGNAL", "ACK BTSIGNAL 0 -70"),
                            ("BTSONG", 'ACK BTSONG "Song One"'), ("XYZ", "NACK XYZ")):
            with self.subTest(cmd=cmd):
                self.assertEqual(self.ask(dev, cmd), answer)
        self.assertIn("OV2=-30 OM2=ON", self.ask(dev, "QUERY"))
        self.assertIn("IS3=B", self.ask(dev, "QUERY"))
        self.assertTrue(self.ask(dev, "QUERY").endswith("BTN=Desk\u00b7Unit"))
        self.assertEqual(reply_for(dev, b"QUERY\r")[-11:], b"Desk\xb7Unit\r\n")

    def test_pairing_presets_and_faults(self):
        dev = device()
        self.assertEqual(self.ask(dev, "BTCDN"), "NACK BTCDN")
        self.assertEqual(self.ask(dev, "BTPAIRLIST"), "ACK BTPAIRLIST 00:11:22:33:44:55 66:77:88:99:AA:BB")
        self.assertEqual(self.ask(dev, "BTPAIRINFO 66:77:88:99:AA:BB"),
                         "ACK BTPAIRINFO 66:77:88:99:AA:BB Car Kit KEEP=0")
        self.assertEqual(self.ask(dev, "BTKEEPPAIR 66:77:88:99:AA:BB 1"), "ACK BTKEEPPAIR 66:77:88:99:AA:BB 1")
        self.assertTrue(self.ask(dev, "BTPAIRINFO 66:77:88:99:AA:BB").endswith("KEEP=1"))
        self.assertEqual(self.ask(dev, "LOAD 3"), "NACK LOAD 3")
        self.ask(dev, "OV 1 -6")
        self.assertEqual(self.ask(dev, "SAVE 3"), "ACK SAVE 3")
        self.ask(dev, "OV 1 -40")
        self.assertEqual(self.ask(dev, "LOAD 3"), "ACK LOAD 3")
        self.assertIn("OV1=-6 ", self.ask(dev, "QUERY"))
        dev.fault = Fault.from_json({"mode": "nack", "words": ["BTMODE"]})
        self.assertEqual(self.ask(dev, "BTMODE"), "NACK BTMODE")
        dev.fault = Fault.from_json({"mode": "drop", "words": ["QUERY"]})
        self.assertIsNone(self.ask(dev, "QUERY"))


if __name__ == "__main__":
    unittest.main()
