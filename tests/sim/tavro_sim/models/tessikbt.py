"""The Bluetooth AES67 analog interface: ASCII commands ending in CR, answered "ACK <word> ..."
or "NACK <word>". Texts travel as Latin-1; a friendly name carries its blanks as the middle
dot (byte 0xB7). Its AES67 side (family 0) is the aes67_device service's.

The device's "tessikbt" object in the device list may preset the state below.
"""
import copy

DOT = "\u00b7"
SOURCES = ("A", "B", "A+B")
AVRCP = ("BTPLAY", "BTPAUSE", "BTSTOP", "BTPREV", "BTNEXT", "BTVOLDN", "BTVOLUP")
DEFAULTS = {
    "ID": 0, "IS3": "A", "IS4": "A", "OV1": 0, "OM1": 0, "OV2": 0, "OM2": 0, "BTL": 0, "BTS": 0,
    "BTN": "Bridge One", "BTCMODE": 0, "BTMODE": 0, "BTMUTE": 0, "signal": -70,
    "connected": "Phone of Kim", "album": "Blue Album", "artist": "The Band", "song": "Song One",
    "pairings": [{"mac": "00:11:22:33:44:55", "name": "Phone of Kim", "keep": 1},
                 {"mac": "66:77:88:99:AA:BB", "name": "Car Kit", "keep": 0}],
    "netcfg": {"MODE": "STATIC", "IP": "192.0.2.20", "M": "255.255.255.0", "G": "192.0.2.1"},
}
PRESET_KEYS = ("IS3", "IS4", "OV1", "OM1", "OV2", "OM2", "BTL", "BTCMODE", "BTMODE", "BTN")


def _int(text, default=0):
    try:
        return int(text)
    except (TypeError, ValueError):
        return default


class Model:
    def __init__(self, device):
        self.device = device
        self.state = copy.deepcopy(DEFAULTS)
        self.state.update(copy.deepcopy(device.extra.get("tessikbt", {})))
        self.device_name = device.name
        self.presets = {}

    def _query(self):
        s = self.state
        tokens = ["ID=" + ("ON" if s["ID"] else "OFF"), f"IS3={s['IS3']}", f"IS4={s['IS4']}",
                  f"OV1={s['OV1']}", "OM1=" + ("ON" if s["OM1"] else "OFF"), f"OV2={s['OV2']}",
                  "OM2=" + ("ON" if s["OM2"] else "OFF"), f"BTL={s['BTL']}", f"BTS={s['BTS']}",
                  "BTN=" + s["BTN"].replace(" ", DOT)]
        return "ACK QUERY " + " ".join(tokens)

    def _answer(self, word, args):
        s = self.state
        a = args.split(" ") if args else []
        if word == "QUERY":
            return self._query()
        if word == "GETDEVICENAME":
            return f"ACK GETDEVICENAME {self.device_name}"
        if word == "NETCFG":
            if len(a) >= 4 and a[0] in ("STATIC", "AUTO"):
                s["netcfg"] = {"MODE": a[0], "IP": a[1], "M": a[2], "G": a[3]}
                return "ACK NETCFG"
            n = s["netcfg"]
            return f"ACK NETCFG MODE={n['MODE']} IP={n['IP']} M={n['M']} G={n['G']}"
        if word in ("BTCMODE", "BTMODE"):
            if a:
                value = _int(a[0], -1)
                if not 0 <= value <= 2:
                    return f"NACK {word}"
                s[word] = value
            return f"ACK {word} {s[word]}"
        if word in ("OM", "OV") and len(a) == 2 and a[0] in ("1", "2"):
            s[word + a[0]] = _int(a[1]) if word == "OV" else (1 if a[1] == "1" else 0)
            return f"ACK {word} {a[0]} {a[1]}"
        if word == "IS" and len(a) == 2 and a[0] in ("3", "4") and a[1] in SOURCES:
            s["IS" + a[0]] = a[1]
            return f"ACK IS {a[0]} {a[1]}"
        if word in ("ID", "BTL", "BTMUTE") and len(a) == 1:
            s[word] = 1 if a[0] == "1" else 0
            return f"ACK {word} {s[word]}"
        if word == "BTN" and args:
            s["BTN"] = args.replace(DOT, " ")
            return "ACK BTN"
        if word in ("BTB", "BCC", "REBOOT") + AVRCP:
            if word == "BCC":
                s["BTS"] = 0
            return f"ACK {word}"
        if word == "CBC":
            s["pairings"] = []
            return "ACK CBC"
        if word == "BTS":
            return f"ACK BTS {s['BTS']}"
        if word == "BTSIGNAL":
            return f"ACK BTSIGNAL 0 {s['signal']}"
        if word == "BTCDN":
            return f'ACK BTCDN "{s["connected"]}"' if s["BTS"] >= 2 else "NACK BTCDN"
        if word in ("BTALBUM", "BTARTIST", "BTSONG"):
            key = {"BTALBUM": "album", "BTARTIST": "artist", "BTSONG": "song"}[word]
            return f'ACK {word} "{s[key]}"'
        if word == "BTPAIRLIST":
            return " ".join(["ACK BTPAIRLIST"] + [p["mac"] for p in s["pairings"]])
        if word == "BTPAIRINFO" and len(a) == 1:
            for p in s["pairings"]:
                if p["mac"] == a[0]:
                    return f"ACK BTPAIRINFO {p['mac']} {p['name']} KEEP={p['keep']}"
            return f"NACK BTPAIRINFO {a[0]}"
        if word == "BTKEEPPAIR" and len(a) == 2:
            for p in s["pairings"]:
                if p["mac"] == a[0]:
                    p["keep"] = 1 if a[1] == "1" else 0
                    return f"ACK BTKEEPPAIR {a[0]} {p['keep']}"
            return f"NACK BTKEEPPAIR {a[0]}"
        if word == "SAVE" and len(a) == 1:
            self.presets[a[0]] = {k: copy.deepcopy(s[k]) for k in PRESET_KEYS}
            return f"ACK SAVE {a[0]}"
        if word == "LOAD" and len(a) == 1:
            if a[0] not in self.presets:
                return f"NACK LOAD {a[0]}"
            s.update(copy.deepcopy(self.presets[a[0]]))
            return f"ACK LOAD {a[0]}"
        if word == "DEFAULTS":
            for k in PRESET_KEYS:
                s[k] = copy.deepcopy(DEFAULTS[k])
            return "ACK DEFAULTS"
        return f"NACK {word}"

    def reply(self, data):
        line = data.decode("latin-1").rstrip("\r\n")
        word, _, args = line.partition(" ")
        return (self._answer(word, args) + "\r\n").encode("latin-1")
