"""The TFTP peer against tftp-hpa's client and server, so its reading of the protocol is not ours."""
import hashlib
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tavro_sim import tftp_peer  # noqa: E402


def events(path, name):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [e for e in map(json.loads, f) if e["event"] == name]


class TftpPeerTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.log = os.path.join(self.dir, "log")
        self.logger = tftp_peer.Log(self.log)
        self.addCleanup(self.logger.file.close)
        self.data = bytes((i * 13) & 0xFF for i in range(1300))
        with open(os.path.join(self.dir, "src.bin"), "wb") as f:
            f.write(self.data)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def receiver(self, dialect):
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.bind(("127.0.0.1", 0))
        r = tftp_peer.Receiver(sock, dialect, tftp_peer.Faults([]), self.logger,
                               "127.0.0.2", 10.0)
        t = threading.Thread(target=r.serve, daemon=True)
        t.start()
        self.addCleanup(lambda: (setattr(r, "running", False), t.join(2), sock.close()))
        return sock.getsockname()[1]

    @unittest.skipUnless(shutil.which("tftp"), "tftp-hpa is not installed")
    def test_receiver_takes_a_put_from_tftp_hpa(self):
        for dialect in ("standard", "newport"):
            with self.subTest(dialect=dialect):
                port = self.receiver(dialect)
                subprocess.run(["tftp", "-m", "binary", "127.0.0.1", str(port), "-c", "put",
                                "src.bin", dialect + ".bin"], cwd=self.dir, check=True,
                               timeout=20, stdout=subprocess.DEVNULL)
                # The last block is acknowledged before the file is logged: wait for the line.
                deadline = time.monotonic() + 10
                while True:
                    files = [e for e in events(self.log, "tftp_file") if e["name"] == dialect + ".bin"]
                    if files or time.monotonic() > deadline:
                        break
                    time.sleep(0.02)
                self.assertEqual(len(files), 1)
                self.assertEqual(files[0]["sha256"], hashlib.sha256(self.data).hexdigest())
                self.assertEqual(files[0]["blocks"], 3)

    @unittest.skipUnless(os.path.exists("/usr/sbin/in.tftpd") and os.geteuid() == 0,
                         "in.tftpd needs root to change into its folder")
    def test_requester_reads_from_in_tftpd(self):
        root = os.path.join(self.dir, "root")
        os.mkdir(root)
        shutil.copy(os.path.join(self.dir, "src.bin"), os.path.join(root, "x.bin"))
        os.chmod(root, 0o755)
        os.chmod(os.path.join(root, "x.bin"), 0o644)
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        server = subprocess.Popen(["/usr/sbin/in.tftpd", "-L", "-s", root, "-a",
                                   f"127.0.0.1:{port}"])
        self.addCleanup(lambda: (server.terminate(), server.wait(5)))
        requester = tftp_peer.Requester(("127.0.0.1", port), "x.bin", 512, tftp_peer.Faults([]),
                                        self.logger, "127.0.0.2", 2.0)
        for _ in range(5):  # the server may not listen yet: its first answer comes late
            if requester.run("127.0.0.1") == 0:
                break
        files = events(self.log, "tftp_file")
        self.assertEqual(len(files), 1)
        self.assertEqual(files[0]["sha256"], hashlib.sha256(self.data).hexdigest())

    def test_faults_are_read_and_counted(self):
        faults = tftp_peer.Faults(["2:stale:1", "0:slow:0:300"])
        self.assertEqual(faults.take(2)["mode"], "stale")
        self.assertIsNone(faults.take(2))
        self.assertEqual(faults.take(0)["ms"], 300)
        self.assertEqual(faults.take(0)["ms"], 300)
        with self.assertRaises(ValueError):
            tftp_peer.Faults(["2:explode"])


if __name__ == "__main__":
    unittest.main()
