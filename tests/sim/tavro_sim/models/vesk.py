"""The Vesk USB audio interface's ASCII command set, as its firmware answers it."""


class Vesk:
    version = "1.2"

    def __init__(self):
        self.defaults()

    def defaults(self):
        self.id = 0
        self.cm = 0
        self.am = 0
        self.pv = [0.0, 0.0, 0.0]
        self.rv = -6.0
        self.pm = 0
        self.rm = 0
        self.name = "Vesk USB"
        self.usbc = 1
        self.usbcs = 0

    @staticmethod
    def _num(text):
        v = float(text)
        return int(v) if v == int(v) else v

    def query(self):
        pv = [self._num(str(v)) for v in self.pv]
        return (f"ACK QUERY ID={self.id} CM={self.cm} AM={self.am} PV0={pv[0]} PV1={pv[1]} "
                f"PV2={pv[2]} RV={self._num(str(self.rv))} PM={self.pm} RM={self.rm}")

    def answer(self, line):
        """One command line (without its CR) -> the reply line (without CR), or None."""
        if line.startswith("USBN "):
            rest = line[5:]
            if len(rest) >= 2 and rest[0] == '"' and rest[-1] == '"':
                self.name = rest[1:-1]
                return f'ACK USBN "{self.name}"'
            return "NACK USBN"
        words = line.split(" ")
        cmd, args = words[0], words[1:]
        try:
            if cmd == "VERSION" and not args:
                return f"ACK VERSION {self.version}"
            if cmd == "USBN" and not args:
                return f'ACK USBN "{self.name}"'
            if cmd == "QUERY" and not args:
                return self.query()
            if cmd == "USBC" and not args:
                return f"ACK USBC {self.usbc}"
            if cmd == "USBCS" and not args:
                return f"ACK USBCS {self.usbcs}"
            if cmd == "PV" and len(args) in (1, 2):
                ch = int(args[0])
                if not 0 <= ch <= 2:
                    return "NACK PV"
                if len(args) == 2:
                    self.pv[ch] = float(int(args[1]))
                return f"ACK PV {ch} {self._num(str(self.pv[ch]))}"
            if cmd == "RV" and not args:
                return f"ACK RV {self._num(str(self.rv))}"
            for name in ("PM", "RM", "ID", "AM", "CM"):
                if cmd == name and len(args) <= 1:
                    attr = name.lower()
                    if args:
                        value = int(args[0])
                        limit = {"am": 3, "cm": 1}.get(attr, 1)
                        if not 0 <= value <= limit:
                            return f"NACK {name}"
                        setattr(self, attr, value)
                    return f"ACK {name} {getattr(self, attr)}"
            if cmd == "DEFAULTS" and not args:
                self.defaults()
                return "ACK DEFAULTS"
            if cmd == "REBOOT" and not args:
                return "ACK REBOOT"
        except ValueError:
            return f"NACK {cmd}"
        return "NACK"
