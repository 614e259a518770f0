"""The simulated ARCP device, spoken to with hand-built requests."""
import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tavro_sim import arcp, config  # noqa: E402
from tavro_sim.services.arcp_device import ArcpDevice  # noqa: E402


class FakeSim:
    def __init__(self):
        self.events = []

    def log(self, event, **fields):
        self.events.append((event, fields))


def request(opcode, body=b"", seq=7):
    return struct.pack(">HHHHH", 0x2801, 10 + len(body), seq, opcode, 0) + body


def ranges(*pairs):
    return bytes([0, len(pairs)]) + b"".join(struct.pack(">HH", a, b) for a, b in pairs)


def entries(reply, size):
    count = reply[11]
    return [reply[12 + i * size:12 + (i + 1) * size] for i in range(count)]


class ArcpDeviceTest(unittest.TestCase):
    def setUp(self):
        self.sim = FakeSim()
        dev = config.Device.from_json({
            "name": "Marvo-1", "kind": "dante",
            "dante": {"tx_channels": [f"Out {i}" for i in range(1, 6)],
                      "rx_channels": ["In 1", "In 2"], "page": 2,
                      "rx_subscriptions": {"In 2": "Out 1@Other"}}})
        self.dev = ArcpDevice(self.sim, dev)

    def test_head_echoes_sequence_and_length(self):
        reply = self.dev.answer(request(0x1002, seq=0x1234))
        head = arcp.parse_head(reply)
        self.assertEqual((head["seq"], head["opcode"], head["status"]), (0x1234, 0x1002, 1))
        self.assertEqual(head["length"], len(reply))
        self.assertEqual(arcp.read_string(reply, 10), "Marvo-1")

    def test_capabilities(self):
        reply = self.dev.answer(request(0x1000))
        self.assertEqual(len(reply), 40)
        tx, rx = struct.unpack_from(">HH", reply, 12)
        self.assertEqual((tx, rx), (5, 2))
        self.assertEqual(struct.unpack_from(">H", reply, 30)[0], 1)

    def test_transmit_channels_page_with_more(self):
        cases = [(1, [1, 2], arcp.MORE), (3, [3, 4], arcp.MORE), (5, [5], arcp.OK)]
        for start, ids, status in cases:
            with self.subTest(start=start):
                reply = self.dev.answer(request(0x2000, ranges((start, 0))))
                self.assertEqual(arcp.parse_head(reply)["status"], status)
                got = [struct.unpack_from(">HHHH", e) for e in entries(reply, 8)]
                self.assertEqual([g[0] for g in got], ids)
                for cid, _, fmt, name in got:
                    self.assertEqual(arcp.read_string(reply, name), f"Out {cid}")
                    self.assertEqual(fmt % 4, 0)
                    self.assertEqual(struct.unpack_from(">I", reply, fmt)[0], 48000)

    def test_rename_subscribe_unsubscribe(self):
        name = b"Vocal\x00"
        body = bytes([1, 1]) + struct.pack(">HH", 1, 16) + name
        self.assertEqual(arcp.parse_head(self.dev.answer(request(0x3001, body)))["status"], 1)
        sub = bytes([1, 1]) + struct.pack(">HHH", 1, 32, 38) + bytes(14) + b"Out 3\x00Other\x00"
        self.dev.answer(request(0x3010, sub))
        reply = self.dev.answer(request(0x3000, ranges((1, 0))))
        first = struct.unpack_from(">HHHHHHBBHHH", entries(reply, 20)[0])
        self.assertEqual(arcp.read_string(reply, first[5]), "Vocal")
        self.assertEqual((arcp.read_string(reply, first[3]), arcp.read_string(reply, first[4])),
                         ("Out 3", "Other"))
        self.dev.answer(request(0x3014, ranges((0, 1))))
        reply = self.dev.answer(request(0x3000, ranges((1, 0))))
        first = struct.unpack_from(">HHHHHHBBHHH", entries(reply, 20)[0])
        self.assertEqual((first[3], first[4], first[8]), (0, 0, 0))

    def test_labels(self):
        body = bytes([1, 1]) + struct.pack(">HHH", 0, 2, 18) + b"Lead\x00"
        reply = self.dev.answer(request(0x2011, body))
        lid = struct.unpack_from(">HH", reply, 12)[1]
        reply = self.dev.answer(request(0x2010, ranges((1, 0))))
        got = [struct.unpack_from(">HHH", e) for e in entries(reply, 6)]
        self.assertEqual([(g[0], g[1], arcp.read_string(reply, g[2])) for g in got],
                         [(lid, 2, "Lead")])

    def test_properties_reach_their_records(self):
        body = bytes([0, 3]) + struct.pack(">HHH", 0x8301, 0x8021, 0x0310)
        reply = self.dev.answer(request(0x1100, body))
        got = dict(struct.unpack_from(">HH", e) for e in entries(reply, 4))
        self.assertEqual(struct.unpack_from(">I", reply, got[0x8301])[0], 1000000)
        self.assertEqual(reply[got[0x8021]:got[0x8021] + 7], b"default")
        self.assertEqual(got[0x0310], 16)

    def test_extended_names(self):
        reply = self.dev.answer(request(0x1003))
        names, version = struct.unpack_from(">HH", reply, 12)
        self.assertGreaterEqual(min(names, version), 20)
        _, name, _, default = struct.unpack_from(">HHHH", reply, names)
        self.assertEqual((arcp.read_string(reply, name), arcp.read_string(reply, default)),
                         ("Marvo-1", "Marvo-1"))
        self.assertEqual(struct.unpack_from(">H", reply, version + 8)[0], 0x2801)

    def test_flows_in_both_receive_layouts(self):
        dev = config.Device.from_json({
            "name": "Flows", "kind": "dante",
            "dante": {"tx_channels": ["A", "B", "C"], "rx_channels": ["1", "2", "3"],
                      "tx_flows": [{"id": 2, "slots": [3, 0, 1], "address": "239.1.2.3",
                                    "port": 4321, "name": "main"}],
                      "rx_flows": [{"id": 1, "slots": [[1, 3], [2]]},
                                   {"id": 4, "layout": "B", "slots": [[2], [1]]}]}})
        dev = ArcpDevice(self.sim, dev)
        reply = dev.answer(request(0x2200, ranges((1, 0))))
        (off,) = struct.unpack_from(">H", entries(reply, 2)[0])
        fid, _, _, _, _, ni, ns = struct.unpack_from(">HHIHHHH", reply, off)
        self.assertEqual((fid, ni, ns), (2, 1, 3))
        addr, s1, s2, s3, ext = struct.unpack_from(">HHHHH", reply, off + 16)
        self.assertEqual((s1, s2, s3), (3, 0, 1))
        self.assertEqual(reply[addr + 1], 2)
        self.assertEqual(reply[addr + 4:addr + 8], bytes([239, 1, 2, 3]))
        self.assertEqual(arcp.read_string(reply, struct.unpack_from(">H", reply, ext + 10)[0]), "main")

        reply = dev.answer(request(0x3200, ranges((1, 0))))
        a, b = [struct.unpack_from(">H", e)[0] for e in entries(reply, 2)]
        self.assertEqual(struct.unpack_from(">H", reply, a + 2)[0] & 0x4000, 0)
        ns, size, _, m1, m2 = struct.unpack_from(">HHHHH", reply, a + 14)
        self.assertEqual((ns, size), (2, 2))
        self.assertEqual((struct.unpack_from(">H", reply, m1)[0], struct.unpack_from(">H", reply, m2)[0]),
                         (0b101, 0b010))
        self.assertTrue(struct.unpack_from(">H", reply, b + 2)[0] & 0x4000)
        ns, chunk = struct.unpack_from(">HH", reply, b + 36)
        first, k, nxt = struct.unpack_from(">HHH", reply, chunk)
        self.assertEqual((ns, first, k % 2, nxt), (2, 1, 0, 0))
        self.assertEqual(list(reply[chunk + 6:chunk + 9]), [2, 1, 0])

    def test_bad_requests_get_a_failure_status(self):
        for opcode, body in [(0x3001, b""), (0x3001, bytes([1, 1]) + struct.pack(">HH", 9, 0)),
                             (0x3010, bytes(22)), (0x7777, b"")]:
            with self.subTest(opcode=hex(opcode)):
                status = arcp.parse_head(self.dev.answer(request(opcode, body)))["status"]
                self.assertNotIn(status & 0xFFF, (0x001, 0x112))


if __name__ == "__main__":
    unittest.main()
