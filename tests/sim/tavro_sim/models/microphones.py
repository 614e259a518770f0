"""The ceiling microphones' command set, shared by harlo.py, harlo_mk_ii.py and jesko.py.

Replies are "ACK <command line>" for sets and these for reads:
  QUERY          ACK QUERY ID=ON|OFF PP1=.. PP4=..
  GASIP          ACK GASIP <ip>:<port>
  GARMC          ACK GARMC <0|1>
  GAS            ACK GAS <switch id>
  GRGB 0|n       ACK GRGB 0 CH1 r g b CH2 r g b ... / ACK GRGB n CHn r g b
  GTS 0|1        ACK GTS 0 CH1G=.. CH1R=.. CH1B=.. ... CH1SC1=.. (Mk II: three switch states,
                 Jesko: one, key CHnSC)
  GCH32 0        ACK GCH32 0 CH1G=.. CH1R=.. CH1SC=.. (Harlo LED states)
  GCH32B 0       ACK GCH32B 0 CH1G=.. CH1R=.. (Harlo brightness)
  SASIP ip:port  stored only when the port is decimal and ip has four parts
"""


class Microphone:
    def __init__(self, device, kind):
        self.device = device
        self.kind = kind  # "mk2", "harlo", "jesko"
        cfg = device.extra.get(kind, {})
        self.channels = 1 if kind == "jesko" else 4
        self.ident = 0
        self.lockp = 0
        self.phantom = [int(v) for v in cfg.get("phantom", [0, 1, 0, 0])]
        self.armc = int(cfg.get("armc", 0))
        self.switch_id = str(cfg.get("switch_id", "3"))
        self.asip = str(cfg.get("asip", "192.0.2.1:50505"))
        self.leds = {c: [int(v) for v in cfg.get("led_" + c, [0] * 4)] for c in "RGB"}
        default = [10, 50, 100, 30] if kind == "harlo" else [255, 128, 64, 10]
        self.levels = {c: [int(v) for v in cfg.get("level_" + c, default)] for c in "RGB"}
        self.switches = [int(v) for v in cfg.get("switches", [0] * 12)]
        self.loaded = None

    def reply(self, data):
        line = data.split(b"\0", 1)[0].decode("latin-1").rstrip("\r\n")
        parts = line.split(" ")
        try:
            out = self._text(parts[0], parts[1:], line)
        except (IndexError, ValueError):
            out = "NACK " + parts[0]
        return (out + "\r\n").encode("latin-1") if out is not None else None

    def _channel(self, text):
        n = int(text)
        if not 1 <= n <= self.channels:
            raise ValueError
        return n - 1

    def _switch(self, text):
        v = int(text)
        if v not in (0, 1):
            raise ValueError
        return v

    def _text(self, word, args, line):
        k = self.kind
        if word == "VERSION":
            return "ACK VERSION " + self.device.versions.get("mcu", "1.0")
        if word == "GETLOCKP":
            return f"ACK GETLOCKP {self.lockp}"
        if word == "QUERY":
            tokens = ["ID=" + ("ON" if self.ident else "OFF")]
            if k != "jesko":
                tokens += [f"PP{i + 1}={'ON' if v else 'OFF'}" for i, v in enumerate(self.phantom)]
            return "ACK QUERY " + " ".join(tokens)
        if word == "GASIP":
            return "ACK GASIP " + self.asip
        if word == "GARMC" and k != "jesko":
            return f"ACK GARMC {self.armc}"
        if word == "GAS" and k != "jesko":
            return "ACK GAS " + self.switch_id
        if word == "GRGB" and k != "harlo":
            which = int(args[0])
            if which == 0 and k == "mk2":
                body = " ".join(f"CH{n + 1} {self.levels['R'][n]} {self.levels['G'][n]} {self.levels['B'][n]}"
                                for n in range(4))
                return "ACK GRGB 0 " + body
            n = self._channel(args[0])
            return f"ACK GRGB {n + 1} CH{n + 1} {self.levels['R'][n]} {self.levels['G'][n]} {self.levels['B'][n]}"
        if word == "GTS" and k != "harlo":
            tokens = []
            for n in range(self.channels):
                tokens += [f"CH{n + 1}{c}={self.leds[c][n]}" for c in "GRB"]
            if k == "mk2":
                tokens += [f"CH{n + 1}SC{s + 1}={self.switches[n * 3 + s]}" for n in range(4) for s in range(3)]
            else:
                tokens.append(f"CH1SC={self.switches[0]}")
            return f"ACK GTS {args[0]} " + " ".join(tokens)
        if word == "GCH32" and k == "harlo":
            tokens = []
            for n in range(4):
                tokens += [f"CH{n + 1}G={self.leds['G'][n]}", f"CH{n + 1}R={self.leds['R'][n]}"]
            tokens += [f"CH{n + 1}SC={self.switches[n]}" for n in range(4)]
            return "ACK GCH32 0 " + " ".join(tokens)
        if word == "GCH32B" and k == "harlo":
            tokens = [f"CH{n + 1}{c}={self.levels[c][n]}" for c in "GR" for n in range(4)]
            return "ACK GCH32B 0 " + " ".join(tokens)
        if word == "PP" and k != "jesko":
            n = int(args[0])
            if not 1 <= n <= 4:
                raise ValueError
            self.phantom[n - 1] = self._switch(args[1])
        elif word == "SARMC" and k != "jesko":
            self.armc = self._switch(args[0])
        elif word == ("SCH32" if k == "harlo" else "STS"):
            n = self._channel(args[0])
            colour, value = args[1].split("=")
            if colour not in ("RG" if k == "harlo" else "RGB"):
                raise ValueError
            self.leds[colour][n] = self._switch(value)
        elif word == "SRGB" and k != "harlo":
            n = self._channel(args[0])
            values = [int(v) for v in args[1:4]]
            if len(values) != 3 or any(not 0 <= v <= 255 for v in values):
                raise ValueError
            for c, v in zip("RGB", values):
                self.levels[c][n] = v
        elif word == "SCH32B" and k == "harlo":
            n = self._channel(args[0])
            colour, value = args[1].split("=")
            v = int(value)
            if colour not in "GR" or not 10 <= v <= 100:
                raise ValueError
            self.levels[colour][n] = v
        elif word == "SASIP":
            ip, port = args[0].split(":")
            if len(ip.split(".")) != 4 or not port.isdigit():
                raise ValueError
            self.asip = args[0]
        elif word in ("ID", "LOCKP"):
            setattr(self, "ident" if word == "ID" else "lockp", self._switch(args[0]))
            if word == "LOCKP":
                return f"ACK LOCKP {self.lockp}"
        elif word in ("LOAD", "SAVE"):
            n = int(args[0])
            if word == "LOAD":
                self.loaded = n
        elif word == "DEFAULTS":
            self.__init__(self.device, self.kind)
        else:
            return "NACK " + word
        return "ACK " + line
