"""Devices of a managed domain as the simulated domain manager presents them: device lookups
(0x2009 with a device name) answered with a device record, conmon control messages (0x2002)
to a device's node accepted, and ARCP tunnelled in 0x2004
requests answered by a simulated ARCP device.

A subscription to all devices (filter value present) is accepted and followed by one 0x200B
notification per device; an SDP subscription (0x200C) by one 0x200E notification per entry of
"sdps" ([{name, sdp}]).

A device entry: {name, default_name (name), node (u32), endpoint (u16), arcp_vers ("2.8.1"),
router_vers ("3.5.7"), dante: {...}} where "dante" takes the keys of services/arcp_device.py; "silent": true drops its
tunnelled requests, "transport_status": n answers them with that transport status.
"""
import struct

from . import domain_ddp as ddp

OP_CONTROL = 0x2002
OP_ROUTING = 0x2004
OP_DEVICE_SUBSCRIBE = 0x2009
ARCP_SERVICE = "_netaudio-arc._udp"


def _txt(pairs):
    out = b""
    for k, v in pairs:
        item = f"{k}={v}".encode()
        out += bytes([len(item)]) + item
    return out


class _Dev:
    """What ArcpDevice reads of a configured device."""

    def __init__(self, entry):
        self.name = entry["name"]
        self.extra = {"dante": dict(entry.get("dante", {}))}


class ManagedDevices:
    def __init__(self, sim, entries):
        from .services.arcp_device import ArcpDevice
        self.entries = list(entries)
        self.arcp = {}
        for e in self.entries:
            self.arcp[(int(e["node"]), int(e.get("endpoint", 0)))] = (e, ArcpDevice(sim, _Dev(e)))

    def find_name(self, name):
        for e in self.entries:
            if e["name"].lower() == name.lower():
                return e
        return None

    @staticmethod
    def _string_at(blk_bytes, offset):
        if offset == 0 or offset >= len(blk_bytes):
            return None
        end = blk_bytes.find(b"\0", offset)
        if end < 0:
            return None
        return blk_bytes[offset:end].decode("utf-8", "replace")

    def subscription_answer(self, rid, fixed, blk_bytes):
        """The accepted 0x2009 response; a lookup by name carries the device's record."""
        head = bytes(fixed[0:20]) + b"\0" * 4
        out = ddp.Block(OP_DEVICE_SUBSCRIBE, rid, 0, head)
        flags = struct.unpack_from(">H", fixed, 22)[0] if len(fixed) >= 24 else 0
        if not flags & 2:
            return out
        name = self._string_at(blk_bytes, struct.unpack_from(">H", fixed, 24)[0])
        e = self.find_name(name) if name else None
        if e is None:
            return out
        self._put_record(out, e)
        return out

    @staticmethod
    def _put_record(out, e):
        addr = out.add(struct.pack(">IH", int(e["node"]), int(e.get("endpoint", 0))))
        default = out.add_string(e.get("default_name", e["name"]))
        info = out.add(struct.pack(">HHHHH", 0x09, default, 0, 0, addr) + b"\0" * 6)
        svc_name = out.add_string(ARCP_SERVICE)
        txt = _txt([("arcp_vers", e.get("arcp_vers", "2.8.1")), ("router_vers", e.get("router_vers", "3.5.7"))])
        txt_off = out.add(txt)
        svc = out.add(struct.pack(">6H", 1 | 2 | 4, svc_name, txt_off, len(txt), 4440, 0))
        services = out.add(struct.pack(">HHH", 1, 0, svc))
        dev_name = out.add_string(e["name"])
        record = out.add(struct.pack(">4H", dev_name, 1 | 2, info, services))
        out.put16(20, 2)
        out.put16(22, record)

    def device_notifications(self, fixed):
        """0x200B requests for every device, after a subscription with a filter value."""
        flags = struct.unpack_from(">H", fixed, 22)[0] if len(fixed) >= 24 else 0
        if not flags & 4:
            return []
        out = []
        for i, e in enumerate(self.entries, start=1):
            blk = ddp.Block(OP_DEVICE_SUBSCRIBE + 2, i, 0, bytes(fixed[0:20]) + b"\0" * 4)
            self._put_record(blk, e)
            out.append(blk)
        return out

    @staticmethod
    def sdp_notifications(fixed, sdps):
        """0x200E requests, one per SDP {name, sdp}; an entry without "sdp" removes it."""
        out = []
        for i, d in enumerate(sdps, start=1):
            blk = ddp.Block(0x200E, i, 0, bytes(fixed[0:20]) + b"\0" * 4)
            name = blk.add_string(d["name"])
            text = blk.add_string(d["sdp"]) if d.get("sdp") else 0
            rec = blk.add(struct.pack(">HHH", 1 | (2 if text else 0), name, text))
            blk.put16(20, 4)
            blk.put16(22, rec)
            out.append(blk)
        return out

    def control_answer(self, rid, dest, fixed, blk_bytes):
        """(0x2002 response, conmon message type or None): status 5 for an unknown node."""
        known = any(int(e["node"]) == (dest[0] if dest else -1) for e in self.entries)
        if not known or len(fixed) < 4:
            return ddp.Block(OP_CONTROL, rid, 5), None
        length, offset = struct.unpack_from(">HH", fixed, 0)
        if length < 24 or offset + length > len(blk_bytes):
            return ddp.Block(OP_CONTROL, rid, 5), None
        return ddp.Block(OP_CONTROL, rid, 0), struct.unpack_from(">H", blk_bytes, offset)[0]

    def subscribe_answer(self, rid, fixed, blk_bytes):
        """The 0x2011 response: the subscription's state at index 1 (status 1 for a known device)."""
        if len(fixed) < 12:
            return ddp.Block(0x2011, rid, 5)
        ctype = struct.unpack_from(">H", fixed, 4)[0]
        name = self._string_at(blk_bytes, struct.unpack_from(">H", fixed, 8)[0]) or ""
        e = self.find_name(name)
        out = ddp.Block(0x2011, rid, 0, b"\0" * 48)
        name_off = out.add_string(e["name"] if e else name)
        struct.pack_into(">HHHH", out.fixed, 0, 1, ctype, 0, name_off)
        struct.pack_into(">H", out.fixed, 24, 1 if e else 0)
        struct.pack_into(">Q", out.fixed, 28, int(e["node"]) if e else 0)
        struct.pack_into(">I", out.fixed, 40, 1)
        out.fixed[44] = 7
        return out

    def routing_answer(self, rid, dest, fixed, blk_bytes):
        """The 0x2004 response, or None to stay silent."""
        hit = self.arcp.get(tuple(dest) if dest else None)
        if hit is None:
            return ddp.Block(OP_ROUTING, rid, 5)
        e, dev = hit
        if e.get("silent"):
            return None
        if e.get("transport_status"):
            return ddp.Block(OP_ROUTING, rid, int(e["transport_status"]))
        if len(fixed) < 4:
            return ddp.Block(OP_ROUTING, rid, 5)
        length, offset = struct.unpack_from(">HH", fixed, 0)
        if offset + length > len(blk_bytes) or length == 0:
            return ddp.Block(OP_ROUTING, rid, 5)
        reply = dev.answer(bytes(blk_bytes[offset:offset + length]))
        if reply is None:
            return None
        out = ddp.Block(OP_ROUTING, rid, 0, b"\0" * 8)
        off = out.add(reply)
        out.put16(0, len(reply))
        out.put16(2, off)
        return out
