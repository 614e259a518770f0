"""The simulated 128-channel Dante-to-line unit."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tavro_sim import commands, config  # noqa: E402
from tavro_sim.models import veyra_tolm  # noqa: E402

PROTO_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "plugins", "Tolm", "protobuf")


class TolmTest(unittest.TestCase):
    def setUp(self):
        self.dev = config.Device.from_json({"name": "Tolm-1", "model": "Veyra Tolm", "tolm": {
            "xmd": 1, "slots": [["Stage-Box", "Vox", 1, 1]], "ov": [0, 0, -12, -30], "om": [0, 0, 0, 1]}})

    def say(self, data):
        return commands.reply_for(self.dev, data)

    def test_words(self):
        cases = [
            (b"GDT\r", b"ACK GDT 30\r\n"),
            (b"GXMD\r", b"ACK GXMD ON\r\n"),
            (b"GSTM\r", b"ACK GSTM OFF\r\n"),
            (b"GPAD 1\r", b"ACK GPAD 1 OFF\r\n"),
            (b"QUERY\r", b"ACK QUERY ID=OFF POST=0\r\n"),
            (b"SDT 9\r", b"NACK SDT\r\n"),
            (b"SOV 3 -13\r", b"ACK SOV 3 -13\r\n"),
            (b"SOV 3 5\r", b"NACK SOV\r\n"),
            (b"SPAD 1 1\r", b"ACK SPAD 1 1\r\n"),
            (b"LOCKP 1\r", b"ACK LOCKP 1\r\n"),
            (b"GPPKT 126 7\r", b"NACK GPPKT 126 7\r\n"),
        ]
        for cmd, want in cases:
            with self.subTest(cmd=cmd):
                self.assertEqual(self.say(cmd), want)

    def test_status_block_after_cr(self):
        reply = self.say(b"GSTAT\r")
        self.assertTrue(reply.startswith(b"ACK GSTAT\r"))
        block = reply[10:]
        self.assertEqual(len(block), 14)
        self.assertEqual(block[5], 1)
        self.assertEqual(block[8], 0xF4)

    def test_packets_read_by_protoc(self):
        reply = self.say(b"GPPKT 0 6\r")
        self.assertTrue(reply.startswith(b"ACK GPPKT 0 "))
        out = subprocess.run(["protoc", "--decode=DanteDeviceChannelPacket", "-I", PROTO_DIR, "extended.proto"],
                             input=reply[12:], capture_output=True, check=True).stdout.decode()
        self.assertIn('m_index: 0\nm_count: 6\nm_device1: "Stage-Box"\nm_channel1: "Vox"\nm_channelid1: 1\n', out)
        self.assertIn("m_enabled6: 0", out)
        neg = veyra_tolm.encode_packet(-1, 1, [])
        self.assertEqual(neg[:11], bytes.fromhex("08ffffffffffffffffff01"))

    def test_written_packets_land_in_the_table(self):
        body = veyra_tolm.encode_packet(120, 6, [("Desk", "Lead", 3, 1)])
        self.assertEqual(self.say(b"SPPKT %d " % len(body) + body), b"ACK SPPKT 120 6\r\n")
        self.assertEqual(self.say(b"SPPKT 99 " + body), b"NACK SPPKT 0 0\r\n")
        reply = self.say(b"GPPKT 120 6\r")
        fields = veyra_tolm.decode_packet(reply[len(b"ACK GPPKT 120 "):])
        self.assertEqual((fields[3], fields[4], fields[5], fields[6]), (b"Desk", b"Lead", 3, 1))

    def test_table_faults(self):
        self.dev.extra["tolm"]["table_fault"] = "count"
        fields = veyra_tolm.decode_packet(self.say(b"GPPKT 0 6\r")[12:])
        self.assertEqual(fields[2], 7)
        self.dev.extra["tolm"]["table_fault"] = "nack"
        self.assertEqual(self.say(b"GPPKT 0 6\r"), b"NACK GPPKT 0 6\r\n")
        with tempfile.TemporaryDirectory() as d:
            self.dev.extra["tolm"]["packet_log"] = os.path.join(d, "log")
            body = veyra_tolm.encode_packet(0, 1, [])
            self.assertTrue(self.say(b"SPPKT %d " % len(body) + body).startswith(b"NACK SPPKT 0 1"))
            with open(os.path.join(d, "log")) as fh:
                self.assertEqual(fh.read().strip(), body.hex())
