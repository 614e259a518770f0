"""A TFTP peer for the image senders: a write receiver and a read requester with per-block faults.

Dialects of the write receiver:
  device    requests 00 02 00 00 <name> 00 00, 256-byte blocks, answered from the request's port
  standard  requests 00 02 <name> 00 <mode> 00, 512-byte blocks, answered from the request's port
  newport   as standard, but each request is served from a fresh port, as RFC servers do

A fault is BLOCK:MODE[:COUNT[:MS]] and hits the first COUNT arrivals of that block (0 = the
write request; COUNT 0 or absent = every arrival):
  drop   no answer          stale  the acknowledgement of the block before
  nack   a "NACK" text      other  the acknowledgement sent from another address
  slow   the acknowledgement MS later

Run: /usr/bin/python3 -m tavro_sim.tftp_peer receive --dialect device --log F --ready F
     /usr/bin/python3 -m tavro_sim.tftp_peer request --target 127.0.0.1:PORT --name x --log F
"""
import argparse
import hashlib
import json
import os
import signal
import socket
import struct
import sys
import threading
import time

RRQ, WRQ, DATA, ACK, ERROR = 1, 2, 3, 4, 5
FAULT_MODES = ("drop", "stale", "nack", "other", "slow")


class Faults:
    def __init__(self, specs):
        self.rules = []
        for spec in specs or []:
            parts = spec.split(":")
            if len(parts) < 2 or parts[1] not in FAULT_MODES:
                raise ValueError(f"bad fault {spec!r}")
            block = int(parts[0])
            count = int(parts[2]) if len(parts) > 2 else 0
            ms = int(parts[3]) if len(parts) > 3 else 0
            self.rules.append({"block": block, "mode": parts[1], "count": count, "ms": ms,
                               "seen": 0})
        self.lock = threading.Lock()

    def take(self, block):
        """The fault that applies to this arrival of the block, or None."""
        with self.lock:
            for rule in self.rules:
                if rule["block"] != block:
                    continue
                if rule["count"] and rule["seen"] >= rule["count"]:
                    continue
                rule["seen"] += 1
                return rule
        return None


class Log:
    def __init__(self, path):
        self.file = open(path, "a", buffering=1, encoding="utf-8") if path else None
        self.lock = threading.Lock()

    def __call__(self, event, **fields):
        if self.file:
            with self.lock:
                self.file.write(json.dumps({"event": event, **fields}) + "\n")


def ack(block):
    return struct.pack(">HH", ACK, block & 0xFFFF)


class Peer:
    """Answers one side of a transfer, applying the faults to what it sends back."""

    def __init__(self, faults, log, other_address):
        self.faults = faults
        self.log = log
        self.other_address = other_address

    def answer(self, sock, to, block, reply):
        """Sends the reply to this block as the faults say; True when the block counts as taken
        (answered now or later), False when the sender has to send it again."""
        fault = self.faults.take(block)
        if fault is None:
            sock.sendto(reply, to)
            return True
        mode = fault["mode"]
        self.log("tftp_fault", block=block, mode=mode)
        if mode == "stale":
            sock.sendto(ack(block - 1), to)
        elif mode == "nack":
            sock.sendto(b"NACK TFTP\r", to)
        elif mode == "other":
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as other:
                other.bind((self.other_address, 0))
                other.sendto(reply, to)
        elif mode == "slow":
            timer = threading.Timer(fault["ms"] / 1000.0, lambda: _send_quietly(sock, reply, to))
            timer.daemon = True
            timer.start()
            return True
        return False


def _send_quietly(sock, data, to):
    try:
        sock.sendto(data, to)
    except OSError:
        pass


class Upload:
    """One incoming file: data blocks in order, each acknowledged."""

    def __init__(self, name, block_size):
        self.name = name
        self.block_size = block_size
        self.expected = 1
        self.data = bytearray()
        self.done = False


def parse_write_request(data, dialect):
    """(name, mode) of a write request in the dialect, or None."""
    if len(data) < 4 or struct.unpack(">H", data[:2])[0] != WRQ:
        return None
    if dialect == "device":
        body = data[4:]
        if data[2:4] != b"\0\0" or not body.endswith(b"\0\0"):
            return None
        return body[:-2].decode("latin-1"), ""
    fields = data[2:].split(b"\0")
    if len(fields) < 3:
        return None
    return fields[0].decode("latin-1"), fields[1].decode("latin-1")


