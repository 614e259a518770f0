"""The stand-in's server-side layouts, read with the simulator's own encoders and decoders.

Usage: test_dante_services_wire.py PATH_TO_tavro_dante_services (PYTHONPATH: tests/sim).
"""
import select
import socket
import struct
import subprocess
import sys
import unittest

from tavro_sim import conmon_wire as w
from tavro_sim.services import config_service as cs

STANDIN = None


def host_name():
    return socket.gethostname()[:31]


class StandInCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.proc = subprocess.Popen([STANDIN, "--conmon-port", "0", "--config-port", "0",
                                     "--interface", "lo"], stdout=subprocess.PIPE, text=True)
        words = cls.proc.stdout.readline().split()
        cls.conmon_port, cls.config_port = int(words[1]), int(words[3])

    @classmethod
    def tearDownClass(cls):
        cls.proc.terminate()
        cls.proc.wait(5)
        cls.proc.stdout.close()

    def setUp(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))

    def tearDown(self):
        self.sock.close()

    def receive(self, wait=2.0):
        ready, _, _ = select.select([self.sock], [], [], wait)
        self.assertTrue(ready, "no answer")
        return self.sock.recv(65535)


class ConmonLayouts(StandInCase):
    def exchange(self, data):
        self.sock.sendto(data, ("127.0.0.1", self.conmon_port))
        reply = self.receive()
        version, length, seq, opcode, status = w.parse_head(reply)
        self.assertEqual(length, len(reply))
        return version, opcode, status, reply

    def connect(self, version):
        if version >= 0x1400:
            body = w.fixed_text("wire-test", w.NAME_SIZE) + bytes(2)
        else:
            body = b"wire-test\0"
        return self.exchange(w.head(version, w.HEAD_SIZE + len(body), 7, w.OP_CONNECT, 0) + body)

    def test_connect_response_from_0x1200(self):
        version, opcode, status, r = self.connect(0x1503)
        self.assertEqual((version, opcode, status), (0x1503, w.OP_CONNECT, w.STATUS_RESPONSE))
        self.assertEqual(w.terminated_text(r, 12, w.NAME_SIZE), host_name())
        count, size, first = struct.unpack_from("<HHH", r, 310)
        self.assertEqual((count, size, first), (1, w.IFACE_ENTRY_SIZE, w.CONNECT_RESPONSE_FIXED))
        self.assertEqual(len(r), first + count * size)
        self.assertEqual(struct.unpack_from("<BBH", r, 316), (4, 0, 3))
        self.assertEqual(struct.unpack_from("<I", r, first)[0], socket.if_nametoindex("lo"))
        self.assertEqual(socket.inet_ntoa(r[first + 20:first + 24]), "127.0.0.1")
        self.sock.sendto(w.head(0x1503, 10, 8, w.OP_DISCONNECT, 0), ("127.0.0.1", self.conmon_port))

    def test_connect_response_below_0x1200(self):
        version, _, status, r = self.connect(0x1100)
        self.assertEqual((version, status), (0x1100, w.STATUS_RESPONSE))
        self.assertEqual(w.terminated_text(r, 12, w.NAME_SIZE), host_name())
        count = struct.unpack_from("<H", r, 54)[0]
        self.assertEqual(len(r), 56 + count * w.OLD_IFACE_ENTRY_SIZE)
        self.assertEqual(struct.unpack_from("<I", r, 56 + 64)[0], socket.if_nametoindex("lo"))
        self.assertEqual(socket.inet_ntoa(r[56 + 80:56 + 84]), "127.0.0.1")
        # Answers follow the connection's version.
        _, _, status, r = self.exchange(w.head(0x1503, 10, 9, w.OP_KEEPALIVE, 0))
        self.assertEqual((w.parse_head(r)[0], status), (0x1100, w.STATUS_RESPONSE))

    def test_subscription_status_entry(self):
        self.connect(0x1503)
        name = b"Nobody\0"
        body = struct.pack("<HH", 1, 0) + name + bytes(10)
        _, opcode, status, r = self.exchange(
            w.head(0x1503, w.HEAD_SIZE + len(body), 11, w.OP_SUBSCRIBE, 0) + body)
        self.assertEqual((opcode, status), (w.OP_SUBSCRIBE, w.STATUS_RESPONSE))
        count, kind = struct.unpack_from("<HH", r, 10)
        self.assertEqual((count, kind), (1, 1))
        self.assertEqual(len(r), 16 + w.STATUS_ENTRY_SIZE)
        flags, channel = struct.unpack_from("<IH", r, 16)
        self.assertEqual(channel, 1)
        self.assertEqual(flags & (w.SUB_TYPE | w.SUB_NAME | w.SUB_BASIC),
                         w.SUB_TYPE | w.SUB_NAME | w.SUB_BASIC)
        self.assertFalse(flags & w.SUB_SOURCE)
        self.assertEqual(w.terminated_text(r, 16 + 6, w.NAME_SIZE), "Nobody")
        self.assertEqual(struct.unpack_from("<H", r, 16 + 66)[0], w.SUB_STATUS_UNRESOLVED)


