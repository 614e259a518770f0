"""The 128-channel Dante-to-line unit: seven get words (GSTAT with a 14-byte block after its
CR), the set words of its outputs and options, and a 128-slot channel table read six slots at
a time by GPPKT and written by SPPKT, each packet a protobuf message coded here by hand.

Config "tolm": "slots" (list of [device, display, channel id, enabled]), "xmd", "stm", "hpd",
"dt", "pad", "pl", "om", "ov", "post", "table_fault" ("nack" refuses GPPKT/SPPKT, "count"
answers GPPKT with m_count one too high), "packet_log" (a file the SPPKT tails are appended
to, one hex line each)."""

SLOTS = 128
GROUPS = 6


def _varint(v):
    v &= (1 << 64) - 1  # negative int32 goes out as ten bytes
    out = bytearray()
    while True:
        b = v & 0x7F
        v >>= 7
        if v:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def _field(number, value):
    if isinstance(value, bytes):
        return _varint(number << 3 | 2) + _varint(len(value)) + value
    return _varint(number << 3) + _varint(value)


def encode_packet(index, count, slots):
    """Fields 1 and 2, then device, display name, channel id and enabled of six groups."""
    out = _field(1, index) + _field(2, count)
    for n in range(1, GROUPS + 1):
        dev, disp, cid, en = slots[n - 1] if n <= len(slots) else ("", "", 0, 0)
        out += _field(4 * n - 1, dev.encode("utf-8")) + _field(4 * n, disp.encode("utf-8"))
        out += _field(4 * n + 1, cid) + _field(4 * n + 2, en)
    return out


def _read_varint(data, pos):
    shift = value = 0
    while True:
        if pos >= len(data) or shift > 63:
            raise ValueError("cut varint")
        b = data[pos]
        pos += 1
        value |= (b & 0x7F) << shift
        shift += 7
        if not b & 0x80:
            return value, pos


def decode_packet(data):
    """Field number -> value (bytes or int); raises ValueError on a cut or odd field."""
    fields, pos = {}, 0
    while pos < len(data):
        tag, pos = _read_varint(data, pos)
        number, wire = tag >> 3, tag & 7
        if wire == 0:
            fields[number], pos = _read_varint(data, pos)
        elif wire == 2:
            size, pos = _read_varint(data, pos)
            if pos + size > len(data):
                raise ValueError("cut string")
            fields[number] = data[pos:pos + size]
            pos += size
        else:
            raise ValueError("wire type")
    return fields


def _signed32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v & 0x80000000 else v