class Receiver(Peer):
    def __init__(self, sock, dialect, faults, log, other_address, timeout):
        super().__init__(faults, log, other_address)
        self.sock = sock
        self.dialect = dialect
        self.block_size = 256 if dialect == "device" else 512
        self.timeout = timeout
        self.running = True
        self.uploads = {}

    def serve(self):
        self.sock.settimeout(0.2)
        while self.running:
            try:
                data, peer = self.sock.recvfrom(65536)
            except socket.timeout:
                continue
            except OSError:
                return
            self.handle(self.sock, data, peer, self.uploads, new_port_allowed=True)

    def handle(self, sock, data, peer, uploads, new_port_allowed):
        if len(data) < 4:
            self.log("tftp_short", size=len(data))
            return
        opcode, block = struct.unpack(">HH", data[:4])
        if opcode == WRQ:
            request = parse_write_request(data, self.dialect)
            self.log("tftp_request", opcode=opcode, raw=data.hex(), port=peer[1],
                     name=request[0] if request else None, mode=request[1] if request else None)
            if request is None:
                return
            if self.dialect == "newport" and new_port_allowed:
                threading.Thread(target=self.serve_on_new_port, args=(request[0], peer),
                                 daemon=True).start()
                return
            uploads[peer] = Upload(request[0], self.block_size)
            self.answer(sock, peer, 0, ack(0))
        elif opcode == DATA:
            upload = uploads.get(peer)
            self.log("tftp_data", block=block, size=len(data) - 4, port=peer[1],
                     known=upload is not None)
            if upload is None:
                return
            if upload.done or block == upload.expected - 1:
                sock.sendto(ack(block), peer)  # a resend of what we have: acknowledge again
                return
            if block != upload.expected:
                return
            payload = data[4:]
            if not self.answer(sock, peer, block, ack(block)):
                return
            upload.data += payload
            upload.expected += 1
            if len(payload) < upload.block_size:
                upload.done = True
                self.log("tftp_file", name=upload.name, size=len(upload.data),
                         sha256=hashlib.sha256(upload.data).hexdigest(), blocks=block)
        else:
            self.log("tftp_other", opcode=opcode, block=block)

    def serve_on_new_port(self, name, peer):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
            sock.bind((self.sock.getsockname()[0], 0))
            sock.settimeout(0.2)
            uploads = {peer: Upload(name, self.block_size)}
            self.log("tftp_new_port", port=sock.getsockname()[1])
            self.answer(sock, peer, 0, ack(0))
            deadline = time.monotonic() + self.timeout
            while self.running and time.monotonic() < deadline:
                try:
                    data, sender = sock.recvfrom(65536)
                except socket.timeout:
                    continue
                if sender != peer:
                    continue
                self.handle(sock, data, peer, uploads, new_port_allowed=False)
                if uploads[peer].done:
                    deadline = min(deadline, time.monotonic() + 1.0)


class Requester(Peer):
    """Sends a read request and takes the blocks that answer it."""

    def __init__(self, target, name, block_size, faults, log, other_address, timeout):
        super().__init__(faults, log, other_address)
        self.target = target
        self.name = name
        self.block_size = block_size
        self.timeout = timeout

    def run(self, bind_address):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
            sock.bind((bind_address, 0))
            sock.settimeout(0.2)
            request = struct.pack(">H", RRQ) + self.name.encode("latin-1") + b"\0octet\0"
            sock.sendto(request, self.target)
            self.log("tftp_read_request", port=sock.getsockname()[1], name=self.name)
            server = None
            data = bytearray()
            expected = 1
            deadline = time.monotonic() + self.timeout
            while time.monotonic() < deadline:
                try:
                    packet, sender = sock.recvfrom(65536)
                except socket.timeout:
                    continue
                if len(packet) < 4:
                    continue
                if server is None:
                    server = sender
                elif sender != server:
                    self.log("tftp_stranger", port=sender[1])
                    continue
                opcode, block = struct.unpack(">HH", packet[:4])
                if opcode != DATA:
                    self.log("tftp_other", opcode=opcode, block=block)
                    continue
                self.log("tftp_data", block=block, size=len(packet) - 4, port=sender[1])
                if block == expected - 1:
                    sock.sendto(ack(block), sender)
                    continue
                if block != expected:
                    continue
                if not self.answer(sock, sender, block, ack(block)):
                    continue
                data += packet[4:]
                expected += 1
                if len(packet) - 4 < self.block_size:
                    self.log("tftp_file", name=self.name, size=len(data),
                             sha256=hashlib.sha256(data).hexdigest(), blocks=block)
                    return 0
            self.log("tftp_timeout", expected=expected)
            return 1


def main(argv=None):
    p = argparse.ArgumentParser(prog="tavro_sim.tftp_peer")
    p.add_argument("role", choices=("receive", "request"))
    p.add_argument("--dialect", choices=("device", "standard", "newport"), default="device")
    p.add_argument("--bind", default="127.0.0.1")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--other", default="127.0.0.2", help="address of the 'other' fault")
    p.add_argument("--fault", action="append", default=[])
    p.add_argument("--target", help="HOST:PORT of a read request")
    p.add_argument("--name", default="image.bin")
    p.add_argument("--block-size", type=int, default=256)
    p.add_argument("--timeout", type=float, default=30.0)
    p.add_argument("--log")
    p.add_argument("--ready", help="file that gets the bound port once the peer listens")
    args = p.parse_args(argv)
    log = Log(args.log)
    faults = Faults(args.fault)

    if args.role == "request":
        host, port = args.target.rsplit(":", 1)
        return Requester((host, int(port)), args.name, args.block_size, faults, log, args.other,
                         args.timeout).run(args.bind)

    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind((args.bind, args.port))
    receiver = Receiver(sock, args.dialect, faults, log, args.other, args.timeout)
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    thread = threading.Thread(target=receiver.serve, daemon=True)
    thread.start()
    if args.ready:
        # Written aside and renamed, so a reader never sees the file without its port.
        with open(args.ready + ".tmp", "w") as f:
            f.write(f"{sock.getsockname()[1]}\n")
        os.replace(args.ready + ".tmp", args.ready)
    stop.wait()
    receiver.running = False
    thread.join(timeout=1)
    sock.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
