"""The simulated configuration service: body codec and the service as a process."""
import json
import os
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import test_sim  # noqa: E402
from tavro_sim.services import config_service as cs  # noqa: E402


class CodecTest(unittest.TestCase):
    def test_node_sizes(self):
        cases = [
            ("abc", lambda w: w.string("abc"), 0, b"abc\0"),
            ("ab", lambda w: w.string("ab"), 0, b"ab\0\0"),
            ("odd bytes", lambda w: w.raw(b"\1\2\3"), 0, b"\1\2\3\0"),
            ("u32 after 2", lambda w: (w.array(0), w.u32(7))[1], 4, b"\0\0\0\0\0\0\0\7"),
        ]
        for name, add, want_off, want in cases:
            with self.subTest(name):
                w = cs.BodyWriter()
                self.assertEqual(add(w), want_off)
                self.assertEqual(w.bytes(), want)

    def test_wide_string_is_padded_to_four(self):
        w = cs.BodyWriter()
        w.raw(b"\0" * 6)
        off = w.wstring("ab")
        self.assertEqual(off, 8)
        self.assertEqual(len(w.bytes()) - 6, 14)  # 2 padding + 3 u32
        self.assertEqual(w.bytes()[8:], b"\0\0\0a\0\0\0b\0\0\0\0")
        self.assertEqual(cs.BodyReader(w.bytes()).wstring(off), "ab")

    def test_state_fixture(self):
        mac = bytes.fromhex("020000000001")
        body = cs.state_body(cs.ST_CHANGING, "pc", [], [("lo", mac)], [("P", 9, True)])
        # array(5) 0-12, "pc" 12-16, current 16-22, pending 22-54 (wide "lo" at 36), procs at 54
        self.assertEqual(body[:12], struct.pack(">6H", 5, 2, 12, 16, 22, 54))
        r = cs.BodyReader(body)
        items = r.array(0)
        self.assertEqual(r.string(items[1]), "pc")
        self.assertEqual(cs.read_config(r, items[2]), [])
        self.assertEqual(cs.read_config(r, items[3]), [("lo", mac)])
        proc = r.array(r.array(items[4])[0])
        self.assertEqual((r.string(proc[0]), r.u32(proc[1]), proc[2]), ("P", 9, 1))

    def test_reader_rejects_bad_offsets(self):
        body = struct.pack(">HH", 3, 1)  # array of 3 with only one item present
        r = cs.BodyReader(body)
        for read in (lambda: r.array(0), lambda: r.u32(2), lambda: r.array(1),
                     lambda: r.raw(2, 6), lambda: r.string(8)):
            with self.assertRaises(cs.CodecError):
                read()

    def test_head_checks(self):
        good = cs.build_message(1, 0, 0, 5, bytes(8))
        self.assertEqual(cs.parse_head(good)[0]["client_port"], 5)
        for bad in (good[:19], good + b"\0" * 4):
            with self.assertRaises(cs.CodecError):
                cs.parse_head(bad)


def register_body(name, pid, active=0):
    w = cs.BodyWriter()
    top = w.array(3)
    w.set_item(top, 0, w.string(name))
    w.set_item(top, 1, w.u32(pid))
    w.set_item(top, 2, active)
    return w.bytes()


def set_config_body(macs, flags=1, lock=0):
    w = cs.BodyWriter()
    top = w.array(3)
    w.set_item(top, 0, flags)
    if flags & 1:
        w.set_item(top, 1, cs.write_config(w, [("", m) for m in macs]))
    w.set_item(top, 2, lock)
    return w.bytes()


