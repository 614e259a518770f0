"""Layouts the simulated AES67 devices put on the wire."""
import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tavro_sim import aes67_layout as L  # noqa: E402
from tavro_sim import sap  # noqa: E402


class LayoutTest(unittest.TestCase):
    CFG = {"serial": 7, "tx_streams": [{"name": "TX 1", "address": "239.69.1.1"}],
           "rx_streams": [{"name": "RX 1"}, {"name": "RX 2"}],
           "channel_maps": [[8, 12, 3, 15, -1, 9, 0, 0]], "stream_status": [1, 2, 0, -1],
           "clock_master": "01:02:03:04:05:06:07:08"}

    def test_blocks(self):
        blocks = L.config_blocks(self.CFG)
        self.assertEqual([len(b) for b in blocks], [96, 1032, 8 + 96, 8 + 2 * 96, 140])
        for number, b in enumerate(blocks):
            self.assertEqual(b[:4], bytes([0, 3, 2, number]))
            self.assertEqual(struct.unpack(">I", b[4:8])[0], 7)
        self.assertEqual((blocks[0][8], blocks[0][9]), (2, 1))
        self.assertEqual(blocks[1][8:16], b"Output 1")
        self.assertEqual(blocks[2][8 + 68:8 + 72], bytes([239, 69, 1, 1]))
        self.assertEqual(struct.unpack(">8b", blocks[4][72:80]), (8, 12, 3, 15, -1, 9, 0, 0))

    def test_status_formats(self):
        cases = [(3, 25, 8, 7), (4, 17, 8, 7), (2, 13, 4, 3), (1, 13, 4, 3)]
        for fmt, first, ident_at, count_at in cases:
            with self.subTest(fmt=fmt):
                d = L.status_datagram(dict(self.CFG, format=fmt))
                self.assertEqual(d[:2], bytes([0x80, fmt]))
                self.assertEqual(len(d), first + 4)
                self.assertEqual(d[count_at], 4)
                self.assertEqual(d[ident_at:ident_at + 8], bytes(range(1, 9)))
                self.assertEqual(struct.unpack(">4b", d[first:first + 4]), (1, 2, 0, -1))
                serial = struct.unpack(">I", d[2:6])[0]
                self.assertEqual(serial, 7 if fmt >= 3 else serial)

    def test_long_name_is_cut_to_its_field(self):
        self.assertEqual(L.text_field("x" * 40), b"x" * 32)
        self.assertEqual(L.text_field("Input 1"), b"Input 1" + b"\0" * 25)


class SapTest(unittest.TestCase):
    STREAM = {"name": "Stage", "group": "239.69.1.2", "port": 5004, "channels": 8}

    def test_header_and_body(self):
        cases = [(False, True, 0x20), (True, True, 0x24), (False, False, 0x20)]
        for delete, with_type, first in cases:
            with self.subTest(delete=delete, with_type=with_type):
                p = sap.packet(dict(self.STREAM, with_type=with_type), "192.0.2.10", delete)
                self.assertEqual((p[0], p[1]), (first, 0))
                self.assertEqual(p[4:8], bytes([192, 0, 2, 10]))
                body = p[8:]
                if with_type:
                    self.assertTrue(body.startswith(b"application/sdp\x00"))
                    body = body[len(b"application/sdp\x00"):]
                text = body.decode()
                self.assertIn("s=Stage\r\n", text)
                self.assertIn("c=IN IP4 239.69.1.2/32\r\n", text)
                self.assertIn("m=audio 5004 RTP/AVP 96\r\n", text)
                self.assertIn("a=rtpmap:96 L24/48000/8\r\n", text)

    def test_rtpmap_without_channel_count(self):
        self.assertIn("a=rtpmap:96 L24/48000\r\n", sap.sdp_for(dict(self.STREAM, channels=None), "x"))


if __name__ == "__main__":
    unittest.main()
