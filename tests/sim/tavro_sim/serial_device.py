"""A serial panel device on a pseudo-terminal: its firmware's ASCII commands and its loader.

python3 -m tavro_sim.serial_device --link PATH --model vesk|lark|saffin [--log FILE]
    [--fault-file FILE] [--set KEY=VALUE]...

PATH becomes a symlink to the terminal the panel opens. The loader takes "\\rFWUPDATE\\r",
answers "BVERSION\\r" with "ACK BVERSION", and takes 260-byte frames: opcode (2 write request,
3 data) and block number, big-endian 16-bit, then 256 data bytes; each frame is acknowledged
with 00 04 and its block number. Faults (one word in the fault file, read for every input):
silence (answer nothing), loader (sit in the loader), nack (refuse every command),
slow (answer after 0.5 s), no-usbc (leave "USBC" unanswered), wrong-block (acknowledge a
wrong block every time), wrong-block-once (once, on block 2), fwupdate-reply (answer
"FWUPDATE" with a line as the firmware leaves for its loader, while the panel lets the port go).

The terminal behaves as a COM port towards the panel: what the device sends while the panel has
the port closed, and what the panel left unread when it closed it, is lost.
"""
import argparse
import ctypes
import errno
import hashlib
import json
import os
import select
import signal
import struct
import sys
import termios
import time
import tty

from .models.lark import Lark
from .models.saffin import Saffin
from .models.vesk import Vesk

MODELS = {"vesk": Vesk, "lark": Lark, "saffin": Saffin}
FRAME = 260


class SerialDevice:
    def __init__(self, model, log_path=None, fault_path=None, start_in_loader=False):
        self.model = model
        self.log_file = open(log_path, "a", buffering=1, encoding="utf-8") if log_path else None
        self.fault_path = fault_path
        self.loader = start_in_loader
        self.buf = b""
        self.reset_update()
        self.wrong_once_done = False

    def reset_update(self):
        self.expected_blocks = None
        self.blocks = {}
        self.name = b""

    def log(self, event, **fields):
        if self.log_file:
            self.log_file.write(json.dumps({"event": event, "t": round(time.time(), 4), **fields}) + "\n")

    def fault(self):
        if not self.fault_path:
            return ""
        try:
            with open(self.fault_path, encoding="utf-8") as f:
                return f.read().strip()
        except OSError:
            return ""

    def feed(self, data):
        """Bytes from the panel -> bytes to send back."""
        self.buf += data
        out = b""
        while self.buf:
            if self.loader and self.buf[:2] in (b"\x00\x02", b"\x00\x03"):
                if len(self.buf) < FRAME:
                    break
                frame, self.buf = self.buf[:FRAME], self.buf[FRAME:]
                out += self.frame(frame)
                continue
            cr = self.buf.find(b"\r")
            if cr < 0:
                if len(self.buf) > 4096:
                    self.buf = b""
                break
            line, self.buf = self.buf[:cr], self.buf[cr + 1:]
            out += self.line(line)
        return out

    def line(self, raw):
        text = raw.decode(getattr(self.model, "command_encoding", "latin-1"), errors="replace")
        self.log("rx", line=text + "\r", loader=self.loader)
        if text == "":
            return b""
        fault = self.fault()
        if fault == "silence":
            return b""
        if text == "FWUPDATE":
            self.loader = True
            self.reset_update()
            self.log("fwupdate")
            if fault == "fwupdate-reply":
                self.log("tx", line="ACK FWUPDATE\r")
                return b"ACK FWUPDATE\r"
            return b""
        if self.loader or fault == "loader":
            if text == "BVERSION":
                return b"ACK BVERSION 1.0\r"
            return b""
        if fault == "nack":
            return b"NACK\r"
        if fault == "no-usbc" and text == "USBC":
            return b""
        reply = self.model.answer(text)
        if reply is None:
            return b""
        if fault == "slow":
            time.sleep(0.5)
        self.log("tx", line=reply + "\r")
        return reply.encode(getattr(self.model, "reply_encoding", "latin-1"), errors="replace") + b"\r"

    def frame(self, frame):
        opcode, block = struct.unpack(">HH", frame[:4])
        data = frame[4:]
        fault = self.fault()
        self.log("frame", opcode=opcode, block=block)
        if fault == "silence":
            return b""
        if opcode == 2:
            count = struct.unpack(">H", data[:2])[0]
            end = data.find(b"\x00", 2)
            self.name = data[2:end if end >= 0 else len(data)]
            self.expected_blocks = count
            self.blocks = {}
            self.log("write_request", blocks=count, name=self.name.decode("latin-1"))
        elif opcode == 3 and self.expected_blocks is not None:
            if fault == "wrong-block" or (fault == "wrong-block-once" and block == 2 and not self.wrong_once_done):
                self.wrong_once_done = True
                return struct.pack(">HH", 4, (block + 1) & 0xFFFF)
            self.blocks[block] = data
            if block == self.expected_blocks:
                image = b"".join(self.blocks.get(b, b"") for b in range(1, self.expected_blocks + 1))
                self.log("update_done", blocks=self.expected_blocks, name=self.name.decode("latin-1"),
                         digest=hashlib.sha256(image).hexdigest(), size=len(image))
                self.loader = False
        else:
            return struct.pack(">HH", 5, block)
        return struct.pack(">HH", 4, block)


