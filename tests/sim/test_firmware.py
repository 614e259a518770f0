"""The devices' firmware side: the upgrade body as laid out for the conmon bodies, the download
commands, and the TFTP reader against tftp-hpa's server."""
import hashlib
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tavro_sim import firmware  # noqa: E402


def upgrade_body(protocol, port, address, name, length=None):
    """The upgrade request with one file source, built field by field from its layout."""
    fixed = bytearray(48)
    struct.pack_into(">HHI", fixed, 0, 0x072A, 0x0075, 0)
    struct.pack_into(">I", fixed, 8, 8)
    struct.pack_into(">I", fixed, 12, 3)
    struct.pack_into(">I", fixed, 16, 3 if protocol == 2 else 1)
    struct.pack_into(">H", fixed, 40, 48)
    record = bytearray(24)
    flags = 2 | 4 | 8 | 16 | (32 if length is not None else 0)
    struct.pack_into(">IHH", record, 0, flags, 0, 0)
    struct.pack_into(">HH", record, 8, protocol, port)
    record[12:16] = socket.inet_aton(address)
    struct.pack_into(">HI", record, 18, 72, length or 0)
    return bytes(fixed + record) + name.encode("latin-1") + b"\0"


class UpgradeBodyTest(unittest.TestCase):
    def test_file_source(self):
        body = upgrade_body(2, 69, "192.168.1.10", "a.dnt")
        self.assertEqual(len(body), 78)
        self.assertEqual(struct.unpack_from(">I", body, 48)[0], 30)
        self.assertEqual(firmware.parse_upgrade(body),
                         {"file": "a.dnt", "server": "192.168.1.10", "port": 69, "length": 0,
                          "protocol": 2})

    def test_refused(self):
        body = bytearray(upgrade_body(2, 69, "192.0.2.1", "dnt.bin", 3000))
        self.assertEqual(firmware.parse_upgrade(bytes(body))["length"], 3000)
        for cut in (47, 60, len(body) - 1):
            self.assertIsNone(firmware.parse_upgrade(bytes(body[:cut])), cut)
        no_source = bytearray(body)
        struct.pack_into(">I", no_source, 8, 0)
        self.assertIsNone(firmware.parse_upgrade(bytes(no_source)))

    def test_status_body(self):
        body = firmware.status_body(4, 0x30e, 35, 100)
        self.assertEqual(len(body), 28)
        self.assertEqual(struct.unpack_from(">HHIHHIII", body),
                         (0x0709, 0x0070, 0, 4, 0x30e, 6, 35, 100))


class DownloadCommandTest(unittest.TestCase):
    def test_forms(self):
        cases = [
            (b"FWDL XMOS xmos.bin 192.0.2.1 69\r", ("XMOS", "xmos.bin", "192.0.2.1", 69)),
            (b'{"set":"/control/fwdl","value":{"target":"MCU","uri":"tftp://192.0.2.1:69/m.bin"}}',
             ("MCU", "m.bin", "192.0.2.1", 69)),
            (b"FWDL XMOS xmos.bin  69\r", None),
            (b"FWDL MCU m.bin 192.0.2.1 port\r", None),
            (b'{"set":"/control/fwdl","value":{"target":"MCU","uri":"http://x/m.bin"}}', None),
            (b'{"set":"/control/fwdl"', None),
            (b"FWUPDATE\r", None),
        ]
        for data, want in cases:
            self.assertEqual(firmware.parse_download(data), want, data)


@unittest.skipUnless(shutil.which("in.tftpd") and os.geteuid() == 0, "needs tftpd-hpa and root")
class FetchTest(unittest.TestCase):
    def test_reads_from_tftp_hpa(self):
        served = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, served)
        os.chmod(served, 0o755)  # the server reads as an unprivileged user
        data = bytes((i * 7 + i // 300) & 0xFF for i in range(512 * 3 + 100))
        with open(os.path.join(served, "image.bin"), "wb") as f:
            f.write(data)
        with open(os.path.join(served, "exact.bin"), "wb") as f:
            f.write(data[:1024])
        for name in ("image.bin", "exact.bin"):
            os.chmod(os.path.join(served, name), 0o644)
        probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()
        server = subprocess.Popen(["in.tftpd", "-L", "-s", served, "-a", f"127.0.0.1:{port}"])
        self.addCleanup(server.wait)
        self.addCleanup(server.terminate)
        time.sleep(0.3)
        got, blocks = firmware.tftp_fetch("127.0.0.1", "127.0.0.1", port, "image.bin")
        self.assertEqual(hashlib.sha256(got).hexdigest(), hashlib.sha256(data).hexdigest())
        self.assertEqual(blocks, 4)
        got, blocks = firmware.tftp_fetch("127.0.0.1", "127.0.0.1", port, "exact.bin")
        self.assertEqual((got, blocks), (data[:1024], 3))
        with self.assertRaises(OSError):
            firmware.tftp_fetch("127.0.0.1", "127.0.0.1", port, "absent.bin", timeout=1.0)


if __name__ == "__main__":
    unittest.main()
