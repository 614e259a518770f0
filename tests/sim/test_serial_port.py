"""The serial device's terminal as the panel's COM port: bytes from the panel reach the device even
when the panel closes the port right after writing them, and a reply the panel left unread at its
close, or one that came while the port was closed, never reaches its next opening."""
import json
import os
import select
import tempfile
import threading
import time
import unittest

from tavro_sim.models.vesk import Vesk
from tavro_sim.serial_device import SerialDevice, serve


class PortTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.link = os.path.join(self.dir.name, "port")
        self.log = os.path.join(self.dir.name, "serial.log")
        fault = os.path.join(self.dir.name, "fault")
        with open(fault, "w") as f:
            f.write("fwupdate-reply")
        ready = os.path.join(self.dir.name, "ready")
        self.stopping = False
        device = SerialDevice(Vesk(), self.log, fault)
        self.thread = threading.Thread(target=serve, args=(self.link, device, ready, lambda: self.stopping))
        self.thread.start()
        deadline = time.monotonic() + 10
        while not os.path.exists(ready) and time.monotonic() < deadline:
            time.sleep(0.01)
        self.assertTrue(os.path.exists(ready))

    def tearDown(self):
        self.stopping = True
        self.thread.join()
        self.dir.cleanup()

    def open_port(self):
        return os.open(self.link, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)

    def wait_for_after(self, first, then):
        """Until the log has an event named in then after the event first, for 10 s at most: the
        reads that follow tell what the port kept."""
        def seen():
            with open(self.log, encoding="utf-8") as f:
                names = [json.loads(line)["event"] for line in f]
            return first in names and any(n in then for n in names[names.index(first):])
        deadline = time.monotonic() + 10
        while not seen() and time.monotonic() < deadline:
            time.sleep(0.01)

    def read_line(self, fd):
        data = b""
        deadline = time.monotonic() + 10
        while not data.endswith(b"\r") and time.monotonic() < deadline:
            if select.select([fd], [], [], 0.1)[0]:
                data += os.read(fd, 1)
        return data

    def test_reply_left_unread_is_gone_at_the_next_opening(self):
        fd = self.open_port()
        os.write(fd, b"VERSION\r")
        # The answer waits for the panel, unread, when the panel closes the port.
        self.assertTrue(select.select([fd], [], [], 10)[0])
        os.close(fd)
        # A COM port drops them at the close; the device does so once it has seen the close.
        self.wait_for_after("tx", ("port_closed",))
        fd = self.open_port()
        os.write(fd, b"USBN\r")
        self.assertEqual(self.read_line(fd), b'ACK USBN "Vesk USB"\r')
        os.close(fd)

    def test_command_written_before_the_close_arrives_and_its_reply_is_lost(self):
        fd = self.open_port()
        os.write(fd, b"\rFWUPDATE\r")
        os.close(fd)
        # The device is done with the command: its reply went to the closed port, or was
        # flushed by the close. Reopened earlier, the port would meet a late reply, as a wire does.
        self.wait_for_after("fwupdate", ("dropped", "port_closed"))
        fd = self.open_port()
        os.write(fd, b"BVERSION\r")
        self.assertEqual(self.read_line(fd), b"ACK BVERSION 1.0\r")
        os.close(fd)

    def test_command_written_before_the_close_is_logged_before_the_close(self):
        # Seen late, the close still comes after what the panel wrote before it: a test that
        # waits for the close knows the device has read everything the panel sent.
        def names():
            with open(self.log, encoding="utf-8") as f:
                return [json.loads(line)["event"] for line in f]
        for n in range(1, 21):
            fd = self.open_port()
            os.write(fd, b"VERSION\r")
            os.close(fd)
            deadline = time.monotonic() + 10
            while names().count("port_closed") < n and time.monotonic() < deadline:
                time.sleep(0.01)
            seen = names()
            self.assertEqual(seen.count("port_closed"), n)
            self.assertEqual(seen.count("rx"), n)
            self.assertEqual(seen[-1], "port_closed")

if __name__ == "__main__":
    unittest.main()
