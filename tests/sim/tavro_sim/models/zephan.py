"""The 16-output headphone amplifier (and the VERSION and GETLOCKP words discovery asks): S... set words acknowledged with their values, G... get
forms (channel 0 for all outputs at once), QUERY with two board temperatures and GSTAT with a
38-byte raw status block."""

OUTPUTS = 16
LOW, HIGH = -103, 24


def _s8(v):
    return v & 0xFF


class Model:
    def __init__(self, device):
        self.device = device
        cfg = device.extra.get("zephan", {})
        self.temps = [float(t) for t in cfg.get("temps", [41.5, 39.0])]
        self.meters = [int(b) & 0xFF for b in cfg.get("meters", [1 + 2 * i for i in range(OUTPUTS)])]
        self.reserved = int(cfg.get("reserved", 0)) & 0xFF
        self.ov = [int(v) for v in cfg.get("ov", [0] * OUTPUTS)]
        self.om = [int(v) for v in cfg.get("om", [0] * OUTPUTS)]
        self.omv = int(cfg.get("omv", 0))
        self.omm = int(cfg.get("omm", 0))
        self.hplimit = int(cfg.get("hplimit", 0))
        self.fan = int(cfg.get("fan", 0))
        self.ident = 0

    def status_block(self):
        block = bytes(_s8(v) for v in self.ov) + bytes(1 if m else 0 for m in self.om)
        block += bytes([_s8(self.omv), self.omm, _s8(self.hplimit), self.fan, self.ident, self.reserved])
        assert len(block) == 38
        return block

    def reply(self, data):
        text = data.split(b"\0", 1)[0].decode("latin-1").rstrip("\r\n")
        parts = text.split(" ")
        word, args = parts[0], parts[1:]
        if word == "GSTAT":
            return b"ACK GSTAT " + self.status_block() + b"\r\n"
        out = self._text(word, args)
        return (out + "\r\n").encode("latin-1") if out is not None else None

    def _text(self, word, args):
        def level(text):
            v = int(text)
            if not LOW <= v <= HIGH:
                raise ValueError
            return v

        def switch(text):
            v = int(text)
            if v not in (0, 1):
                raise ValueError
            return v

        def channel(text, allow_all):
            n = int(text)
            if not (0 if allow_all else 1) <= n <= OUTPUTS:
                raise ValueError
            return n

        try:
            if word == "VERSION":
                return "ACK VERSION " + self.device.versions.get("mcu", "1.2")
            if word == "GETLOCKP":
                return "ACK GETLOCKP 0"
            if word == "QUERY":
                return "ACK QUERY TEMP %s %s" % tuple(f"{t:g}" for t in self.temps[:2])
            if word == "ID":
                self.ident = switch(args[0])
                return f"ACK ID {self.ident}"
            if word == "DEFAULTS":
                self.__init__(self.device)
                return "ACK DEFAULTS"
            if word == "SHPLIMIT":
                self.hplimit = level(args[0])
            elif word == "SOMV":
                self.omv = level(args[0])
            elif word == "SOMM":
                self.omm = switch(args[0])
            elif word == "SFAN":
                self.fan = switch(args[0])
            elif word == "SOM":
                self.om[channel(args[0], False) - 1] = switch(args[1])
            elif word == "SOV":
                self.ov[channel(args[0], False) - 1] = level(args[1])
            elif word == "GHPLIMIT":
                return f"ACK GHPLIMIT {self.hplimit}"
            elif word == "GOMV":
                return f"ACK GOMV {self.omv}"
            elif word == "GOMM":
                return f"ACK GOMM {self.omm}"
            elif word == "GFAN":
                return f"ACK GFAN {self.fan}"
            elif word == "GOM":
                n = channel(args[0], True)
                if n == 0:
                    mask = sum(1 << i for i, m in enumerate(self.om) if m)
                    return "ACK GOM 0 %04X" % mask
                return f"ACK GOM {n} {self.om[n - 1]}"
            elif word == "GOV":
                n = channel(args[0], True)
                if n == 0:
                    return "ACK GOV 0 " + " ".join(str(v) for v in self.ov)
                return f"ACK GOV {n} {self.ov[n - 1]}"
            elif word == "GSM":
                return "ACK GSM " + " ".join("%02X" % b for b in self.meters)
            else:
                return f"NACK {word}"
        except (IndexError, ValueError):
            return f"NACK {word}"
        return "ACK " + " ".join([word] + args)