class ConfigLayouts(StandInCase):
    client_id = bytes(8)

    def request(self, seq, opcode, body=b""):
        port = self.sock.getsockname()[1]
        self.sock.sendto(cs.build_message(seq, opcode, cs.T_REQUEST, port, self.client_id, body),
                         ("127.0.0.1", self.config_port))

    def message(self):
        head, body = cs.parse_head(self.receive())
        self.assertEqual(head["protocol"], cs.PROTOCOL)
        self.assertEqual(head["client_port"], self.sock.getsockname()[1])
        return head, body

    def register(self):
        bw = cs.BodyWriter()
        top = bw.array(3)
        bw.set_item(top, 0, bw.string("WireTest"))
        bw.set_item(top, 1, bw.u32(4242))
        bw.set_item(top, 2, 1)
        self.request(1, cs.OP_REGISTER, bw.bytes())
        head, body = self.message()
        self.assertEqual((head["seq"], head["type"]), (1, cs.T_RESPONSE))
        self.assertGreaterEqual(len(cs.BodyReader(body).array(0)), 4)
        events = {}
        for _ in range(2):
            head, body = self.message()
            self.assertEqual(head["type"], cs.T_EVENT)
            events[head["opcode"]] = body
        return events

    def read_state(self, body):
        r = cs.BodyReader(body)
        items = r.array(0)
        self.assertGreaterEqual(len(items), 5)
        current = cs.read_config(r, items[2])
        pending = cs.read_config(r, items[3]) if items[3] else None
        processes = [(r.string(r.array(p)[0], 64), r.u32(r.array(p)[1]))
                     for p in r.array(items[4])]
        return items[0], r.string(items[1], 32), current, pending, processes

    def test_register_options_state_and_set_config(self):
        events = self.register()
        r = cs.BodyReader(events[cs.OP_OPTIONS])
        options = cs.read_interface_list(r, r.array(0)[0], 16)
        host = dict(cs.host_interfaces())
        names = [n for n, _ in options]
        self.assertIn("lo", names)
        self.assertLessEqual(set(names), set(host))
        for name, mac in options:
            self.assertEqual(mac, host[name], name)
        status, device, _, pending, processes = self.read_state(events[cs.OP_STATE])
        self.assertEqual((status, device, pending), (cs.ST_READY, host_name(), None))
        self.assertIn(("WireTest", 4242), processes)

        bw = cs.BodyWriter()
        top = bw.array(3)
        bw.set_item(top, 0, 1)
        bw.set_item(top, 1, cs.write_config(bw, [("lo", host["lo"])]))
        self.request(2, cs.OP_SET_CONFIG, bw.bytes())
        head, body = self.message()
        self.assertEqual((head["seq"], head["opcode"], head["type"]),
                         (2, cs.OP_SET_CONFIG, cs.T_RESPONSE))
        status, _, _, pending, _ = self.read_state(body)
        self.assertEqual((status, [n for n, _ in pending]), (cs.ST_CHANGING, ["lo"]))
        head, body = self.message()
        self.assertEqual((head["opcode"], head["type"]), (cs.OP_STATE, cs.T_EVENT))
        status, _, current, pending, _ = self.read_state(body)
        self.assertEqual((status, current, pending), (cs.ST_READY, [("lo", host["lo"])], None))

        # A MAC the options do not hold.
        bw = cs.BodyWriter()
        top = bw.array(3)
        bw.set_item(top, 0, 1)
        bw.set_item(top, 1, cs.write_config(bw, [("nothing", b"\x02\x99\x99\x99\x99\x99")]))
        self.request(3, cs.OP_SET_CONFIG, bw.bytes())
        head, body = self.message()
        self.assertEqual(self.read_state(body)[0], cs.ST_INVALID_CONFIG)
        self.request(4, cs.OP_UNREGISTER)
        self.assertEqual(self.message()[0]["type"], cs.T_RESPONSE)

    def test_refusals(self):
        cases = [
            ("keepalive before registering", cs.OP_KEEPALIVE, b"", False, cs.T_NOT_CONNECTED),
            ("register with one item", cs.OP_REGISTER, struct.pack(">HH", 1, 0), False,
             cs.T_SERVER_ERROR),
            ("register, offsets outside the body", cs.OP_REGISTER,
             struct.pack(">HHHH", 3, 400, 402, 1), False, cs.T_SERVER_ERROR),
            ("keepalive when registered", cs.OP_KEEPALIVE, b"", True, cs.T_RESPONSE),
            ("unknown opcode", 0x0777, b"", True, cs.T_UNRECOGNISED_OPCODE),
            ("SET CONFIG, configuration outside the body", cs.OP_SET_CONFIG,
             struct.pack(">HHHH", 3, 1, 200, 0), True, cs.T_SERVER_ERROR),
        ]
        for what, opcode, body, registered, answer in cases:
            with self.subTest(what):
                if registered:
                    self.register()
                self.request(9, opcode, body)
                head, _ = self.message()
                self.assertEqual((head["seq"], head["opcode"], head["type"]), (9, opcode, answer))
                if registered:
                    self.request(10, cs.OP_UNREGISTER)
                    self.message()


if __name__ == "__main__":
    STANDIN = sys.argv.pop(1)
    unittest.main()
