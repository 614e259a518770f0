"""The wall controller's simulated menu: packets in, read-back records out."""
import hashlib
import pathlib
import struct
import unittest

from tavro_sim.models.halder import Model

DATA = pathlib.Path(__file__).resolve().parents[1] / "plugins" / "HALDER" / "data"


class _Device:
    extra = {"halder": {"reject_tags": ["LC"]}}


class HalderModelTest(unittest.TestCase):
    def setUp(self):
        self.model = Model(_Device())
        self.packets = [p for p in (DATA / "worked_example.packets").read_bytes().split(b"\n") if p]
        self.results = [self.model.reply(p) for p in self.packets]

    def ask(self, text):
        return self.model.reply((text + "\r").encode())

    def test_each_packet_gets_its_result(self):
        self.assertEqual(self.results[0], b'{"json_ids":[1],"result_ids":[0]}\r')
        self.assertIn(b'"result_ids":[3]', self.results[-1])  # LC refused by the config
        self.assertEqual(self.results[-2], b"ACK SF\r")

    def test_records_have_their_sizes(self):
        cases = [("GMI 0xFFF2", 15, 874), ("GLI 0xff01 V", 17, 887), ("GDI 0", 10, 30)]
        for request, header, size in cases:
            reply = self.ask(request)
            self.assertEqual(len(reply), header + size, request)
        macro = Model(_Device())
        for p in (DATA / "deep_and_long.packets").read_bytes().split(b"\n"):
            if p:
                macro.reply(p)
        self.assertEqual(len(macro.reply(b"GMBA 0xfff1 3\r")), 18 + 101)
        self.assertEqual(len(macro.reply(b"GMBA 0xfff1 12\r")), 19 + 101)

    def test_level_and_target_fields(self):
        level = self.ask("GLI 0xff01 V")[17:]
        self.assertEqual(level[0], 2)                       # explicit setter
        self.assertAlmostEqual(struct.unpack("<f", level[21:25])[0], -30.3, places=5)
        self.assertEqual(level[66:68] + bytes([level[386]]), b"\x01\x02\x02")
        self.assertEqual(self.ask("GLI 0xff01 M")[17:][737:740], b"Amp")
        target = self.ask("GDI 0")[10:]
        self.assertEqual(target[:4], b"Amp\0")
        self.assertEqual(struct.unpack(">IHB", target[16:23]), (0xC0000232, 23, 1))

    def test_ids_hash_and_menu_id(self):
        self.assertTrue(self.ask("GMIID").startswith(b"ACK GMIID 8 0xFFFE 0xFFFF 0xFFF0"))
        digest = hashlib.md5(b"".join(self.packets)).hexdigest()
        self.assertEqual(self.model.menu.hash(), digest)
        self.assertEqual(self.ask("GMID"), b"ACK GMID NONE\r")
        self.ask("SMID " + digest)
        self.assertEqual(self.ask("GMID"), f"ACK GMID {digest}\r".encode())
        self.assertEqual(self.ask("GF"), b"ACK GF 1\r")
        self.assertTrue(self.ask("GDI 5").startswith(b"NACK GDI"))

    def test_deferred_menu_comes_in_with_the_results(self):
        class Deferred:
            extra = {"halder": {"results": "once", "apply": "at_results"}}

        model = Model(Deferred())
        replies = [model.reply(p) for p in self.packets]
        self.assertEqual(replies[0], b"ACK MT\r")
        self.assertTrue(model.reply(b"GMIID\r").startswith(b"ACK GMIID 0 "))  # still the factory's menu
        self.assertIsNone(model.idle())  # within the quiet time after the last packet
        model.last_packet -= 1
        self.assertIn(b'"json_ids":[1,', model.idle())
        self.assertTrue(model.reply(b"GMIID\r").startswith(b"ACK GMIID 8 "))
        self.assertEqual(model.menu.hash(), hashlib.md5(b"".join(self.packets)).hexdigest())


if __name__ == "__main__":
    unittest.main()
