"""The simulated local conmon server, spoken to by a tiny client written from the byte layouts."""
import json
import os
import socket
import struct
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from tavro_sim import config  # noqa: E402
from tavro_sim.__main__ import Simulator  # noqa: E402


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


DEVICES = [
    {"name": "Marvo-1", "model": "MARVO", "mac": "00:1d:c1:01:02:03", "address": "127.0.0.1",
     "commands": {"VERSION": "ACK VERSION=2.13 build5\r"},
     "dante": {"version": 0x0709, "model": "DIAUD", "capabilities": 0x11, "upgrade_type": 3,
               "software_version": "3.6.1", "firmware_version": "1.2.3", "model_version": "2.0.7",
               "locked": True},
     "metering": {"format": 3, "levels": [[1, 2], [3, 4, 5]]}},
]


class ConmonServerTest(unittest.TestCase):
    def start_sim(self, devices=DEVICES, **settings):
        self.port = free_udp_port()
        cfg = config.Config([config.Device.from_json(d) for d in devices],
                            {"conmon_port": self.port, **settings})
        self.log = os.path.join(self.tmp.name, "sim.log")
        self.sim = Simulator(cfg, self.log, only=["conmon_server"])
        self.addCleanup(self.sim._log_file.close)
        self.sim.start()
        self.addCleanup(self.sim.stop)

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.settimeout(2)
        self.addCleanup(self.sock.close)
        self.seq = 0

    def send(self, opcode, body=b"", version=0x1503, status=0, length=None):
        self.seq += 1
        msg_len = 10 + len(body) if length is None else length
        self.sock.sendto(struct.pack("<HHHHH", version, msg_len, self.seq, opcode, status) + body,
                         ("127.0.0.1", self.port))
        return self.seq

    def recv(self):
        data = self.sock.recv(8192)
        version, length, seq, opcode, status = struct.unpack_from("<HHHHH", data)
        self.assertEqual(length, len(data))
        return version, seq, opcode, status, data

    def response(self, seq, opcode):
        while True:
            version, rseq, rop, status, data = self.recv()
            if status & 0xFFF != 2:
                self.assertEqual((rseq, rop), (seq, opcode))
                return version, status, data

    def connect(self, version=0x1503):
        body = b"Tavro-CP CONMON".ljust(32, b"\0")
        if version >= 0x1400:
            body += b"\0\0"
        seq = self.send(0x0100, body, version)
        return self.response(seq, 0x0100)

    def register(self, channel, index, port=0):
        seq = self.send(0x0300, struct.pack("<HHH", channel, index, port))
        return self.response(seq, 0x0300)[1]

    def control(self, device, vendor, body):
        conmon = struct.pack(">HHHH8s8s", 0xFFFF, 24 + len(body), 0, 0, bytes(8), vendor) + body
        seq = self.send(0x0400, struct.pack("<H", 0) + bytes(8) + device.encode().ljust(32, b"\0") + conmon)
        return self.response(seq, 0x0400)[1]

    def monitoring_event(self):
        while True:
            _, _, opcode, status, data = self.recv()
            if opcode == 0x0511 and status == 2:
                channel, index = struct.unpack_from("<HH", data, 10)
                sender = data[16:48].split(b"\0", 1)[0].decode()
                mtype, mlen, _, proc, dev_id, vendor = struct.unpack_from(">HHHH8s8s", data, 48)
                self.assertEqual(len(data), 48 + mlen)
                return channel, index, sender, vendor, dev_id, data[72:48 + mlen]

    def test_connect_layouts(self):
        self.start_sim()
        lo = socket.if_nametoindex("lo")
        cases = [
            # client version, response version, server version bytes
            (0x1503, 0x1503, bytes([4, 0, 3, 0])),
            (0x1300, 0x1300, bytes(4)),
        ]
        for version, want_version, server_version in cases:
            with self.subTest(version=hex(version)):
                rversion, status, data = self.connect(version)
                self.assertEqual((rversion, status), (want_version, 1))
                self.assertEqual(data[12:23], b"tavro-host\0")
                count, size, offset = struct.unpack_from("<HHH", data, 310)
                self.assertEqual((count, size, offset), (1, 36, 324))
                self.assertEqual(len(data), count * size + offset)
                self.assertEqual(data[316:320], server_version)
                self.assertEqual(struct.unpack_from("<I", data, 324)[0], lo)
                self.assertEqual(data[344:348], socket.inet_aton("127.0.0.1"))

    def test_old_server_refuses_long_connect(self):
        self.start_sim(conmon_old_server=True)
        version, status, data = self.connect(0x1503)
        self.assertEqual((version, status, len(data)), (0x1300, 4, 10))
        version, status, data = self.connect(0x1300)
        self.assertEqual((version, status), (0x1300, 1))
        self.assertEqual(data[316:320], bytes(4))

    def test_control_relay_reply_and_errors(self):
        self.start_sim()
        self.connect()
        # Replies reach only a client registered for other devices' status messages.
        self.assertEqual(self.control("Marvo-1", b"VelmarT\0", b"VERSION\r"), 1)
        self.assertEqual(self.register(2, 1), 1)
        self.assertEqual(self.control("marvo-1", b"VelmarT\0", b"VERSION\r"), 1)
        channel, index, sender, vendor, dev_id, body = self.monitoring_event()
        self.assertEqual((channel, index, sender, vendor), (2, 1, "Marvo-1", b"VelmarT\0"))
        self.assertEqual(dev_id, bytes.fromhex("001dc10102030000"))
        self.assertEqual(body, b"ACK VERSION=2.13 build5\r")
        self.assertEqual(self.control("Nobody", b"VelmarT\0", b"VERSION\r"), 13)
        self.assertEqual(self.register(9, 1), 7)
        with open(self.log) as f:
            events = [json.loads(line)["event"] for line in f]
        self.assertIn("conmon_undelivered", events)

    def test_vendor_body_relayed_whole(self):
        # A binary frame holding zeros reaches the device whole, and so does its answer.
        marvo = {"name": "Marvo-2", "model": "Marvo", "mac": "00:1d:c1:01:02:04",
                 "address": "127.0.0.1", "dante": {"model": "Ulvo"}}
        self.start_sim(devices=[marvo])
        self.connect()
        self.assertEqual(self.register(2, 1), 1)
        self.assertEqual(self.control("Marvo-2", b"VelmarT\0", b"\xc1\x00"), 1)
        body = self.monitoring_event()[5]
        self.assertEqual((len(body), body[:2]), (227, b"\xc2\x00"))
        self.assertEqual(self.control("Marvo-2", b"VelmarT\0", b"\xc4"), 1)
        self.assertEqual(self.monitoring_event()[5], b"\xc5\xff\xff\xff\xff")

    def test_dante_vendor_replies(self):
        self.start_sim()
        self.connect()
        self.register(2, 1)
        cases = [
            (0x00C1, 0x00C0, lambda b: (b[16:24], struct.unpack_from(">III", b, 32),
                                        b[52:64].rstrip(b"\0"), b[180:186].rstrip(b"\0"),
                                        struct.unpack_from(">I", b, 308)[0], len(b)),
             (b"VelmarT\0", (0x03060001, 0x01020003, 0), b"Velmar Dude", b"MARVO", 0x02000007, 312)),
            (0x0061, 0x0060, lambda b: (b[20:26], struct.unpack_from(">I", b, 28)[0],
                                        struct.unpack_from(">H", b, 58)[0]),
             (b"DIAUD\0", 0x11, 3)),
            (0x1008, 0x1009, lambda b: struct.unpack_from(">H", b, 8)[0], 1),
            (0x0013, 0x0011, lambda b: (struct.unpack_from(">H", b, 8)[0], b[18:24], b[24:28]),
             (1, bytes.fromhex("001dc1010203"), socket.inet_aton("127.0.0.1"))),
        ]
        for request, reply, read, want in cases:
            with self.subTest(opcode=hex(request)):
                self.control("Marvo-1", b"DanteLib", struct.pack(">HHI", 0x072A, request, 1000000))
                _, _, _, vendor, _, body = self.monitoring_event()
                self.assertEqual(vendor, b"DanteLib")
                self.assertEqual(struct.unpack_from(">HHI", body), (0x0709, reply, 1000000))
                self.assertEqual(read(body), want)

    def test_burst_of_questions_all_answered(self):
        # A program discovering many devices asks each at once, far faster than one request is
        # served: every question is answered, none is lost before the server reads it.
        self.start_sim()
        self.connect()
        self.register(2, 1)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
        n = 1500
        conmon = struct.pack(">HHHH8s8s", 0xFFFF, 32, 0, 0, bytes(8), b"DanteLib")
        head = struct.pack("<H", 0) + bytes(8) + b"Marvo-1".ljust(32, b"\0")
        sent = {self.send(0x0400, head + conmon + struct.pack(">HHI", 0x072A, 0x0061, i))
                for i in range(n)}
        answered, replies = set(), 0
        while len(answered) < n or replies < n:
            _, seq, opcode, status, _ = self.recv()
            if opcode == 0x0511 and status == 2:
                replies += 1
            elif opcode == 0x0400:
                self.assertEqual(status, 1)
                answered.add(seq)
        self.assertEqual(answered, sent)

    def test_subscription_list_and_metering(self):
        self.start_sim(conmon_metering_ms=20)
        self.connect()
        meter = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(meter.close)
        meter.bind(("127.0.0.1", 0))
        meter.settimeout(2)
        mport = meter.getsockname()[1]
        self.register(1, 1, mport)
        seq = self.send(0x0310, struct.pack("<HH", 1, mport) + b"Marvo-1\0" + bytes(10))
        _, status, data = self.response(seq, 0x0310)
        self.assertEqual(status, 1)
        count, kind = struct.unpack_from("<HH", data, 10)
        self.assertEqual((count, kind, len(data)), (1, 1, 16 + 72))
        flags, channel = struct.unpack_from("<IH", data, 16)
        self.assertEqual(channel, 1)
        self.assertTrue(flags & 8)
        self.assertEqual(data[22:30], b"Marvo-1\0")
        self.assertEqual(data[56:64], bytes.fromhex("001dc10102030000"))
        msg = meter.recv(2000)
        mtype, mlen, _, _, dev_id, vendor = struct.unpack_from(">HHHH8s8s", msg)
        self.assertEqual((mlen, vendor, dev_id), (len(msg), b"DanteLib", bytes.fromhex("001dc10102030000")))
        body = msg[24:]
        self.assertEqual((body[0],) + struct.unpack_from(">HH", body, 2), (3, 2, 3))
        self.assertEqual(body[6:11], bytes([1, 2, 3, 4, 5]))

    def test_faults(self):
        self.start_sim()
        cases = [
            # what is sent, then the expected status of its response
            (lambda: self.send(0x0300, struct.pack("<HHH", 2, 1, 0)), 11),  # before connect
            (lambda: self.connect() and self.send(0x0300, bytes(6), length=20), 4),
            (lambda: self.send(0x0999), 5),
            (lambda: self.send(0x0300, bytes(6), version=0x2000), 3),
        ]
        for send, want in cases:
            with self.subTest(want=want):
                seq = send()
                _, rseq, _, status, _ = self.recv()
                self.assertEqual((rseq, status & 0xFFF), (seq, want))
        self.assertTrue(self.sim.control_ops["conmon_fault"](self.sim, {"mode": "silent"})["ok"])
        self.send(0x0300, struct.pack("<HHH", 2, 1, 0))
        self.sock.settimeout(0.3)
        with self.assertRaises(socket.timeout):
            self.recv()
        self.sock.settimeout(2)
        self.sim.control_ops["conmon_fault"](self.sim, {"mode": "bad_seq"})
        seq = self.send(0x0300, struct.pack("<HHH", 2, 1, 0))
        self.assertNotEqual(self.recv()[1], seq)
        with self.assertRaises(ValueError):
            self.sim.control_ops["conmon_fault"](self.sim, {"mode": "explode"})


if __name__ == "__main__":
    unittest.main()
