"""The maker's AES67 devices on UDP 49495 (configuration) and the status multicasts.

A device of kind "aes67" answers the configuration request 0x02 with its five configuration
blocks and multicasts a 0x80 status datagram to 239.255.255.255:49495 every status interval; a
device of kind "control" multicasts its status bytes to port 49496. The device's "aes67" object
in the device list holds its configuration (see aes67_layout).
"""
import socket
import struct
import threading
import time

from .. import aes67_analog, aes67_layout
from ..models import model_for

CONFIG_PORT = 49495
STATUS_PORT = 49495
CTRL_STATUS_PORT = 49496
STATUS_GROUP = "239.255.255.255"


class Aes67DeviceService:
    def __init__(self, sim):
        self.sim = sim
        s = sim.config.settings
        self.config_port = int(s.get("config_port", CONFIG_PORT))
        self.status_port = int(s.get("status_port", STATUS_PORT))
        self.ctrl_status_port = int(s.get("ctrl_status_port", CTRL_STATUS_PORT))
        self.group = s.get("status_group", STATUS_GROUP)
        self.interval = float(s.get("status_interval_ms", 1000)) / 1000.0
        self.stop_event = threading.Event()
        self.threads = []
        self.socks = []
        for dev in sim.config.devices:
            if dev.kind != "aes67" or dev.extra.get("family", 0) != 0:
                continue
            sock = self._socket(dev.address or sim.bind_address, self.config_port)
            self.socks.append(sock)
            self._spawn(self._serve_config, sock, dev)
        self._spawn(self._status_loop)

    def _socket(self, addr, port):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind((addr, port))
        s.settimeout(0.2)
        return s

    def _spawn(self, fn, *args):
        t = threading.Thread(target=fn, args=args, daemon=True)
        t.start()
        self.threads.append(t)

    def _serve_config(self, sock, dev):
        while not self.stop_event.is_set():
            try:
                data, peer = sock.recvfrom(65535)
            except socket.timeout:
                continue
            except OSError:
                return
            self.sim.log("aes67_config", device=dev.name, peer=peer[0], data=data.hex())
            if dev.fault.applies("CONFIG") and dev.fault.mode == "drop":
                continue
            if data[:1] == b"\x02":
                for block in aes67_layout.config_blocks(dev.extra.get("aes67", {})):
                    sock.sendto(block, peer)
            elif data[:1] and data[0] in aes67_analog.OPCODES:
                self._answer_message(sock, dev, data, peer)

    def _answer_message(self, sock, dev, data, peer):
        """A configuration message: applied, then answered with its opcode at byte 2."""
        cfg = dev.extra.setdefault("aes67", {})
        word = "AES67_%02X" % data[0]
        fault = dev.fault if dev.fault.applies(word) else None
        if fault and fault.mode == "drop":
            return
        if fault and fault.mode == "malformed":
            sock.sendto(b"\x01", peer)
            return
        if fault and fault.mode == "delay":
            time.sleep(fault.delay_ms / 1000.0)
        nack = bool(fault and fault.mode == "nack")
        op = None if nack else aes67_analog.apply(cfg, data)
        answer = aes67_analog.reply(data[0], cfg.get("format", 3), ok=op is not None)
        sock.sendto(answer, peer)
        self.sim.log("aes67_reply", device=dev.name, data=answer.hex(), applied=op is not None)

    def _status_loop(self):
        while not self.stop_event.wait(self.interval):
            for dev in self.sim.config.devices:
                if dev.extra.get("silent"):
                    continue
                try:
                    if dev.kind == "aes67" and dev.extra.get("family", 0) == 0:
                        cfg = dev.extra.get("aes67", {})
                        data = aes67_layout.status_datagram(cfg)
                        self._multicast(dev, data, self.status_port)
                        if aes67_analog.metering_on(cfg):
                            self._send_levels(dev, cfg)
                    elif dev.kind == "aes67" and dev.extra.get("family") == 1:
                        model = model_for(dev)
                        status = model.status() if hasattr(model, "status") else None
                        if status:
                            self._multicast(dev, status, self.status_port)
                        meters = model.meters() if hasattr(model, "meters") else None
                        if meters:
                            self._multicast(dev, meters, self.status_port)
                    elif dev.kind == "control":
                        data = bytes.fromhex(dev.extra.get("status_hex", "01"))
                        self._multicast(dev, data, self.ctrl_status_port)
                except OSError as e:
                    self.sim.log("status_error", device=dev.name, error=str(e))

    def _send_levels(self, dev, cfg):
        """Levels go to the metering destination; without one, beside the status."""
        data = aes67_analog.levels_datagram(cfg)
        dest = cfg.get("meter_address", "0.0.0.0")
        port = int(cfg.get("meter_port", 0))
        if dest == "0.0.0.0" or not port:
            self._multicast(dev, data, self.status_port)
            return
        addr = dev.address or self.sim.bind_address
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            if addr != "0.0.0.0":
                s.bind((addr, 0))
            s.sendto(data, (dest, port))

    def _multicast(self, dev, data, port):
        addr = dev.address or self.sim.bind_address
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            if addr != "0.0.0.0":
                s.bind((addr, 0))
                s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(addr))
            s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 1)
            s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_LOOP, 1)
            s.sendto(data, (self.group, port))

    def stop(self):
        self.stop_event.set()
        for t in self.threads:
            t.join(timeout=1)
        for s in self.socks:
            s.close()


def _op_silent(sim, req):
    """{"op": "silent", "device": name, "silent": true}: the device stops (or resumes) status."""
    dev = sim.config.device(req.get("device", ""))
    if dev is None:
        return {"ok": False, "error": "no such device"}
    dev.extra["silent"] = bool(req.get("silent", True))
    return {"ok": True}


def _op_set_aes67(sim, req):
    """{"op": "set_aes67", "device": name, "values": {...}}: change the device's configuration."""
    dev = sim.config.device(req.get("device", ""))
    if dev is None:
        return {"ok": False, "error": "no such device"}
    dev.extra.setdefault("aes67", {}).update(req.get("values", {}))
    return {"ok": True}


def _op_oxlen_status(sim, req):
    """{"op": "oxlen_status", "device": name, "values": {...}}: a family-1 device's status."""
    dev = sim.config.device(req.get("device", ""))
    if dev is None:
        return {"ok": False, "error": "no such device"}
    dev.extra.setdefault("oxlen", {}).setdefault("status", {}).update(req.get("values", {}))
    return {"ok": True}


def _op_oxlen_errors(sim, req):
    """{"op": "oxlen_errors", "device": name, "paths": [...]}: paths answered "ERROR"."""
    dev = sim.config.device(req.get("device", ""))
    if dev is None:
        return {"ok": False, "error": "no such device"}
    dev.extra["oxlen_errors"] = list(req.get("paths", []))
    return {"ok": True}


CONTROL_OPS = {"silent": _op_silent, "set_aes67": _op_set_aes67,
               "oxlen_status": _op_oxlen_status, "oxlen_errors": _op_oxlen_errors}


def start(sim):
    if not sim.enabled("aes67_device"):
        return None
    return Aes67DeviceService(sim)