class Model:
    def __init__(self, device):
        self.device = device
        cfg = device.extra.get("tolm", {})
        self.cfg = cfg
        self.slots = [("", "", 0, 0)] * SLOTS
        for i, s in enumerate(cfg.get("slots", [])[:SLOTS]):
            self.slots[i] = (str(s[0]), str(s[1]), int(s[2]), int(s[3]))
        self.xmd = int(cfg.get("xmd", 0))
        self.stm = int(cfg.get("stm", 0))
        self.hpd = int(cfg.get("hpd", 0))
        self.dt = int(cfg.get("dt", 30))
        self.pad = int(cfg.get("pad", 0))
        self.pl = int(cfg.get("pl", 0))
        self.om = [int(v) for v in cfg.get("om", [0, 0, 0, 0])]
        self.ov = [int(v) for v in cfg.get("ov", [0, 0, 0, 0])]
        self.post = int(cfg.get("post", 0))
        self.lockp = 0
        self.ident = 0

    def status_block(self):
        return (bytes([0x54, 0x4C]) + bytes(m & 0xFF for m in self.om) + bytes(v & 0xFF for v in self.ov)
                + bytes([self.pad, self.ident, self.pl, 0]))

    def reply(self, data):
        if data.startswith(b"SPPKT "):
            return self._set_packet(data)
        text = data.split(b"\0", 1)[0].decode("latin-1").rstrip("\r\n")
        parts = text.split(" ")
        word, args = parts[0], parts[1:]
        if word == "GSTAT":
            return b"ACK GSTAT\r" + self.status_block()
        if word == "GPPKT":
            return self._get_packet(args)
        out = self._text(word, args)
        return (out + "\r\n").encode("latin-1") if out is not None else None

    def _get_packet(self, args):
        try:
            first, count = int(args[0]), int(args[1])
        except (IndexError, ValueError):
            return b"NACK GPPKT\r\n"
        fault = self.cfg.get("table_fault")
        if fault == "nack" or not (0 <= first < SLOTS and 1 <= count <= GROUPS):
            return f"NACK GPPKT {first} {count}\r\n".encode("latin-1")
        rows = [self.slots[r] for r in range(first, min(first + count, SLOTS))]
        told = count + 1 if fault == "count" else count
        return f"ACK GPPKT {first} ".encode("latin-1") + encode_packet(first, told, rows)

    def _set_packet(self, data):
        head = data[6:]
        blank = head.find(b" ")
        try:
            size = int(head[:blank])
            body = head[blank + 1:]
            if blank < 0 or len(body) != size:
                raise ValueError("size")
            f = decode_packet(body)
            index, count = _signed32(f.get(1, 0)), _signed32(f.get(2, 0))
        except ValueError:
            return b"NACK SPPKT 0 0\r\n"
        log = self.cfg.get("packet_log")
        if log:
            with open(log, "a") as fh:
                fh.write(body.hex() + "\n")
        if self.cfg.get("table_fault") == "nack" or not (0 <= index and 1 <= count <= GROUPS):
            return f"NACK SPPKT {index} {count}\r\n".encode("latin-1")
        for n in range(1, count + 1):
            row = index + n - 1
            if row < SLOTS:
                self.slots[row] = (f.get(4 * n - 1, b"").decode("utf-8", "replace"),
                                   f.get(4 * n, b"").decode("utf-8", "replace"),
                                   int(f.get(4 * n + 1, 0)), int(f.get(4 * n + 2, 0)))
        return f"ACK SPPKT {index} {count}\r\n".encode("latin-1")

    def _text(self, word, args):
        on = lambda v: "ON" if v else "OFF"  # noqa: E731

        def switch(i):
            v = int(args[i])
            if v not in (0, 1):
                raise ValueError
            return v

        def output(i):
            n = int(args[i])
            if not 1 <= n <= 4:
                raise ValueError
            return n

        try:
            if word == "QUERY":
                return f"ACK QUERY ID={on(self.ident)} POST={self.post}"
            if word == "GDT":
                return f"ACK GDT {self.dt}"
            if word == "GXMD":
                return f"ACK GXMD {on(self.xmd)}"
            if word == "GSTM":
                return f"ACK GSTM {on(self.stm)}"
            if word == "GHPD":
                return f"ACK GHPD {on(self.hpd)}"
            if word == "GPAD":
                n = int(args[0])
                return f"ACK GPAD {n} {on(self.pad)}"
            if word == "GET_PANEL_LOCK":
                return f"ACK GET_PANEL_LOCK {on(self.pl)}"
            if word == "ID":
                self.ident = switch(0)
            elif word == "SDT":
                v = int(args[0])
                if not 10 <= v <= 360:
                    raise ValueError
                self.dt = v
            elif word == "SXMD":
                self.xmd = switch(0)
            elif word == "SSTM":
                self.stm = switch(0)
            elif word == "SPL":
                self.pl = switch(0)
            elif word == "SHPD":
                self.hpd = switch(0)
            elif word == "SPAD":
                if int(args[0]) != 1:
                    raise ValueError
                self.pad = switch(1)
            elif word == "SOM":
                self.om[output(0) - 1] = switch(1)
            elif word == "SOV":
                v = int(args[1])
                if not -100 <= v <= 0:
                    raise ValueError
                self.ov[output(0) - 1] = v
            elif word == "LOCKP":
                self.lockp = switch(0)
                return f"ACK LOCKP {self.lockp}"
            elif word == "DEFAULTS":
                self.__init__(self.device)
                return "ACK DEFAULTS"
            elif word == "VERSION":
                return "ACK VERSION " + self.device.versions.get("mcu", "1.0")
            elif word == "GETLOCKP":
                return f"ACK GETLOCKP {self.lockp}"
            else:
                return f"NACK {word}"
        except (IndexError, ValueError):
            return f"NACK {word}"
        return "ACK " + " ".join([word] + args)
