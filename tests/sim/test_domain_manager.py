"""The simulated domain manager against reference clients: curl for HTTPS, raw sockets for
DNS and the framed TLS service."""
import json
import os
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from tavro_sim import domain_certs, domain_ddp  # noqa: E402

DOMAINS = [{"id": "11" * 16, "name": "Studio", "short_id": 7, "role": 3, "description": "A",
            "flags": 1},
           {"id": "22" * 16, "name": "Hall", "short_id": 9, "role": 1}]


def read_exact(conn, n):
    buf = b""
    while len(buf) < n:
        chunk = conn.recv(n - len(buf))
        if not chunk:
            raise EOFError
        buf += chunk
    return buf


class Sim:
    def __init__(self, tmp, ddm):
        self.dir = tmp
        cfg = os.path.join(tmp, "ddm.json")
        with open(cfg, "w") as f:
            json.dump({"devices": [], "domain_manager": ddm}, f)
        self.log = os.path.join(tmp, "sim.log")
        self.ctl = os.path.join(tmp, "ctl.sock")
        ready = os.path.join(tmp, "ready")
        self.proc = subprocess.Popen([sys.executable, "-m", "tavro_sim", "--config", cfg,
                                      "--only", "domain_manager", "--log", self.log,
                                      "--control", self.ctl, "--ready", ready], cwd=HERE)
        for _ in range(200):
            if os.path.exists(ready):
                break
            time.sleep(0.05)
        with open(self.log) as f:
            self.ports = next(json.loads(l) for l in f if '"ddm_ports"' in l)

    def control(self, **req):
        with socket.socket(socket.AF_UNIX) as s:
            s.connect(self.ctl)
            s.sendall((json.dumps(req) + "\n").encode())
            return json.loads(s.makefile().readline())

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)


class DomainManagerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.certs = os.path.join(cls.tmp.name, "certs")
        cls.pins = domain_certs.make(cls.certs)
        cls.sim = Sim(cls.tmp.name, {"cert_dir": cls.certs, "users": {"op": "p&w=1 ü"},
                                     "domains": DOMAINS})

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()
        cls.tmp.cleanup()

    def setUp(self):
        self.sim.control(op="ddm_set", cert="leaf", api=["v1", "v2"], identify_status=200,
                         login_status=0, dns_mode="normal")

    def curl(self, path, *extra, pin=None):
        args = ["curl", "-sS", "--cacert", os.path.join(self.certs, "root.pem"),
                "-w", "\n%{http_code}", f"https://127.0.0.1:{self.sim.ports['https']}{path}"]
        if pin:
            args += ["--pinnedpubkey", pin]
        r = subprocess.run(args + list(extra), capture_output=True, text=True)
        if r.returncode:
            return r.returncode, None
        body, _, code = r.stdout.rpartition("\n")
        return int(code), body

    def test_identify_and_pins(self):
        cases = [("leaf", "leaf", 0), ("chain", "chain_leaf", 0), ("leaf", "other", 90),
                 ("rogue", "rogue", 60)]
        for cert, pin, curl_error in cases:
            with self.subTest(cert=cert, pin=pin):
                self.sim.control(op="ddm_set", cert=cert)
                code, body = self.curl("/dcl", pin=self.pins[pin])
                if curl_error:
                    self.assertEqual(code, curl_error)
                else:
                    self.assertEqual((code, json.loads(body)), (200, ["v1", "v2"]))

    def test_login(self):
        enc = ["--data-urlencode", "username=op", "--data-urlencode"]
        port = self.sim.ports["tls"]
        cases = [("/dcl/v2/login", "password=p&w=1 ü", 0, 200, {"servicePort": port}),
                 ("/dcl/v2/login", "password=wrong", 0, 403, None),
                 ("/dcl/v2/login", "password=p&w=1 ü", 500, 500, None),
                 ("/api/login", "password=p&w=1 ü", 0, 200, {"service": f"127.0.0.1:{port}"}),
                 ("/api/login", "password=x", 0, 200, {"error": "401"}),
                 ("/api/login", "password=p&w=1 ü", 500, 200, {"error": "500"})]
        for path, pw, forced, status, want in cases:
            with self.subTest(path=path, pw=pw, forced=forced):
                self.sim.control(op="ddm_set", login_status=forced)
                code, body = self.curl(path, *enc, pw)
                self.assertEqual(code, status)
                if want:
                    got = json.loads(body)
                    for k, v in want.items():
                        self.assertEqual(got[k], v)
        self.assertTrue(self.sim.control(op="ddm_stats")["login_bodies_urlencoded"])

    def dns(self, name, qtype=33, qid=0x1234):
        q = struct.pack(">HHHHHH", qid, 0x0100, 1, 0, 0, 0)
        q += b"".join(bytes([len(p)]) + p.encode() for p in name.split(".")) + b"\0"
        q += struct.pack(">HH", qtype, 1)
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.settimeout(2)
            s.sendto(q, ("127.0.0.1", self.sim.ports["dns"]))
            data, peer = s.recvfrom(1500)
        return data, peer

    def test_dns(self):
        name = "default._dante-ddm-c._tcp.tavro.test"
        data, peer = self.dns(name)
        qid, flags, _qd, an = struct.unpack_from(">HHHH", data)
        self.assertEqual((qid, flags & 0xF, an, peer[1]), (0x1234, 0, 1, self.sim.ports["dns"]))
        port = struct.unpack_from(">H", data, len(data) - 17 + 4)[0]
        self.assertEqual(port, self.sim.ports["https"])
        self.assertEqual(data[-11:], b"\x03127\x010\x010\x011\x00")
        for mode, check in [("rcode3", lambda d, p: d[3] & 0xF == 3),
                            ("wrong_id", lambda d, p: d[:2] != b"\x12\x34"),
                            ("other_port", lambda d, p: p[1] != self.sim.ports["dns"])]:
            with self.subTest(mode=mode):
                self.sim.control(op="ddm_set", dns_mode=mode)
                self.assertTrue(check(*self.dns(name)))

    def test_framed_service(self):
        ctx = ssl.create_default_context(cafile=os.path.join(self.certs, "root.pem"))
        ctx.check_hostname = False
        token = self.sim.control(op="ddm_stats")["token"]
        with ctx.wrap_socket(socket.create_connection(("127.0.0.1", self.sim.ports["tls"]))) as c:
            c.sendall(domain_ddp.frame(5, b"\0" * 4, domain_ddp.SYNC_FROM_CLIENT))
            c.sendall(domain_ddp.frame(1, token.encode(), domain_ddp.SYNC_FROM_CLIENT))
            sync, ftype, length = struct.unpack(">III", read_exact(c, 12))
            self.assertEqual((sync, ftype), (domain_ddp.SYNC_TO_CLIENT, 3))
            payload = read_exact(c, length)
            _kind, _src, _dst, blocks = domain_ddp.read_blocks(payload)
            fixed, blk = blocks[0][3], blocks[0][4]
            flags, list_off = struct.unpack_from(">HH", fixed)
            count = struct.unpack_from(">H", blk, list_off)[0]
            self.assertEqual((flags, count), (1, 2))
            item = struct.unpack_from(">H", blk, list_off + 4)[0]
            name_off = struct.unpack_from(">H", blk, item + 18)[0]
            self.assertEqual(blk[name_off:name_off + 7], b"Studio\0")
            c.sendall(domain_ddp.frame(6, b"", domain_ddp.SYNC_FROM_CLIENT))
            sub = domain_ddp.Block(0x2009, 5, 0, b"\x11" * 16 + struct.pack(">IHHHHHH", 0x20000, 0, 0, 0, 0, 0, 0))
            c.sendall(domain_ddp.frame(2, domain_ddp.packet([sub], source=(0, 2), dest=(0xFFFFFFFF, 0)),
                                       domain_ddp.SYNC_FROM_CLIENT))
            sync, ftype, length = struct.unpack(">III", read_exact(c, 12))
            kind, _src, dst, blocks = domain_ddp.read_blocks(read_exact(c, length))
            self.assertEqual((ftype, kind, dst, blocks[0][:3]), (2, 3, (1, 2), (0x2009, 5, 0)))
        stats = self.sim.control(op="ddm_stats")
        self.assertGreaterEqual(stats["keepalives"], 1)
        self.assertIn(0x2009, stats["ddp"])


if __name__ == "__main__":
    unittest.main()
