"""The simple Dante adapters, one table per model: QUERY with the model's KEY=VALUE tokens
(switches "ON"/"OFF", gains as their value texts), IG, PP, IP, IS, OV, OM and OG set words
(NACK for channels the model lacks or values outside its tables), GETAUDIOLEVEL with TXn/RXn
hex levels, LOCKP, ID, LOAD, SAVE and DEFAULTS, and the VERSION and GETLOCKP words discovery
asks. A device's "simpleio" object may preset any QUERY key ("IG1": "25.0", "OV2": -20, ...)
and set "levels" ({"TX1": 1, ...}). A model whose QUERY names its keys without channel
numbers names them with numbers when the device's "simpleio" object has "numbered_keys".
Fault mode "malformed" whose words name QUERY keys ("OV2") reports those keys' values as a
word that is no number ("loud"); the device's own values stay as they are."""

MIC_GAINS = ("-18.0", "-3.0", "25.0", "40.0")


def _on(v):
    return "ON" if v else "OFF"


class Table:
    """A model's keys in QUERY order; a key's word says what it holds."""

    def __init__(self, keys, gains=MIC_GAINS, out_gains=(), unnumbered=False):
        self.keys = keys
        self.gains = gains
        self.out_gains = out_gains
        self.unnumbered = unnumbered  # QUERY says "IG=..." for IG1


class Adapter:
    table = None

    def __init__(self, device):
        self.device = device
        cfg = dict(device.extra.get("simpleio", {}))
        self.numbered = bool(cfg.pop("numbered_keys", False)) or not self.table.unnumbered
        self.levels = {k: int(v) for k, v in cfg.pop("levels", {"TX1": 1, "TX2": 0, "RX1": 1, "RX2": 0}).items()}
        self.values = {}
        for key in self.table.keys:
            word = key[:2]
            default = {"IG": self.table.gains[0], "OV": -60, "IS": "A",
                       "OG": self.table.out_gains[0] if self.table.out_gains else 0}.get(word, 0)
            self.values[key] = cfg.get(key, default)
        self.lockp = 0
        self.preset = None
        self.saved = {}

    def reply(self, data):
        text = data.split(b"\0", 1)[0].decode("latin-1").rstrip("\r\n")
        parts = text.split(" ")
        out = self._text(parts[0], parts[1:])
        return (out + "\r\n").encode("latin-1") if out is not None else None

    def query(self):
        fault = self.device.fault
        garbled = fault.words if fault.mode == "malformed" else []
        tokens = []
        for key in self.table.keys:
            v = self.values[key]
            word = key[:2]
            if key in garbled:
                v = "loud"
            elif word in ("ID", "PP", "IP", "OM"):
                v = _on(int(v))
            tokens.append(f"{key if self.numbered else word}={v}")
        return "ACK QUERY " + " ".join(tokens)

    def _text(self, word, args):
        try:
            if word == "VERSION":
                return "ACK VERSION " + self.device.versions.get("mcu", "1.0")
            if word == "GETLOCKP":
                return f"ACK GETLOCKP {self.lockp}"
            if word == "QUERY":
                return self.query()
            if word == "GETAUDIOLEVEL":
                return "ACK GETAUDIOLEVEL " + " ".join("%s=%02X" % (k, v & 0xFF) for k, v in self.levels.items())
            if word in ("ID", "LOCKP"):
                v = self._switch(args[0])
                if word == "ID":
                    self.values["ID"] = v
                else:
                    self.lockp = v
            elif word in ("IG", "PP", "IP", "IS", "OV", "OM", "OG"):
                if len(args) != 2:
                    raise ValueError
                key = word + args[0]
                if key not in self.values:
                    raise ValueError
                self.values[key] = self._value(word, args[1])
            elif word == "LOAD":
                self.preset = int(args[0])
                self.values.update(self.saved.get(self.preset, {}))
            elif word == "SAVE":
                self.saved[int(args[0])] = dict(self.values)
            elif word == "DEFAULTS":
                self.__init__(self.device)
            else:
                return f"NACK {word}"
        except (IndexError, ValueError):
            return f"NACK {word}"
        return "ACK " + " ".join([word] + args)

    @staticmethod
    def _switch(text):
        v = int(text)
        if v not in (0, 1):
            raise ValueError
        return v

    def _value(self, word, text):
        if word == "IG":
            if text not in self.table.gains:
                raise ValueError
            return text
        if word == "OG":
            if text not in self.table.out_gains:
                raise ValueError
            return text
        if word == "IS":
            if text not in ("A", "B", "A+B"):
                raise ValueError
            return text
        if word == "OV":
            v = int(text)
            if not -60 <= v <= 0:
                raise ValueError
            return v
        return self._switch(text)
