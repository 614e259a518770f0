"""The analog family's configuration messages as the simulated device applies them."""
import os
import socket
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tavro_sim import aes67_analog as A  # noqa: E402
from tavro_sim import aes67_layout as L  # noqa: E402


def name(text):
    raw = text.encode("latin-1")[:32]
    return raw + b"\0" * (32 - len(raw))


def ip(text):
    return socket.inet_aton(text)


def record(nm, addr, port, pt, width, rate, channels, slot, tail):
    return (name(nm) + name("Second") + b"\0" * 4 + ip(addr) + struct.pack(">HBBIBB", port, pt, width, rate,
                                                                          channels, slot) + tail)


class AnalogMessagesTest(unittest.TestCase):
    def test_tx_series_lands_in_blocks_2_and_4(self):
        cfg = {"serial": 4, "tx_streams": [{"name": "Old", "address": "239.0.0.1"}]}
        for n, source in ((1, 9), (2, 15)):
            msg = b"\x10" + record("Desk TX", "239.0.0.21", 5006, 97, 24, 48000, n, n - 1, bytes([source]))
            self.assertEqual(len(msg), 84)
            self.assertEqual(A.apply(cfg, msg), 0x10)
        self.assertEqual(A.apply(cfg, b"\x20" + ip("239.0.0.21") + b"\x01"), 0x20)
        self.assertEqual(cfg["serial"], 7)
        b2 = L.block_streams(cfg, 2)
        self.assertEqual(b2[8:15], b"Desk TX")
        self.assertEqual(b2[8 + 68:8 + 81], ip("239.0.0.21") + struct.pack(">HBBIB", 5006, 97, 24, 48000, 2))
        self.assertEqual(struct.unpack(">8b", L.block4(cfg)[72:80]), (9, 15, -1, -1, -1, -1, -1, -1))
        status = L.status_datagram(dict(cfg, format=3))
        self.assertEqual(status[17], 0)
        self.assertEqual(struct.unpack(">I", status[2:6])[0], 7)

    def test_rx_channel_sets_record_slot_and_source(self):
        cfg = {"rx_streams": [{"name": ""}, {"name": ""}], "stream_status": [3, 3]}
        msg = b"\x11\x01" + record("Stage", "239.69.1.10", 5004, 98, 16, 48000, 8, 1, b"")
        self.assertEqual(len(msg), 84)
        self.assertEqual(A.apply(cfg, msg), 0x11)
        self.assertEqual(A.apply(cfg, b"\x21" + ip("239.69.1.10") + b"\x01"), 0x21)
        b3, b4 = L.block_streams(cfg, 3), L.block4(cfg)
        self.assertEqual(b3[8 + 96:8 + 96 + 5], b"Stage")
        self.assertEqual(b3[8 + 96 + 74:8 + 96 + 83], bytes([98, 16]) + struct.pack(">I", 48000) + bytes([8, 1, 255]))
        self.assertEqual(struct.unpack(">H", b4[8 + 2:8 + 4])[0], 0x0101)
        self.assertEqual(b4[137], 1)
        self.assertEqual(cfg["stream_status"], [3, 0])

    def test_settings_land_in_block_0(self):
        cfg = {"ptp_setting": 7, "ptp_domain": 3}
        for msg in (bytes.fromhex("0983e8fa"), bytes.fromhex("0f070380812e38"),
                    bytes.fromhex("0def010101138d0000006400000064")):
            A.apply(cfg, msg)
        b0 = L.block0(cfg)
        self.assertEqual(b0[10:16], bytes([7, 3, 0x80, 0x81, 46, 56]))
        self.assertEqual(b0[17:20], bytes.fromhex("83e8fa"))
        self.assertEqual(b0[80:86], bytes.fromhex("ef010101138d"))
        self.assertTrue(A.metering_on(cfg))
        A.apply(cfg, b"\x25\x00")
        A.apply(cfg, b"\x22\x00")
        self.assertFalse(A.metering_on(cfg))
        self.assertEqual(L.block0(cfg)[17:19], bytes.fromhex("03e8"))

    def test_older_formats(self):
        cfg = {}
        entry = name("Stage") + ip("239.69.1.10") + struct.pack(">HBBBB", 5004, 96, 24, 2, 1)
        self.assertEqual(A.apply(cfg, b"\x05" + entry + entry), 0x05)
        self.assertEqual([s["offset"] for s in cfg["rx_streams"]], [1, 1])
        msg = b"\x03" + name("TX") + ip("239.0.0.5") + struct.pack(">H", 5004) + bytes.fromhex("8081828384ffffff")
        self.assertEqual(A.apply(cfg, msg), 0x03)
        status = L.status_datagram(dict(cfg, format=2, ptp=0x12))
        self.assertEqual((status[2], status[12]), (0x12, 0))
        A.apply(cfg, msg[:39] + b"\xff" * 8)
        self.assertEqual(L.status_datagram(dict(cfg, format=1))[12], 3)

    def test_short_and_unknown_messages_change_nothing(self):
        cfg = {"serial": 1}
        for msg in (b"", b"\x09\x83", b"\x10" + b"\0" * 40, b"\x05" + b"\0" * 41, b"\x7f\x00"):
            self.assertIsNone(A.apply(cfg, msg))
        self.assertEqual(cfg, {"serial": 1})

    def test_reply_and_levels(self):
        self.assertEqual(A.reply(0x10, 3)[2], 0x10)
        self.assertEqual(A.levels_datagram({}).hex(), "81000204f6ece2d8cec4")


if __name__ == "__main__":
    unittest.main()
