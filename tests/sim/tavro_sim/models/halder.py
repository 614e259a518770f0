"""The wall controller's menu: menu-sync packets in (a two-letter tag and compact JSON), the
menu read back as fixed-layout records behind short ASCII headers.

Read-back records are little-endian; the 30-byte target record of GDI is big-endian."""
import hashlib
import ipaddress
import json
import struct
import threading
import time

ITEM_SIZE, LEVEL_SIZE, MACRO_ACTION_SIZE, ACTION_SIZE, TARGET_SIZE = 874, 887, 101, 85, 30
MAIN_MENU, DEF_VOL, SYNC, INIT_MACRO = 0xFFFF, 0xFFFE, 0xFFFD, 0xFFFB
TAGS = ("MT", "MI", "AI", "CI", "CQ", "CA", "LC", "DL")

# Item types of the item record by the "type" of an "MI" entry; the root's fixed entries by id.
ITEM_TYPES = {"menu": 0, "macro": 1, "action": 2, "ctrl": 3, "list": 4, "listEntry": 5, "sync": 6}
FIXED_TYPES = {MAIN_MENU: 0, INIT_MACRO: 1, DEF_VOL: 3, SYNC: 6}
NO_TYPE = 0xFF


def split_packet(data):
    """(tag, object) of a menu-sync packet, or None for anything else."""
    if len(data) < 3 or data[:2].decode("latin-1") not in TAGS or data[2:3] != b"{":
        return None
    return data[:2].decode("ascii"), json.loads(data[2:].decode("utf-8"))


def _text(s, size):
    return s.encode("utf-8")[:size].ljust(size, b"\0")


def _bytes(values, size):
    """A byte field and its count: the values cut to the field."""
    b = bytes(v & 0xFF for v in values)[:size]
    return b.ljust(size, b"\0"), len(b)


class Record:
    """A zero-filled record written field by field at the layout's offsets."""

    def __init__(self, size):
        self.b = bytearray(size)

    def put(self, at, data):
        self.b[at:at + len(data)] = data

    def u8(self, at, v):
        self.b[at] = int(v) & 0xFF

    def u32(self, at, v):
        self.put(at, struct.pack("<I", int(v) & 0xFFFFFFFF))

    def f32(self, at, v):
        self.put(at, struct.pack("<f", float(v)))

    def text(self, at, size, s):
        self.put(at, _text(s, size))

    def counted(self, at, size, count_at, values):
        data, n = _bytes(values, size)
        self.put(at, data)
        self.u8(count_at, n)

    def __bytes__(self):
        return bytes(self.b)


def action_record(action, name=None):
    """The 85-byte action record (with the step's name in front for a macro step: 101 bytes)."""
    r = Record(ACTION_SIZE)
    kind = action.get("type")
    if kind == "3rd_party":
        r.u8(0, 1)
        r.counted(3, 64, 67, action.get("bytes", []))
        r.text(68, 16, action.get("dev", ""))
        r.u8(84, action.get("bin", False))
    elif kind == "qsc":
        r.u8(0, 2)
        r.u8(1, {"event": 1, "srcSel": 2, "snapshot": 3}.get(action.get("qsc_type"), 0))
        r.u8(2, action.get("qsc_id", 0))
    return (_text(name, 16) if name is not None else b"") + bytes(r)


