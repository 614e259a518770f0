"""The two-input interface: CR-terminated words answered "ACK <word> ...", QUERY as KEY=VALUE pairs,
the 3 x 2 mixer as MM, and three multicast outputs sent from the device's own address: control
responses ("<name> <word> <values>") while CMM is on, metering ("<name> RX1=.. TX1=..") after
each MC, and the lines of a Pelko unit on the serial gateway (answers to PELKO) while AMM is on.
Config "pirra": levels (four hex bytes), gateway_model (empty: no unit), front_panel (commands
the device applies by itself, one per MC, multicast as control responses), foreign_address (also
sends every metering datagram, all levels red, from that address), gateway_unit (settings of the
unit's own command set, for a gateway_model that has one: it then answers every relayed line
but MODEL in place of the echo)."""
import socket

from .saffin import Saffin

GATEWAY_UNITS = {"Saffin": Saffin}

DEFAULTS = {
    "ID": 0, "PP1": 0, "PP2": 0, "IG1": 0, "IG2": 0, "IM1": 0, "IM2": 0, "IM3": 0, "OM1": 0,
    "AMT": 0, "LPT": 0, "SD": 0, "CMM": 0, "CA": "239.70.1.0", "CP": "49495", "MA": "239.70.1.0",
    "MP": "49495", "AMM": 0, "AA": "239.70.1.0", "AP": "49495", "APBR": 9600, "APM": "PELOK",
    "LED": 1, "SR": 48000,
}
RANGES = {"IG": (-8, 34), "AMT": (0, 600), "LPT": (0, 60)}


class Model:
    def __init__(self, device):
        self.device = device
        cfg = device.extra.get("pirra", {})
        self.state = dict(DEFAULTS)
        self.state.update(cfg.get("state", {}))
        self.mix = [int(v) for v in cfg.get("mix", [0, -100, -100, 0, -100, -100])]
        self.levels = list(cfg.get("levels", ["01", "00", "fd", "ff"]))
        self.gateway_model = cfg.get("gateway_model", "Lark")
        self.front_panel = list(cfg.get("front_panel", []))
        self.foreign = cfg.get("foreign_address", "")
        unit = cfg.get("gateway_unit")
        kind = GATEWAY_UNITS.get(self.gateway_model)
        self.unit = kind(**unit) if unit is not None and kind else None

    # ---- multicast ----

    def _send(self, data, group, port, source=None):
        try:
            port = int(port)
        except ValueError:
            return
        source = source or self.device.address
        try:
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
                if source:
                    s.bind((source, 0))
                    s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(source))
                s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 1)
                s.sendto(data, (group, port))
        except OSError:
            pass

    def _control(self, text):
        if int(self.state["CMM"]):
            self._send(f"{self.device.name} {text}".encode("latin-1"), self.state["CA"], self.state["CP"])

    def _metering(self):
        names = ["RX1", "TX1", "TX2", "TX3"]
        body = " ".join(f"{n}={v}" for n, v in zip(names, self.levels))
        self._send(f"{self.device.name} {body}".encode("latin-1"), self.state["MA"], self.state["MP"])
        if self.foreign:
            red = " ".join(f"{n}=00" for n in names)
            self._send(f"{self.device.name} {red}".encode("latin-1"), self.state["MA"], self.state["MP"], self.foreign)

    def _gateway(self, message):
        """The Pelko unit's answer to one relayed line, multicast on the gateway group."""
        if not self.gateway_model or not int(self.state["AMM"]):
            return
        word = message.strip("\r").split(" ", 1)[0]
        if word == "MODEL":
            out = f"ACK MODEL {self.gateway_model}"
        elif self.unit and word:
            out = self.unit.answer(message.strip("\r"))
        elif word == "VERSION":
            out = "ACK VERSION 1.0"
        elif word:
            out = f"ACK {message.strip(chr(13))}"
        else:
            return
        self._send(f"{self.device.name} {out}\r".encode("latin-1"), self.state["AA"], self.state["AP"])

    # ---- commands ----

    def reply(self, data):
        text = data.split(b"\0", 1)[0].decode("latin-1")
        line = text.split("\r", 1)[0]
        out = self._text(line, text)
        return (out + "\r").encode("latin-1") if out is not None else None

    def _query(self):
        return "ACK QUERY " + " ".join(f"{k}={v}" for k, v in self.state.items())

    def _mixer(self):
        return "ACK MM 3 2 " + " ".join("%02x" % (v & 0xFF) for v in self.mix)

    def _apply(self, word, args):
        """Sets one word's state; the acknowledgement text, or None when refused."""
        def number(text, lo, hi):
            v = int(text)
            if not lo <= v <= hi:
                raise ValueError
            return v

        if word in ("PP", "IG", "IM"):
            count = 3 if word == "IM" else 2
            n = number(args[0], 0, count)
            lo, hi = RANGES.get(word, (0, 1))
            values = [number(a, lo, hi) for a in args[1:]]
            if not values:
                raise ValueError
            for c in range(1, count + 1) if n == 0 else [n]:
                self.state[f"{word}{c}"] = values[c - 1] if n == 0 and len(values) >= count else values[0]
        elif word in ("OM", "AMT", "LPT", "CMM", "AMM", "LED", "ID"):
            lo, hi = RANGES.get(word, (0, 1))
            self.state["OM1" if word == "OM" else word] = number(args[0], lo, hi)
        elif word in ("CA", "MA", "AA"):
            if len(args) != 2:
                raise ValueError
            socket.inet_aton(args[0])
            number(args[1], 0, 65535)
            self.state[word], self.state[word[0] + "P"] = args
        elif word == "MM":
            if len(args) != 8 or args[:2] != ["3", "2"]:
                raise ValueError
            vals = [int(a, 16) for a in args[2:]]
            if any(not 0 <= v <= 255 for v in vals):
                raise ValueError
            self.mix = [v - 256 if v > 127 else v for v in vals]
            return self._mixer()
        elif word == "APM":
            self.state["APM"] = args[0]
        else:
            return None
        return "ACK " + " ".join([word] + args)

    def _text(self, line, raw):
        parts = line.split(" ")
        word, args = parts[0], parts[1:]
        try:
            if word == "VERSION":
                return "ACK VERSION " + self.device.versions.get("mcu", "1.0")
            if word == "GETLOCKP":
                return "ACK GETLOCKP 0"
            if word == "QUERY":
                return self._query()
            if word == "DEFAULTS":
                self.__init__(self.device)
                self.front_panel = []
                return "ACK DEFAULTS"
            if word == "MM" and not args:
                return self._mixer()
            if word == "MC":
                change = self.front_panel.pop(0).split(" ") if self.front_panel else [""]
                if change[0]:  # an empty entry: nothing happens at this poll
                    if self._apply(change[0], change[1:]):
                        self._control(" ".join(change))
                self._metering()
                return "ACK MC " + " ".join(args)
            if word == "APD":
                return "ACK APD %d" % (1 if self.gateway_model else 0)
            if word == "PELKO":
                # "PELKO <length> <message>": the message runs to its own CR.
                rest = raw[len("PELKO "):]
                length, _, message = rest.partition(" ")
                if int(length) != len(message.encode("latin-1")) - 1:
                    raise ValueError
                self._gateway(message[:-1] if message.endswith("\r") else message)
                return "ACK PELKO " + length
            out = self._apply(word, args)
            if out is None:
                return f"NACK {word}"
            self._control(out[len("ACK "):])
            return out
        except (IndexError, ValueError, OSError):
            return f"NACK {word}"