class ServiceProcessTest(unittest.TestCase):
    MAC = "02:00:00:00:00:01"

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.port = test_sim.free_udp_port()
        cfg = {"config_service_port": self.port, "config_service_device_name": "sim-pc",
               "config_service_change_ms": 50, "config_service_keepalive_s": 0,
               "config_service_interfaces": [{"name": "veth-dut", "mac": self.MAC},
                                             {"name": "eth1", "mac": "02:00:00:00:00:02"}],
               "devices": []}
        path = os.path.join(self.tmp.name, "sim.json")
        with open(path, "w") as f:
            json.dump(cfg, f)
        self.ctl = os.path.join(self.tmp.name, "ctl.sock")
        ready = os.path.join(self.tmp.name, "ready")
        self.proc = subprocess.Popen(
            [sys.executable, "-m", "tavro_sim", "--config", path, "--control", self.ctl,
             "--ready", ready, "--only", "config_service"], cwd=HERE)
        deadline = time.monotonic() + 10
        while not os.path.exists(ready) and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertTrue(os.path.exists(ready), "simulator did not start")
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.connect(("127.0.0.1", self.port))
        self.sock.settimeout(2)
        self.seq = 0

    tearDown = test_sim.ProcessTest.tearDown
    control = test_sim.ProcessTest.control

    def request(self, opcode, body=b""):
        self.seq += 1
        self.sock.send(cs.build_message(self.seq, opcode, cs.T_REQUEST, 4321, b"id345678", body))
        return self.seq

    def receive(self):
        head, body = cs.parse_head(self.sock.recv(2000))
        return head, cs.BodyReader(body)

    def read_state(self, r):
        items = r.array(0)
        pending = cs.read_config(r, items[3]) if items[3] else None
        return items[0], r.string(items[1]), cs.read_config(r, items[2]), pending

    def test_register_options_state_and_set_config(self):
        seq = self.request(cs.OP_REGISTER, register_body("VelmarCmm", 77))
        head, r = self.receive()
        self.assertEqual((head["seq"], head["opcode"], head["type"]), (seq, 1, cs.T_RESPONSE))
        self.assertEqual((head["client_port"], head["client_id"]), (4321, b"id345678"))
        self.assertEqual(r.array(0), [1, 4, 2, 0])
        head, r = self.receive()
        self.assertEqual((head["opcode"], head["type"]), (cs.OP_OPTIONS, cs.T_EVENT))
        opts = cs.read_interface_list(r, r.array(0)[0], 16)
        self.assertEqual([n for n, _ in opts], ["veth-dut", "eth1"])
        head, r = self.receive()
        self.assertEqual(head["opcode"], cs.OP_STATE)
        self.assertEqual(self.read_state(r), (cs.ST_READY, "sim-pc", [], None))
        proc = r.array(r.array(r.array(0)[4])[0])
        self.assertEqual((r.string(proc[0]), r.u32(proc[1])), ("VelmarCmm", 77))

        seq = self.request(cs.OP_SET_CONFIG, set_config_body([cs.mac_bytes(self.MAC)]))
        head, r = self.receive()
        self.assertEqual((head["seq"], head["opcode"], head["type"]),
                         (seq, cs.OP_SET_CONFIG, cs.T_RESPONSE))
        status, _, _, pending = self.read_state(r)
        self.assertEqual((status, [n for n, _ in pending]), (cs.ST_CHANGING, ["veth-dut"]))
        head, r = self.receive()
        self.assertEqual(head["opcode"], cs.OP_STATE)
        status, _, current, pending = self.read_state(r)
        self.assertEqual((status, [n for n, _ in current], pending),
                         (cs.ST_READY, ["veth-dut"], None))
        self.assertEqual(self.control({"op": "config_state"})["current"], ["veth-dut"])

        self.request(cs.OP_SET_CONFIG, set_config_body([bytes(6)]))
        self.assertEqual(self.read_state(self.receive()[1])[0], cs.ST_INVALID_CONFIG)

    def test_keepalive_silence_and_unknown_client(self):
        seq = self.request(cs.OP_KEEPALIVE)
        head, _ = self.receive()
        self.assertEqual((head["seq"], head["type"]), (seq, cs.T_NOT_CONNECTED))
        self.request(cs.OP_REGISTER, register_body("p", 1))
        for _ in range(3):
            self.receive()
        seq = self.request(cs.OP_KEEPALIVE)
        self.assertEqual(self.receive()[0]["type"], cs.T_RESPONSE)
        self.request(0x0777)
        self.assertEqual(self.receive()[0]["type"], cs.T_UNRECOGNISED_OPCODE)
        self.control({"op": "config_interfaces",
                      "interfaces": [{"name": "wlan0", "mac": "02:00:00:00:00:09"}]})
        head, r = self.receive()
        self.assertEqual(head["opcode"], cs.OP_OPTIONS)
        self.assertEqual(cs.read_interface_list(r, r.array(0)[0], 16),
                         [("wlan0", bytes.fromhex("020000000009"))])
        self.assertTrue(self.control({"op": "config_silence", "on": True})["ok"])
        self.request(cs.OP_KEEPALIVE)
        self.sock.settimeout(0.3)
        with self.assertRaises(socket.timeout):
            self.sock.recv(2000)
        self.sock.settimeout(2)
        self.control({"op": "config_silence", "on": False})
        self.sock.send(b"\x10\x01\x00\x30" + bytes(16))  # length field disagrees: dropped
        self.control({"op": "config_error", "type": cs.T_SERVER_ERROR})
        self.request(cs.OP_SET_CONFIG, set_config_body([], flags=2, lock=1))
        head, r = self.receive()
        self.assertEqual(head["type"], cs.T_SERVER_ERROR)
        self.assertEqual(self.read_state(r)[0], cs.ST_READY)


if __name__ == "__main__":
    unittest.main()