class Menu:
    """The menu of the last send, kept per entry id."""

    def __init__(self):
        self.ids = []
        self.items = {}          # id -> "MI" entry object
        self.actions = {}        # id -> action object
        self.steps = {}          # macro id -> {idx: (name, action object)}
        self.controls = {}       # (id, ctrlType) -> {tag: packet object}
        self.lists = {}          # id -> "LC" object
        self.targets = []        # "DL" entry objects
        self.packets = []        # every packet of the send, as it came
        self.footer = None

    def take(self, data):
        """One packet; returns its jsonId (None for the footer command)."""
        if data.startswith(b"SF "):
            self.footer = int(data[3:].strip() or b"0")
            self.packets.append(data)
            return None
        tag, obj = split_packet(data)
        if tag == "MT":
            self.__init__()
            self.ids = list(obj.get("ids", []))
        self.packets.append(data)
        entries = [e.get("entry", {}) for e in obj.get("entries", [])]
        if tag == "MI":
            for e in entries:
                self.items[e["id"]] = e
        elif tag == "AI":
            for e in entries:
                if e.get("type") == "m_action":
                    step = e["m_action"]
                    self.steps.setdefault(e["id"], {})[step["idx"]] = (step.get("name", ""), step["action"])
                else:
                    self.actions[e["id"]] = e.get("action", {})
        elif tag in ("CI", "CQ", "CA"):
            self.controls.setdefault((obj["id"], obj["ctrlType"]), {})[tag] = obj
        elif tag == "LC":
            self.lists[obj["id"]] = obj
        elif tag == "DL":
            self.targets = entries
        return obj.get("jsonId")

    # ---- read-back ------------------------------------------------------------------------

    def id_list(self):
        return "ACK GMIID %d %s" % (len(self.ids), " ".join("0x%04X" % i for i in self.ids))

    def item_type(self, item_id):
        if item_id in FIXED_TYPES:
            return FIXED_TYPES[item_id]
        return ITEM_TYPES.get(self.items.get(item_id, {}).get("type"), NO_TYPE)

    def item_record(self, item_id):
        item = self.items.get(item_id, {})
        kind = self.item_type(item_id)
        r = Record(ITEM_SIZE)
        r.put(0, struct.pack("<H", item_id))
        r.u8(2, kind)
        r.text(5, 16, item.get("txt", ""))
        p = 21
        if kind == 2:
            r.put(p, action_record(self.actions.get(item_id, {})))
        elif kind == 1:
            r.u32(p, item.get("initMacroDelay", 0) if item_id == INIT_MACRO else 0)
            r.u32(p + 4, item.get("interCmdDelay", 0))
            steps = self.steps.get(item_id, {})
            r.u8(p + 8, max(steps) + 1 if steps else 0)
        elif kind == 4:
            self._list_payload(r, p, item_id)
        elif kind == 6:
            self._sync_payload(r, p)
        return bytes(r)

    def _list_payload(self, r, p, item_id):
        lc = self.lists.get(item_id, {})
        q = self.controls.get((item_id, "list"), {}).get("CQ", {})
        a = self.controls.get((item_id, "list"), {}).get("CA", {})
        dev = lc.get("dev", q.get("dev", ""))
        r.text(p, 16, dev)
        r.u8(p + 16, lc.get("ack", False))
        r.u8(p + 17, lc.get("bin", False))
        r.counted(p + 18, 128, p + 274, lc.get("cmdMask", []))
        r.counted(p + 146, 128, p + 275, lc.get("ackMask", []))
        r.u8(p + 276, lc.get("altRespState", False))
        r.u32(p + 293, q.get("pollMsec", 0))
        r.counted(p + 297, 128, p + 553, q.get("cmdMask", []))
        r.counted(p + 425, 128, p + 554, q.get("respMask", []))
        r.u8(p + 556, q.get("altRespState", False))
        r.text(p + 557, 16, dev)
        r.counted(p + 575, 128, p + 703, a.get("msgMask", []))
        r.u8(p + 704, a.get("altRespState", False))
        for at, count_at, key in ((705, 769, "values"), (778, 842, "altValues")):
            values = lc.get(key, [])[:8]
            for i, codes in enumerate(values):
                r.put(p + at + 8 * i, _bytes(codes, 8)[0])
            r.u8(p + count_at, len(values))
        r.u8(p + 851, lc.get("query", False))
        r.u8(p + 852, lc.get("async", False))

    def _sync_payload(self, r, p):
        c = self.controls.get((SYNC, "sync"), {})
        i, q, a = c.get("CI", {}), c.get("CQ", {}), c.get("CA", {})
        r.text(p, 16, i.get("dev", q.get("dev", "")))
        r.u32(p + 16, q.get("pollMsec", 0))
        r.counted(p + 20, 128, p + 276, q.get("cmdMask", []))
        r.counted(p + 148, 128, p + 277, q.get("respMask", []))
        r.counted(p + 298, 128, p + 426, a.get("msgMask", []))
        r.counted(p + 428, 32, p + 492, i.get("active", []))
        r.counted(p + 460, 32, p + 493, i.get("inactive", []))
        r.u8(p + 494, i.get("query", False))
        r.u8(p + 495, i.get("async", False))
        r.u8(p + 496, i.get("bin", False))

    def level_record(self, item_id, half):
        c = self.controls.get((item_id, "vol" if half == "V" else "mute"), {})
        i, q, a = c.get("CI", {}), c.get("CQ", {}), c.get("CA", {})
        r = Record(LEVEL_SIZE)
        r.u8(0, 2 if i.get("type") == "explicit" else 1)
        r.text(1, 16, i.get("dev", ""))
        r.u8(17, i.get("paramDecPt", 0))
        r.u8(18, i.get("ack", False))
        r.u8(19, i.get("trim", False))
        r.u8(20, i.get("bin", False))
        r.f32(21, i.get("min", 0))
        r.f32(25, i.get("max", 0))
        r.f32(29, i.get("step", 0))
        r.text(33, 8, i.get("lvlPreStr", ""))
        r.text(41, 8, i.get("lvlPostStr", ""))
        r.text(49, 17, i.get("headerTxt", ""))
        r.counted(66, 128, 386, i.get("cmdMask", []))
        r.counted(194, 128, 387, i.get("ackMask", []))
        r.counted(322, 32, 388, i.get("active", []))
        r.counted(354, 32, 389, i.get("inactive", []))
        r.counted(390, 32, 454, i.get("altActive", []))
        r.counted(422, 32, 455, i.get("altInactive", []))
        r.u8(456, i.get("altRespState", False))
        r.u32(473, q.get("pollMsec", 0))
        r.counted(477, 128, 733, q.get("cmdMask", []))
        r.counted(605, 128, 734, q.get("respMask", []))
        r.u8(736, q.get("altRespState", False))
        r.text(737, 16, i.get("dev", ""))
        r.counted(755, 128, 883, a.get("msgMask", []))
        r.u8(884, a.get("altRespState", False))
        r.u8(885, i.get("query", False))
        r.u8(886, i.get("async", False))
        return bytes(r)

    def macro_action_record(self, item_id, idx):
        name, action = self.steps.get(item_id, {}).get(idx, ("", {}))
        return action_record(action, name)

    def target_record(self, index):
        t = self.targets[index]
        ip = int(ipaddress.IPv4Address(t.get("ctrl_ip") or "0.0.0.0"))
        async_ip = int(ipaddress.IPv4Address(t["async_ip"])) if t.get("async_ip") else 0
        return (_text(t.get("name", ""), 16)
                + struct.pack(">IHBIHB", ip, t.get("ctrl_port", 0), int(t.get("ctrl_proto") == "udp"),
                              async_ip, t.get("async_port", 0), int(t.get("type") == "bss")))

    def hash(self):
        return hashlib.md5(b"".join(self.packets)).hexdigest()


