"""Simulated Dante devices answering ARCP routing requests on UDP port 4440.

A device of kind "dante" answers on its address. Its "dante" object in the device list may set
arc_port, arcp_version (default 0x2801), tx_channels and rx_channels (lists of names), page
(most entries per channel response; more follow with the "more" status), rx_subscriptions
({rx name: "chan@device"}), rate, labels ({label name: tx channel id}), label_count, and
"arcp_fault": one of "silence", "short", "bad_length", "stale_seq" (for every request) or
{"mode": ..., "opcodes": [...]}.
Further keys: device_flags (u32 at offset 32 of the capabilities; bit 17 asks for the names),
capability_word (bit 8: extended names), default_name, max_slots (per flow, default 4),
tx_flows ([{"id", "slots": [tx ids], "address", "port", "name"}]) and rx_flows ([{"id",
"layout": "A" or "B", "slots": [[rx ids] per slot], "address", "port"}]).
"""
import socket
import struct
import threading

from .. import arcp

FMT_RECORD = struct.pack(">IBBH4H", 48000, 1, 1, 24, 0, 0, 0, 0)
SUBSCRIBED = 9
UNSUBSCRIBED = 0


class ArcpDevice:
    def __init__(self, sim, dev):
        self.sim, self.dev = sim, dev
        d = dev.extra.setdefault("dante", {})
        self.version = int(d.get("arcp_version", 0x2801))
        self.page = int(d.get("page", 16))
        self.tx = list(d.get("tx_channels", []))
        self.rx = [{"name": n, "default": n, "sub": None} for n in d.get("rx_channels", [])]
        for rx in self.rx:
            sub = d.get("rx_subscriptions", {}).get(rx["name"])
            if sub:
                rx["sub"] = tuple(sub.split("@", 1))
        self.label_count = int(d.get("label_count", max(len(self.tx), 1) * 2))
        self.labels = {}  # label id -> (tx id, name)
        for i, (name, tx_id) in enumerate(d.get("labels", {}).items(), start=1):
            self.labels[i] = (int(tx_id), name)
        self.device_flags = int(d.get("device_flags", 0))
        self.capability_word = int(d.get("capability_word", 0))
        self.default_name = d.get("default_name")
        self.max_slots = int(d.get("max_slots", 4))
        self.tx_flows = list(d.get("tx_flows", []))
        self.rx_flows = list(d.get("rx_flows", []))
        self.lock = threading.Lock()

    # Each handler returns the response bytes.
    def answer(self, data):
        head = arcp.parse_head(data)
        if head is None:
            return None
        h = getattr(self, "op_%04x" % head["opcode"], None)
        if h is None:
            return arcp.Builder(self.version, head["seq"], head["opcode"], 0x0031).bytes_bare()
        with self.lock:
            return h(head, data)

    def _builder(self, head, entry_size=0, count=0, status=arcp.OK):
        return arcp.Builder(self.version, head["seq"], head["opcode"], status, entry_size, count)

    def op_1000(self, head, data):  # capabilities
        b = self._builder(head)
        b.raw = struct.pack(">11HIHH", self.capability_word, len(self.tx), len(self.rx), 0,
                            self.max_slots, self.max_slots, 32, 32, self.label_count, 0, 1,
                            self.device_flags, 0, 0)
        return b.bytes()

    def op_1002(self, head, data):  # device names
        b = self._builder(head)
        b.raw = self.dev.name.encode("utf-8") + b"\x00"
        return b.bytes()

    def op_1003(self, head, data):  # device names, extended
        b = arcp.Builder(self.version, head["seq"], head["opcode"])
        b.raw = bytearray(10)  # offset 10: two words, then room up to offset 20
        name = self.dev.name.encode() + b"\x00"
        default = (self.default_name or self.dev.name).encode() + b"\x00"
        at = 20
        name_off, default_off = at, at + len(name)
        heap = name + default
        while (at + len(heap)) % 4:
            heap += b"\x00"
        names_rec = at + len(heap)
        heap += struct.pack(">HHHH", 0, name_off, 0, default_off) + b"\x00\x00"
        while (at + len(heap)) % 4:
            heap += b"\x00"
        version_rec = at + len(heap)
        heap += struct.pack(">IIHHI", 0, (4 << 24) | (1 << 16) | (2 << 8), self.version, 0, 0)
        b.raw[2:6] = struct.pack(">HH", names_rec, version_rec)
        b.raw += heap
        return b.bytes()

    def op_1100(self, head, data):  # properties
        ids = arcp.read_u16_list(data)
        b = self._builder(head, 4, len(ids))
        for pid in ids:
            if pid in (0x8204, 0x8205, 0x8301, 0x8302, 0x8306, 0x8304, 0x8060):
                b.entry(">HH", pid, b.record(struct.pack(">I", 1000000)))
            elif pid == 0x8021:
                b.entry(">HH", pid, b.record(b"default".ljust(16, b"\x00"), 0))
            else:
                b.entry(">HH", pid, 16)
        return b.bytes()

    def op_1102(self, head, data):  # property availability
        ids = [0x8204, 0x8205, 0x0210, 0x8301, 0x8302, 0x8306, 0x0310, 0x0311, 0x0303, 0x8021]
        b = self._builder(head, 4, len(ids))
        for pid in ids:
            b.entry(">HH", pid, 3)
        return b.bytes()

    def op_3300(self, head, data):  # receive-flow values
        b = self._builder(head)
        b.raw = struct.pack(">HHHH", 0, 0, 4, 8)
        return b.bytes()

    def _page(self, data, count):
        ids = arcp.read_ranges(data, count)
        start = ids[0] if ids else 1
        chosen = list(range(start, count + 1))[:self.page]
        more = start + len(chosen) <= count
        return chosen, (arcp.MORE if more else arcp.OK)

    def op_2000(self, head, data):  # transmit channels
        chosen, status = self._page(data, len(self.tx))
        b = self._builder(head, 8, len(chosen), status)
        fmt = b.record(FMT_RECORD)
        for cid in chosen:
            b.entry(">HHHH", cid, 0, fmt, b.string(self.tx[cid - 1]))
        return b.bytes()

    def op_3000(self, head, data):  # receive channels
        chosen, status = self._page(data, len(self.rx))
        b = self._builder(head, 20, len(chosen), status)
        fmt = b.record(FMT_RECORD)
        for cid in chosen:
            rx = self.rx[cid - 1]
            sub_chan = b.string(rx["sub"][0]) if rx["sub"] else 0
            sub_dev = b.string(rx["sub"][1]) if rx["sub"] else 0
            name = b.string(rx["name"])
            state = SUBSCRIBED if rx["sub"] else UNSUBSCRIBED
            b.entry(">HHHHHHBBHHH", cid, 0x0008, fmt, sub_chan, sub_dev, name, 1, 0, state, 0, 0)
        return b.bytes()

    def op_2010(self, head, data):  # transmit labels
        wanted = sorted(set(arcp.read_ranges(data, self.label_count)))
        found = [i for i in wanted if i in self.labels]
        b = self._builder(head, 6, len(found))
        for lid in found:
            tx_id, name = self.labels[lid]
            b.entry(">HHH", lid, tx_id, b.string(name))
        return b.bytes()

    def op_2011(self, head, data):  # set transmit label
        if len(data) < 18:
            return self._builder(head, status=0x0100).bytes_bare()
        lid, tx_id, off = struct.unpack_from(">HHH", data, 12)
        if tx_id == 0:
            self.labels.pop(lid, None)
            return self._builder(head, 4, 0).bytes()
        name = arcp.read_string(data, off)
        if name is None or not 1 <= tx_id <= len(self.tx):
            return self._builder(head, status=0x0100).bytes_bare()
        if lid == 0:
            free = [i for i in range(1, self.label_count + 1) if i not in self.labels]
            if not free:
                return self._builder(head, status=0x0110).bytes_bare()
            lid = free[0]
        self.labels[lid] = (tx_id, name)
        self.sim.log("arcp_label", device=self.dev.name, label=lid, tx=tx_id, name=name)
        b = self._builder(head, 4, 1)
        b.entry(">HH", 0, lid)
        return b.bytes()

    def op_2032(self, head, data):
        return self._builder(head, 6, 0).bytes()

    def _address(self, b, flow):
        ip = socket.inet_aton(flow.get("address", "0.0.0.0"))
        return b.record(struct.pack(">BBH", 0, 2, int(flow.get("port", 0))) + ip)

    def _flows(self, data, flows):
        ids = arcp.read_ranges(data, 32)
        start = ids[0] if ids else 1
        return [f for f in flows if int(f["id"]) >= start]

    def op_2200(self, head, data):  # transmit flows
        flows = self._flows(data, self.tx_flows)
        b = self._builder(head, 2, len(flows))
        offs = []
        for f in flows:
            addr = self._address(b, f)
            name = b.string(f.get("name", "flow%d" % f["id"]))
            ext = b.record(struct.pack(">BBHHHHH", 6, 0, 0, 0, 0, 0, name))
            slots = [int(c) for c in f.get("slots", [])]
            rec = struct.pack(">HHIHHHH", int(f["id"]), 0, 0, 0, 0, 1, len(slots))
            rec += struct.pack(">H", addr) + b"".join(struct.pack(">H", c) for c in slots)
            rec += struct.pack(">H", ext)
            offs.append(b.record(rec))
        for off in offs:
            b.entry(">H", off)
        return b.bytes()

    def op_3200(self, head, data):  # receive flows, in either layout
        flows = self._flows(data, self.rx_flows)
        b = self._builder(head, 2, len(flows))
        offs = []
        for f in flows:
            slots = f.get("slots", [])
            addr = self._address(b, f)
            if f.get("layout", "A") == "B":
                chunk = bytearray(len(self.rx) + (len(self.rx) & 1))
                for s, members in enumerate(slots, start=1):
                    for c in members:
                        chunk[int(c) - 1] = s
                first = b.record(struct.pack(">HHH", 1, len(chunk), 0) + bytes(chunk), 2)
                rec = struct.pack(">HHIHHH4xHH6xHHIHH4xHH", int(f["id"]), 0x4001, 0, 0, 0, 1,
                                  addr, 0, 1, 0, 0, len(slots), first, 0, 1)
            else:
                words = (len(self.rx) + 15) // 16
                maps = []
                for members in slots:
                    bits = [0] * words
                    for c in members:
                        bits[(int(c) - 1) // 16] |= 1 << ((int(c) - 1) % 16)
                    maps.append(b.record(b"".join(struct.pack(">H", w) for w in bits), 2))
                ext = b.record(struct.pack(">HHBBHIHH", 0, 1, 8, 0, 0, 0, 1, 0))
                rec = struct.pack(">HHIHHHHH", int(f["id"]), 0x0001, 0, 0, 0, 1, len(slots), words * 2)
                rec += struct.pack(">H", addr) + b"".join(struct.pack(">H", m) for m in maps)
                rec += struct.pack(">H", ext)
            offs.append(b.record(rec))
        for off in offs:
            b.entry(">H", off)
        return b.bytes()

    def op_3001(self, head, data):  # rename receive channel
        if len(data) < 16:
            return self._builder(head, status=0x0100).bytes_bare()
        cid, off = struct.unpack_from(">HH", data, 12)
        if not 1 <= cid <= len(self.rx):
            return self._builder(head, status=0x0100).bytes_bare()
        rx = self.rx[cid - 1]
        rx["name"] = rx["default"] if off == 0 else (arcp.read_string(data, off) or rx["name"])
        self.sim.log("arcp_rx_rename", device=self.dev.name, channel=cid, name=rx["name"])
        return self._builder(head, 4, 0).bytes()

    def op_3010(self, head, data):  # subscribe receive channel
        if len(data) < 32:
            return self._builder(head, status=0x0100).bytes_bare()
        cid, off_chan, off_dev = struct.unpack_from(">HHH", data, 12)
        chan, dev = arcp.read_string(data, off_chan), arcp.read_string(data, off_dev)
        if not 1 <= cid <= len(self.rx) or not chan or not dev:
            return self._builder(head, status=0x0100).bytes_bare()
        self.rx[cid - 1]["sub"] = (chan, dev)
        self.sim.log("arcp_subscribe", device=self.dev.name, channel=cid, tx=f"{chan}@{dev}")
        return self._builder(head, 20, 0).bytes()

    def op_3014(self, head, data):  # unsubscribe
        for cid in arcp.read_ranges(data, len(self.rx)):
            self.rx[cid - 1]["sub"] = None
            self.sim.log("arcp_unsubscribe", device=self.dev.name, channel=cid)
        return self._builder(head, 4, 0).bytes()


class ArcpService:
    def __init__(self, sim):
        self.sim = sim
        self.running = True
        self.threads = []
        self.socks = []
        for dev in sim.config.devices:
            if dev.kind != "dante":
                continue
            port = int(dev.extra.get("dante", {}).get("arc_port", 4440))
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            s.bind((dev.address or sim.bind_address, port))
            s.settimeout(0.2)
            t = threading.Thread(target=self._serve, args=(s, ArcpDevice(sim, dev)), daemon=True)
            t.start()
            self.socks.append(s)
            self.threads.append(t)

    def _fault(self, dev, opcode):
        f = dev.extra.get("dante", {}).get("arcp_fault")
        if isinstance(f, dict):
            ops = f.get("opcodes")
            return f.get("mode") if not ops or opcode in ops else None
        return f

    def _serve(self, sock, device):
        while self.running:
            try:
                data, peer = sock.recvfrom(2048)
            except socket.timeout:
                continue
            except OSError:
                return
            head = arcp.parse_head(data)
            self.sim.log("arcp_request", device=device.dev.name, peer=peer[0],
                         opcode=head["opcode"] if head else None, data=data.hex())
            if head is None:
                continue
            fault = self._fault(device.dev, head["opcode"])
            if fault == "silence":
                continue
            reply = device.answer(data)
            if reply is None:
                continue
            if fault == "short":
                reply = reply[:7]
            elif fault == "bad_length":
                reply = reply[:2] + struct.pack(">H", len(reply) + 200) + reply[4:]
            elif fault == "stale_seq":
                reply = reply[:4] + struct.pack(">H", (head["seq"] - 1) & 0xFFFF) + reply[6:]
            sock.sendto(reply, peer)

    def stop(self):
        self.running = False
        for t in self.threads:
            t.join(timeout=1)
        for s in self.socks:
            s.close()


def _op_arcp_fault(sim, req):
    """{"op": "arcp_fault", "device": name, "fault": mode or null}"""
    dev = sim.config.device(req.get("device", ""))
    if dev is None:
        return {"ok": False, "error": "no such device"}
    dev.extra.setdefault("dante", {})["arcp_fault"] = req.get("fault")
    return {"ok": True}


CONTROL_OPS = {"arcp_fault": _op_arcp_fault}


def start(sim):
    if not sim.enabled("arcp_device"):
        return None
    if not any(d.kind == "dante" for d in sim.config.devices):
        return None
    return ArcpService(sim)