class PortWatch:
    """Whether the panel has the terminal open, from the open and close events on its node.

    A COM port drops what arrives while no program has it open, and what the last program left
    unread when it closed it. A pseudo-terminal whose slave side we hold keeps both for its next
    opener, so a reply the panel left behind would reach whatever opens the port next."""

    IN_CLOSE_WRITE = 0x08
    IN_CLOSE_NOWRITE = 0x10
    IN_OPEN = 0x20
    EVENT = struct.Struct("iIII")

    def __init__(self, path):
        libc = ctypes.CDLL(None, use_errno=True)
        self.fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        mask = self.IN_OPEN | self.IN_CLOSE_WRITE | self.IN_CLOSE_NOWRITE
        if libc.inotify_add_watch(self.fd, os.fsencode(path), mask) < 0:
            raise OSError(ctypes.get_errno(), "inotify_add_watch " + path)
        self.open = False
        self.closed = False

    def poll(self):
        """Takes the events so far: whether the port is open, and whether it was closed."""
        while True:
            try:
                data = os.read(self.fd, 4096)
            except BlockingIOError:
                return
            at = 0
            while at + self.EVENT.size <= len(data):
                _, mask, _, length = self.EVENT.unpack_from(data, at)
                at += self.EVENT.size + length
                if mask & self.IN_OPEN:
                    self.open = True
                if mask & (self.IN_CLOSE_WRITE | self.IN_CLOSE_NOWRITE):
                    self.open = False
                    self.closed = True

    def closed_since(self):
        """True when the panel closed the port since the last call."""
        self.poll()
        closed, self.closed = self.closed, False
        return closed

    def close(self):
        os.close(self.fd)


def serve(link, device, ready=None, stop=None):
    master, slave = os.openpty()
    tty.setraw(slave)
    attrs = termios.tcgetattr(slave)
    attrs[3] &= ~termios.ECHO
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    name = os.ttyname(slave)
    watch = PortWatch(name)
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(name, link)
    # Keep the slave open ourselves so the master never sees a hang-up between the panel's opens.
    if ready:
        with open(ready, "w") as f:
            f.write(name + "\n")
    device.log("started", tty=name)

    def take(data):
        out = device.feed(data)
        # The panel may have closed the port since it wrote these bytes: what waited for it goes
        # with the close, and the answer goes nowhere, as on a wire to a closed port.
        closed = watch.closed_since()
        if closed:
            termios.tcflush(slave, termios.TCIFLUSH)
        if out and watch.open:
            os.write(master, out)
        elif out:
            device.log("dropped", size=len(out))
        return closed

    def read_master():
        try:
            return os.read(master, 4096)
        except OSError as e:
            if e.errno == errno.EIO:
                return None
            raise

    # What the panel left unread goes once we see its close. An open that follows the close at
    # once may still meet it: the panels' link clears its port when it opens it, and the firmware
    # transfer reads nothing until its open after the restart pause. What the panel wrote before
    # the close still reaches the device, and is in the log before "port_closed", however late we
    # see the close.
    def follow_port(closed=False):
        if watch.closed_since():
            termios.tcflush(slave, termios.TCIFLUSH)
            closed = True
        if not closed:
            return
        while select.select([master], [], [], 0)[0]:
            data = read_master()
            if not data:
                break
            take(data)
        device.log("port_closed")

    while stop is None or not stop():
        r, _, _ = select.select([master, watch.fd], [], [], 0.2)
        follow_port()
        if master not in r or not select.select([master], [], [], 0)[0]:
            continue
        data = read_master()
        if data is None:
            time.sleep(0.05)
            continue
        follow_port(take(data))
    watch.close()
    os.close(master)
    os.close(slave)


def main(argv=None):
    p = argparse.ArgumentParser(prog="tavro_sim.serial_device")
    p.add_argument("--link", required=True)
    p.add_argument("--model", default="vesk", choices=sorted(MODELS))
    p.add_argument("--log")
    p.add_argument("--fault-file")
    p.add_argument("--ready")
    p.add_argument("--set", action="append", default=[], metavar="KEY=VALUE",
                   help="a setting of the model (lark, saffin)")
    args = p.parse_args(argv)
    settings = dict(item.split("=", 1) for item in args.set)
    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(1))
    signal.signal(signal.SIGINT, lambda *_: stopping.append(1))
    device = SerialDevice(MODELS[args.model](**settings), args.log, args.fault_file)
    serve(args.link, device, args.ready, lambda: bool(stopping))
    device.log("stopped")
    return 0


if __name__ == "__main__":
    sys.exit(main())
