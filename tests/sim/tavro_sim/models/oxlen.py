"""Devices of the Oxlen AES67 line: JSON requests {"get": path}, {"get_bin": path},
{"set": path, "value": v} and {"set_bin": path, "size": n} + 0x00 + n bytes, answered with
{"result": "OK", "cmd": ..., "param": path, "value": ...}.

The device's "oxlen" object in the device list holds its paths and values; the discovery paths
default to two transmit channels, no receive URIs and one stream. A path below a stored one
reaches into it: "/system/aes67/rx_uris/2" is element 2 of the stored list,
"/system/aes67/streams/0/mcast_enable" a field of stream 0. A set reply echoes the value as
the device stored it. Paths listed in "errors" (or set by the "oxlen_errors" control op) are
answered with "result" "ERROR".

A device whose "oxlen" object has a "status" (or whose model always reports) multicasts a kind
0x80 format 4 status datagram: bytes 2-5 the serial, byte 6 the PTP byte (low four bits the
clock role, bit 4 the lock), byte 7 the number of receive streams, bytes 8-15 the clock master,
from byte 17 one status byte per stream (0 ok, 1 fault, others unknown); "status" gives "ptp",
"serial", "clock_master" and "stream_status".
"""
import copy
import json
import struct

from .. import aes67_layout

DEFAULT_PATHS = {
    "/system/aes67/tx_channels": [{"name": "TX 1"}, {"name": "TX 2"}],
    "/system/aes67/rx_uris": [],
    "/system/aes67/streams": [{"name": "Stream 1", "num_channels": 2, "channels": [1, 2],
                               "mcast_ip": "239.69.0.1", "mcast_enable": True}],
}


def status_datagram(cfg):
    states = list(cfg.get("stream_status", []))
    body = bytearray(17 + len(states))
    body[0] = 0x80
    body[1] = 4
    struct.pack_into(">I", body, 2, cfg.get("serial", 1))
    body[6] = cfg.get("ptp", 0x12) & 0xFF
    body[7] = len(states)
    body[8:16] = aes67_layout.clock_identity(cfg.get("clock_master"))
    for i, s in enumerate(states):
        struct.pack_into(">b", body, 17 + i, s)
    return bytes(body)


class Model:
    # Whether the device sends status datagrams without a "status" in its configuration.
    always_status = False

    def __init__(self, device, defaults=None):
        self.device = device
        cfg = device.extra.get("oxlen", {})
        self.paths = copy.deepcopy(DEFAULT_PATHS if defaults is None else defaults)
        self.paths.update(copy.deepcopy(cfg.get("paths", {})))
        self.errors = set(cfg.get("errors", []))
        self.binary = {}

    def status(self):
        """The status datagram, or None when the device sends none."""
        cfg = self.device.extra.get("oxlen", {}).get("status")
        if cfg is None and not self.always_status:
            return None
        return status_datagram(cfg or {})

    def _locate(self, path):
        """(container, key) of a path: a stored path itself, or a part of the longest stored
        path that begins it; None when there is no such value."""
        if path in self.paths:
            return self.paths, path
        base = max((p for p in self.paths if path.startswith(p + "/")), key=len, default=None)
        if base is None:
            return None
        parts = path[len(base) + 1:].split("/")
        node, key = self.paths, base
        for part in parts:
            node = node[key]
            if isinstance(node, list):
                if not part.isdigit() or int(part) >= len(node):
                    return None
                key = int(part)
            elif isinstance(node, dict):
                if part not in node:
                    return None
                key = part
            else:
                return None
        return node, key

    def _error(self, cmd, path):
        return json.dumps({"result": "ERROR", "cmd": cmd, "param": path}).encode()

    def _ok(self, cmd, path, **extra):
        return json.dumps({"result": "OK", "cmd": cmd, "param": path, **extra}).encode()

    def reply(self, data):
        head, binary = data, b""
        if b"get_bin" in data or b"set_bin" in data:
            head, _, binary = data.partition(b"\x00")
        try:
            req = json.loads(head.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            return json.dumps({"result": "ERROR", "error": "not JSON"}).encode()
        if not isinstance(req, dict):
            return json.dumps({"result": "ERROR", "error": "not an object"}).encode()
        errors = self.errors | set(self.device.extra.get("oxlen_errors", []))
        for cmd in ("get_bin", "set_bin", "get", "set"):
            if cmd in req:
                path = req[cmd]
                if not isinstance(path, str) or path in errors:
                    return self._error(cmd, path)
                return getattr(self, "_" + cmd)(path, req, binary)
        return json.dumps({"result": "ERROR", "error": "no get or set"}).encode()

    def _get(self, path, req, binary):
        where = self._locate(path)
        if where is None:
            return self._error("get", path)
        node, key = where
        return self._ok("get", path, value=node[key])

    def _set(self, path, req, binary):
        value = req.get("value")
        where = self._locate(path)
        if where is None:
            if any(path.startswith(p + "/") for p in self.paths):
                return self._error("set", path)  # below a stored value, but not in it
            self.paths[path] = value
        else:
            node, key = where
            old = node[key]
            # A device keeps booleans as booleans, whether they came as 1/0 or true/false.
            if isinstance(old, bool) and isinstance(value, int):
                value = bool(value)
            node[key] = value
        return self._ok("set", path, value=value)

    def _get_bin(self, path, req, binary):
        block = self.binary.get(path)
        if block is None:
            return self._error("get_bin", path)
        return self._ok("get_bin", path, size=len(block)) + b"\x00" + block

    def _set_bin(self, path, req, binary):
        size = req.get("size")
        if not isinstance(size, int) or size != len(binary):
            return self._error("set_bin", path)
        self.binary[path] = bytes(binary)
        return self._ok("set_bin", path)
