"""The Lark Bluetooth audio bridge's ASCII command set, as its firmware answers it.

Names arrive in Latin-1 with each blank sent as a middle dot (0xB7) and are kept so; replies
go out in UTF-8. Settings (--set key=value of the serial device): bts (Bluetooth state 0-3),
version, name, rssi ("NONE" or dBm)."""
from .bluetooth_serial import PairingList

DOT = "\u00b7"


class Lark:
    command_encoding = "latin-1"
    reply_encoding = "utf-8"

    def __init__(self, **settings):
        self.settings = settings
        self.defaults()

    def defaults(self):
        s = self.settings
        self.version = s.get("version", "2.1")
        self.id = 0
        self.name = s.get("name", "Lark-Bridge")
        self.bts = int(s.get("bts", 3))
        self.btmode = 1
        self.btcmode = 1
        self.btl = 0
        self.stereo = 1
        self.pelko = [50, 40]
        self.aux = 60
        self.aux_detect = 1
        self.rssi = s.get("rssi", "-62")
        self.album = '"Quiet Hours"'
        self.artist = '"The Lowland Trio"'
        self.song = '"Harbour Lights at Dawn"'
        self.connected = '"Pocket Phone"'
        self.pairing = PairingList()

    def query(self):
        return (f"ACK QUERY ID={self.id} BTN={self.name} BTS={self.bts} BTMODE={self.btmode} "
                f"BTL={self.btl} BTCMODE={self.btcmode} PELKO_OV_BT={self.pelko[0]} "
                f"PELKO_OV_AUX={self.pelko[1]} AUX_OV={self.aux} BTSTEREO={self.stereo}")

    def answer(self, line):
        """One command line (without its CR) -> the reply line (without CR), or None."""
        words = line.split(" ")
        cmd, args = words[0], words[1:]
        pairing = self.pairing.answer(cmd, args)
        if pairing is not None:
            return pairing
        plain = {
            "VERSION": lambda: f"ACK VERSION {self.version}",
            "QUERY": self.query,
            "BTS": lambda: f"ACK BTS {self.bts}",
            "AUX_DETECT": lambda: f"ACK AUX_DETECT {self.aux_detect}",
            "RSSI": lambda: f"ACK RSSI {self.rssi if self.bts >= 2 else 'NONE'}",
            "BTCDN": lambda: f"ACK BTCDN {self.connected if self.bts >= 2 else chr(34) * 2}",
            "BTALBUM": lambda: f"ACK BTALBUM {self.album}",
            "BTARTIST": lambda: f"ACK BTARTIST {self.artist}",
            "BTSONG": lambda: f"ACK BTSONG {self.song}",
            "GET_BTSTEREO": lambda: f"ACK GET_BTSTEREO {self.stereo}",
        }
        try:
            if cmd in plain and not args:
                return plain[cmd]()
            if cmd == "BTN":
                if len(args) == 1 and args[0] and " " not in args[0]:
                    self.name = args[0]
                    return f"ACK BTN {self.name}"
                if not args:
                    return f"ACK BTN {self.name}"
                return "NACK BTN"
            for word, attr, hi in (("BTMODE", "btmode", 2), ("BTCMODE", "btcmode", 2), ("BTL", "btl", 1),
                                   ("SET_BTSTEREO", "stereo", 1), ("ID", "id", 1)):
                if cmd == word and len(args) == 1:
                    value = int(args[0])
                    if not 0 <= value <= hi:
                        return f"NACK {word}"
                    setattr(self, attr, value)
                    return f"ACK {word} {value}"
            if cmd == "SET_PELKO_OV" and len(args) == 2:
                values = [int(a) for a in args]
                if not all(0 <= v <= 100 for v in values):
                    return "NACK SET_PELKO_OV"
                self.pelko = values
                return f"ACK SET_PELKO_OV {values[0]} {values[1]}"
            if cmd == "SET_AUX_OV" and len(args) == 1:
                value = int(args[0])
                if not 0 <= value <= 100:
                    return "NACK SET_AUX_OV"
                self.aux = value
                return f"ACK SET_AUX_OV {value}"
            if cmd == "BTB" and not args:
                self.bts = 1
                return "ACK BTB"
            if cmd == "BCC" and not args:
                self.bts = 0
                return "ACK BCC"
            if cmd in ("BTPLAY", "BTPAUSE", "BTPREV", "BTNEXT", "BTVOLDN", "BTVOLUP") and not args:
                return f"ACK {cmd}"
            if cmd == "DEFAULTS" and not args:
                self.defaults()
                return "ACK DEFAULTS"
            if cmd == "REBOOT" and not args:
                return "ACK REBOOT"
        except ValueError:
            return f"NACK {cmd}"
        return f"NACK {cmd}"
