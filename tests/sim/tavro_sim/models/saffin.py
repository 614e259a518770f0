"""The Saffin Bluetooth receiver's ASCII command set, as its firmware answers it.

"MUTE" without an argument answers the long form whose ninth word is User_Mute=n; the third
word is the amplifier's own mute. Settings (--set key=value of the serial device): bts
(Bluetooth state 0-2), version, name, signal (dBm), user_mute, amp_mute."""
from .bluetooth_serial import PairingList


class Saffin:
    command_encoding = "utf-8"
    reply_encoding = "utf-8"

    def __init__(self, **settings):
        self.settings = settings
        s = settings
        self.version = s.get("version", "1.10")
        self.name = s.get("name", "Saffin-Rx")
        self.bts = int(s.get("bts", 2))
        self.signal = int(s.get("signal", -60))
        self.btl = 0
        self.stereo = 1
        self.attenuated = 0
        self.user_mute = int(s.get("user_mute", 0))
        self.amp_mute = int(s.get("amp_mute", 1))
        self.pairing = PairingList()

    def answer(self, line):
        words = line.split(" ")
        cmd, args = words[0], words[1:]
        pairing = self.pairing.answer(cmd, args)
        if pairing is not None:
            return pairing
        try:
            if cmd == "VERSION" and not args:
                return f"ACK VERSION {self.version}"
            if cmd == "BTS" and not args:
                return f"ACK BTS {self.bts}"
            if cmd == "BTSIGNAL" and not args:
                return f"ACK BTSIGNAL {1 if self.bts == 2 else 0} {self.signal if self.bts == 2 else -128}"
            if cmd == "BTN":
                if not args:
                    return f"ACK BTN {self.name}"
                if len(args) == 1 and 0 < len(args[0]) <= 16:
                    self.name = args[0]
                    return f"ACK BTN {self.name}"
                return "NACK BTN"
            if cmd == "MUTE":
                if not args:
                    return (f"ACK MUTE {self.amp_mute} Line_Mute=0 BT_Mute=0 Amp_Mute={self.amp_mute} "
                            f"Sys_Mute=0 Pair_Mute=0 User_Mute={self.user_mute}")
                value = int(args[0])
                if len(args) != 1 or value not in (0, 1):
                    return "NACK MUTE"
                self.user_mute = value
                return f"ACK MUTE {value}"
            for word, attr in (("BTL", "btl"), ("STEREO", "stereo"), ("ATTENUATED", "attenuated")):
                if cmd == word and len(args) <= 1:
                    if args:
                        value = int(args[0])
                        if value not in (0, 1):
                            return f"NACK {word}"
                        setattr(self, attr, value)
                    return f"ACK {word} {getattr(self, attr)}"
            if cmd == "BTB" and not args:
                self.bts = 1
                return "ACK BTB"
            if cmd == "BCC" and not args:
                self.bts = 0
                return "ACK BCC"
        except ValueError:
            return f"NACK {cmd}"
        return f"NACK {cmd}"
