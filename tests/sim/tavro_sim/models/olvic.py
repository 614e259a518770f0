"""The HDMI audio embedder: QUERY with its KEY=VALUE tokens, EDID and HDMIAUDOUT read and set,
"MIX <bus>" read and set for four five-input buses, the output, input and HDMI set words
stored and acknowledged with their arguments, GETAUDIOLEVEL with TXn/RXn hex levels, LOCKP,
ID, LOAD and DEFAULTS (and the VERSION and GETLOCKP words discovery asks)."""

BUSES = ("HDMI", "ANALOG", "DANTE1", "DANTE2")
EDIDS = (0, 3, 6, 9, 15)


def _on(v):
    return "ON" if v else "OFF"


class Model:
    def __init__(self, device):
        self.device = device
        cfg = device.extra.get("olvic", {})
        self.ident = 0
        self.hdcp = int(cfg.get("hdcp", 1))
        self.hpd = int(cfg.get("hpd", 0))
        self.source = str(cfg.get("hdmiaudout", "ANA"))
        self.hdmi_in = int(cfg.get("hdmi_in", 1))
        self.hdmi_out = int(cfg.get("hdmi_out", 0))
        self.pro = [int(v) for v in cfg.get("pro", [1, 0])]  # PADn=ON for Pro
        self.aov = [int(v) for v in cfg.get("aov", [0, 0])]
        self.aom = [int(v) for v in cfg.get("aom", [0, 0])]
        self.hov = [int(v) for v in cfg.get("hov", [0, 0])]
        self.hom = [int(v) for v in cfg.get("hom", [0, 0])]
        self.dov = [int(v) for v in cfg.get("dov", [0, 0, 0, 0])]
        self.dom = [int(v) for v in cfg.get("dom", [0, 0, 0, 0])]
        self.dmom = [int(v) for v in cfg.get("dmom", [0, 0])]
        self.advr = int(cfg.get("advr", 1))
        self.dly = int(cfg.get("dly", 0))
        self.dbyps = int(cfg.get("dbyps", 0))
        self.edid = int(cfg.get("edid", 0))
        self.lockp = 0
        mix = cfg.get("mix", {})
        self.mix = {b: [int(g) for g in mix.get(b, [0, -100, -100, -100, -100])] for b in BUSES}
        self.levels = {k: int(v) for k, v in cfg.get("levels", {"TX1": 1, "TX2": 0, "TX3": 2, "TX4": 1,
                                                                "RX1": 0, "RX2": 1}).items()}
        self.loaded = None

    def reply(self, data):
        text = data.split(b"\0", 1)[0].decode("latin-1").rstrip("\r\n")
        parts = text.split(" ")
        out = self._text(parts[0], parts[1:])
        return (out + "\r\n").encode("latin-1") if out is not None else None

    def query(self):
        tokens = [f"ID={_on(self.ident)}", f"HDCP={_on(self.hdcp)}", f"HPD={_on(self.hpd)}",
                  f"HDMIAUDOUT={self.source}", f"HDMI_IN={_on(self.hdmi_in)}", f"HDMI_OUT={_on(self.hdmi_out)}"]
        tokens += [f"PAD{i + 1}={_on(v)}" for i, v in enumerate(self.pro)]
        for word, values, conv in (("AOV", self.aov, str), ("AOM", self.aom, _on), ("HOV", self.hov, str),
                                   ("HOM", self.hom, _on), ("DOV", self.dov, str), ("DOM", self.dom, _on),
                                   ("DMOM", self.dmom, _on)):
            tokens += [f"{word}{i + 1}={conv(v)}" for i, v in enumerate(values)]
        tokens += [f"ADVR={_on(self.advr)}", f"DLY={self.dly}", f"DBYPS={_on(self.dbyps)}"]
        return "ACK QUERY " + " ".join(tokens)

    def _text(self, word, args):
        def switch(text):
            v = int(text)
            if v not in (0, 1):
                raise ValueError
            return v

        def index(text, count):
            n = int(text)
            if not 1 <= n <= count:
                raise ValueError
            return n - 1

        def level(text, low=-100, high=20):
            v = int(text)
            if not low <= v <= high:
                raise ValueError
            return v

        try:
            if word == "VERSION":
                return "ACK VERSION " + self.device.versions.get("mcu", "1.2")
            if word == "GETLOCKP":
                return f"ACK GETLOCKP {self.lockp}"
            if word == "QUERY":
                return self.query()
            if word == "GETAUDIOLEVEL":
                return "ACK GETAUDIOLEVEL " + " ".join("%s=%02X" % (k, v & 0xFF) for k, v in self.levels.items())
            if word == "EDID" and not args:
                return f"ACK EDID {self.edid}"
            if word == "HDMIAUDOUT" and not args:
                return f"ACK HDMIAUDOUT {self.source}"
            if word == "MIX":
                bus = args[0]
                if bus not in BUSES:
                    raise ValueError
                if len(args) == 1:
                    return "ACK MIX %s %s" % (bus, " ".join(str(g) for g in self.mix[bus]))
                gains = [level(g, -100, 0) for g in args[1:]]
                if len(gains) != 5:
                    raise ValueError
                self.mix[bus] = gains
            elif word == "EDID":
                v = int(args[0])
                if v not in EDIDS:
                    raise ValueError
                self.edid = v
            elif word == "HDMIAUDOUT":
                if args[0] not in ("ANA", "ORG"):
                    raise ValueError
                self.source = args[0]
            elif word in ("ID", "LOCKP", "HDCP", "HPD", "ADVR", "DBYPS"):
                attr = {"ID": "ident", "LOCKP": "lockp", "HDCP": "hdcp", "HPD": "hpd", "ADVR": "advr",
                        "DBYPS": "dbyps"}[word]
                setattr(self, attr, switch(args[0]))
            elif word == "DLY":
                self.dly = level(args[0], 0, 400)
            elif word == "PAD":
                self.pro[index(args[0], 2)] = switch(args[1])
            elif word in ("AOM", "HOM", "DMOM"):
                values = {"AOM": self.aom, "HOM": self.hom, "DMOM": self.dmom}[word]
                values[index(args[0], 2)] = switch(args[1])
            elif word in ("AOV", "HOV"):
                values = {"AOV": self.aov, "HOV": self.hov}[word]
                values[index(args[0], 2)] = level(args[1])
            elif word in ("DOM1", "DOM2", "DOV1", "DOV2"):
                out = (int(word[3]) - 1) * 2 + index(args[0], 2)
                if word.startswith("DOM"):
                    self.dom[out] = switch(args[1])
                else:
                    self.dov[out] = level(args[1])
            elif word == "LOAD":
                self.loaded = int(args[0])
            elif word == "DEFAULTS":
                self.__init__(self.device)
            else:
                return f"NACK {word}"
        except (IndexError, ValueError):
            return f"NACK {word}"
        return "ACK " + " ".join([word] + args)