def _hex_id(token):
    return int(token[2:], 16) & 0xFFFF


SETTINGS = {  # set word -> item key of the QUERY reply
    "ID": "ID", "SLBB": "LBB", "SLBT": "LBT", "SDB": "DB", "SDT": "DT", "SLPM": "LPM",
    "SLP": "LP", "SDL": "DL", "SDR": "GDR", "SCM": "CM",
}
DEFAULT_STATE = {
    "CM": "NONE", "LBB": 5, "LBT": 60, "DB": 7, "DT": 60, "LPM": 0, "LP": "1234", "DL": 0,
    "IP": "192.0.2.70", "SNM": "255.255.255.0", "GW": "0.0.0.0", "MAC": "0x02000000AB01", "ID": 0,
}
QUIET_S = 0.3  # silence after the last menu packet that ends a transfer


class Model:
    """A wall controller: its settings (QUERY and the S... words), the menu-sync packets and
    the read-back of the last menu it took.

    Config ("halder" in the device entry): "state" overrides the QUERY items, "rotation" the
    GDR value, "menu_id" the id before any menu, "mode" the menu mode, "reject_tags" the packet
    tags answered with code 3, "results": "once" for a short ACK per packet and one result
    document after the transfer (default: a result document per packet), "apply": "at_results"
    (with "once") for a device that takes a sent menu in only when it answers the transfer: a
    read-back before then shows the menu it had."""

    def __init__(self, device):
        self.device = device
        cfg = device.extra.get("halder", {})
        self.menu = Menu()
        self.menu_id = cfg.get("menu_id", "NONE")
        self.state = dict(DEFAULT_STATE, **cfg.get("state", {}))
        self.state["CM"] = cfg.get("mode", self.state["CM"])
        self.rotation = int(cfg.get("rotation", 0))
        self.rejected = set(cfg.get("reject_tags", []))  # tags answered with result code 3
        self.once = cfg.get("results") == "once"
        self.deferred = self.once and cfg.get("apply") == "at_results"
        self.incoming = None     # the menu of a deferred transfer under way
        self.received = []
        self.pending = []        # (jsonId, code) of the transfer under way
        self.last_packet = 0.0
        self.lock = threading.Lock()

    def reply(self, data):
        self.received.append(bytes(data))
        if split_packet(data) is not None or data.startswith(b"SF "):
            if self.deferred:
                with self.lock:
                    if self.incoming is None:
                        self.incoming = Menu()
                    menu = self.incoming
            else:
                menu = self.menu
            json_id = menu.take(bytes(data))
            if json_id is None:
                return b"ACK SF\r"
            code = 3 if data[:2].decode() in self.rejected else 0
            if self.once:
                with self.lock:
                    self.pending.append((json_id, code))
                    self.last_packet = time.monotonic()
                return b"ACK " + data[:2] + b"\r"
            return json.dumps({"json_ids": [json_id], "result_ids": [code]},
                              separators=(",", ":")).encode() + b"\r"
        words = data.split(b"\0", 1)[0].decode("latin-1").rstrip("\r\n").split(" ")
        out = self.settings(words)
        if out is None:
            out = self.read_back(words)
        if out is None:
            return None
        return out if isinstance(out, bytes) else (out + "\r").encode("latin-1")

    def idle(self):
        """The result document of a finished transfer, once, or None."""
        with self.lock:
            if not self.pending or time.monotonic() - self.last_packet < QUIET_S:
                return None
            done, self.pending = self.pending, []
            if self.incoming is not None:
                self.menu, self.incoming = self.incoming, None
        return json.dumps({"json_ids": [i for i, _ in done], "result_ids": [c for _, c in done]},
                          separators=(",", ":")).encode() + b"\r"

    def settings(self, words):
        word, args = words[0], words[1:]
        if word == "QUERY":
            return "ACK QUERY " + " ".join(f"{k}={v}" for k, v in self.state.items())
        if word == "GDR":
            return f"ACK GDR {self.rotation}"
        if word == "DEFAULTS":
            self.state = dict(DEFAULT_STATE)
            self.menu, self.menu_id = Menu(), "NONE"
            self.incoming = None
            return "ACK DEFAULTS"
        if word == "SDN":
            if len(args) != 1 or not args[0]:
                return "NACK SDN"
            return f"ACK SDN {args[0]}"
        if word == "SSIPC":
            try:
                addrs = [ipaddress.IPv4Address(a) for a in args]
            except ValueError:
                return "NACK SSIPC"
            if len(addrs) != 3:
                return "NACK SSIPC"
            self.state["IP"], self.state["SNM"], self.state["GW"] = (str(a) for a in addrs)
            return "ACK SSIPC " + " ".join(args)
        if word in SETTINGS:
            if len(args) != 1:
                return f"NACK {word}"
            key = SETTINGS[word]
            if key == "GDR":
                self.rotation = int(args[0]) if args[0].isdigit() else 0
            elif key != "ID":
                self.state[key] = args[0]
            return f"ACK {word} {args[0]}"
        return None

    def read_back(self, words):
        m, word, args = self.menu, words[0], words[1:]
        try:
            if word == "GMIID":
                return m.id_list()
            if word == "GMI":
                return b"ACK GMI " + args[0].encode() + b" " + m.item_record(_hex_id(args[0]))
            if word == "GLI":
                return (f"ACK GLI {args[0]} {args[1]} ".encode()
                        + m.level_record(_hex_id(args[0]), args[1]))
            if word == "GMBA":
                return (f"ACK GMBA {args[0]} {int(args[1])} ".encode()
                        + m.macro_action_record(_hex_id(args[0]), int(args[1])))
            if word == "GND":
                return f"ACK GND {len(m.targets)}"
            if word == "GDI":
                return f"ACK GDI {int(args[0])} ".encode() + m.target_record(int(args[0]))
            if word == "GMID":
                return f"ACK GMID {self.menu_id}"
            if word == "SMID":
                self.menu_id = args[0]
                return f"ACK SMID {args[0]}"
            if word == "SCM":
                self.mode = args[0]
                return f"ACK SCM {args[0]}"
            if word == "GF":
                return f"ACK GF {m.footer or 0}"
        except (IndexError, ValueError, KeyError):
            return f"NACK {word} {args[0] if args else ''}".rstrip()
        return f"NACK {word}"
