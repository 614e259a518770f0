"""What the two serial Bluetooth units share: the paired sources and the pairing commands."""

DEFAULT_PAIRS = [
    ("a4:c1:38:10:20:01", "Pocket Phone", 1),
    ("a4:c1:38:10:20:02", "Tablet Nine", 0),
]


class PairingList:
    def __init__(self):
        self.pairs = [list(p) for p in DEFAULT_PAIRS]

    def answer(self, cmd, args):
        """The reply to a pairing command, or None when the word is not one of them."""
        if cmd == "BTPAIRLIST" and not args:
            return " ".join(["ACK BTPAIRLIST"] + [p[0] for p in self.pairs])
        if cmd == "BTPAIRINFO" and len(args) == 1:
            for mac, name, keep in self.pairs:
                if mac == args[0]:
                    return f"ACK BTPAIRINFO {mac} {name} KEEP={keep}"
            return "NACK BTPAIRINFO"
        if cmd == "BTKEEPPAIR" and len(args) == 2 and args[1] in ("0", "1"):
            for p in self.pairs:
                if p[0] == args[0]:
                    p[2] = int(args[1])
                    return f"ACK BTKEEPPAIR {args[0]} {args[1]}"
            return "NACK BTKEEPPAIR"
        if cmd == "CBC" and not args:
            self.pairs = []
            return "ACK CBC"
        if cmd in ("BTPAIRLIST", "BTPAIRINFO", "BTKEEPPAIR", "CBC"):
            return f"NACK {cmd}"
        return None
