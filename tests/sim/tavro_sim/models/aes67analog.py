"""The AES67 analog I/O units' command side: ASCII commands ending in CR, answered
"ACK <word> ..." or "NACK <word>". The models differ in their keys only; each model module
names its keys in the order its "ACK QUERY" reply lists them and its four gain texts.

Keys: ID identify; IGn preamp gain of input n (one of the four gain texts); PPn phantom power;
IPn pad (or pro level); ISn source A, B or A+B; OVn volume of output n in whole dB;
OMn mute. Switches read "ON"/"OFF" in the query reply and are set with 1/0.

The device's "aes67analog" object in the device list may preset any key (switches as 0/1,
gains as their text) and "netcfg". Its AES67 side is the aes67_device service's.
"""
import copy

STUDIO_GAINS = ("-18.0", "-3.0", "25.0", "40.0")
SOURCES = ("A", "B", "A+B")
SWITCHES = ("ID", "PP", "IP", "OM")


def _int(text):
    try:
        return int(text)
    except (TypeError, ValueError):
        return None


class AnalogUnit:
    def __init__(self, device, keys, gains=STUDIO_GAINS):
        self.device = device
        self.keys = list(keys)
        self.gains = gains
        self.defaults = {}
        for k in self.keys:
            self.defaults[k] = (gains[0] if k.startswith("IG") else "A" if k.startswith("IS")
                                else 0)
        self.defaults["OM2"] = 1 if "OM2" in self.keys else 0
        self.state = copy.deepcopy(self.defaults)
        extra = copy.deepcopy(device.extra.get("aes67analog", {}))
        self.netcfg = extra.pop("netcfg", {"MODE": "DHCP", "IP": "192.0.2.50",
                                           "M": "255.255.255.0", "G": "192.0.2.1"})
        self.state.update({k: v for k, v in extra.items() if k in self.keys})
        self.presets = {}

    def _token(self, key):
        v = self.state[key]
        if key[:2] in SWITCHES:
            v = "ON" if v else "OFF"
        return f"{key}={v}"

    def query(self):
        return "ACK QUERY " + " ".join(self._token(k) for k in self.keys)

    def _set(self, word, a):
        """The answer to a setting command, or None when the unit does not take it."""
        if word == "ID" and len(a) == 1 and a[0] in ("0", "1"):
            self.state["ID"] = int(a[0])
            return f"ACK ID {a[0]}"
        if len(a) != 2 or word + a[0] not in self.keys:
            return None
        key, value = word + a[0], a[1]
        if word == "IG" and value in self.gains:
            self.state[key] = value
        elif word == "IS" and value in SOURCES:
            self.state[key] = value
        elif word == "OV" and _int(value) is not None and -100 <= _int(value) <= 0:
            self.state[key] = _int(value)
        elif word in SWITCHES and value in ("0", "1"):
            self.state[key] = int(value)
        else:
            return None
        return f"ACK {word} {a[0]} {value}"

    def answer(self, word, args):
        a = args.split(" ") if args else []
        if word == "QUERY":
            return self.query()
        if word == "GETDEVICENAME":
            return f"ACK GETDEVICENAME {self.device.name}"
        if word == "NETCFG":
            if len(a) >= 4 and a[0] in ("STATIC", "DHCP", "AUTO"):
                self.netcfg = {"MODE": a[0], "IP": a[1], "M": a[2], "G": a[3]}
                return "ACK NETCFG"
            n = self.netcfg
            return f"ACK NETCFG MODE={n['MODE']} IP={n['IP']} M={n['M']} G={n['G']}"
        if word == "SAVE" and len(a) == 1:
            self.presets[a[0]] = {k: self.state[k] for k in self.keys if k != "ID"}
            return f"ACK SAVE {a[0]}"
        if word == "LOAD" and len(a) == 1:
            if a[0] not in self.presets:
                return f"NACK LOAD {a[0]}"
            self.state.update(self.presets[a[0]])
            return f"ACK LOAD {a[0]}"
        if word == "DEFAULTS":
            self.state.update({k: v for k, v in self.defaults.items() if k != "ID"})
            return "ACK DEFAULTS"
        if word == "REBOOT":
            return "ACK REBOOT"
        done = self._set(word, a)
        return done if done is not None else f"NACK {word}"

    def reply(self, data):
        line = data.decode("latin-1").rstrip("\r\n")
        word, _, args = line.partition(" ")
        return (self.answer(word, args) + "\r\n").encode("latin-1")
