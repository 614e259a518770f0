"""The four-input mic/line interface: text commands ending in CR and the binary event frames."""
import copy
import time

GAINS = ["-12.0", "0.0", "3.0", "15.0", "18.0", "30.0", "33.0", "45.0"]
FRAME_LEN = 227


def _frame(index):
    f = bytearray(FRAME_LEN)
    f[0], f[1], f[224] = 0xC2, index, 1
    return bytes(f)


class Model:
    def __init__(self, device):
        self.device = device
        cfg = device.extra.get("marvo", {})
        self.state = {
            "ID": 0, "IG": ["0.0"] * 4, "PP": [0] * 4, "LOCKP": 0,
            "RLI": cfg.get("logic_in", 0), "RLO": 0, "RAC": cfg.get("analog", [0, 0, 0, 0]),
            "LINKS": [0xFF] * 4, "FRAMES": [_frame(i) for i in range(4)],
            "MCU_STATIC_IP": 0, "MCU_IP": device.address or "192.0.2.2",
            "MCU_NM": "255.255.255.0", "MCU_GW": "0.0.0.0", "EVENT_MSG_METHOD": 0,
            "CTRLPORT": cfg.get("ctrl_port", 0),
        }
        self.mcu_version = device.versions.get("mcu", "3.8")
        self.mac = device.mac.replace(":", "").upper()
        self.presets = {}
        self.reboot_s = float(cfg.get("reboot_ms", 2000)) / 1000.0
        # "answered" (default): "ACK WGBL" goes out before the reboot; "unanswered": the
        # device reboots at once and the commit gets no reply.
        self.commit = cfg.get("commit", "answered")
        self.silent_until = 0.0
        # The "restart" or "chatter" fault the device restarted under: once the fault is
        # changed it is back.
        self.restarted_by = None
        self.reports = 0
        self.next_report = 0.0

    def _query(self):
        s = self.state
        tokens = ["ID=" + ("ON" if s["ID"] else "OFF")]
        for n in range(4):
            tokens.append(f"IG{n + 1}={s['IG'][n]}")
            tokens.append(f"PP{n + 1}=" + ("ON" if s["PP"][n] else "OFF"))
        for key in ("MCU_STATIC_IP", "MCU_IP", "MCU_NM", "MCU_GW", "EVENT_MSG_METHOD"):
            tokens.append(f"{key}={s[key]}")
        return "ACK QUERY " + " ".join(tokens)

    def _binary(self, data):
        s = self.state
        kind = data[0]
        if kind == 0xC4:
            return bytes([0xC5] + s["LINKS"])
        if kind == 0xC1 and len(data) >= 2 and data[1] < 4:
            return s["FRAMES"][data[1]]
        if kind == 0xC6 and len(data) >= 5:
            s["LINKS"] = list(data[1:5])
            return b"\xCC"
        if kind == 0xC3 and len(data) >= FRAME_LEN and data[1] < 4:
            s["FRAMES"][data[1]] = b"\xC2" + bytes(data[1:FRAME_LEN])
            return b"\xCC"
        return None

    def _back_once_fault_changed(self):
        if self.restarted_by is not None and self.restarted_by is not self.device.fault:
            self.restarted_by, self.silent_until = None, 0.0

    def idle(self):
        """Under the "chatter" fault, once restarted: the logic inputs' state, unasked, every
        delay_ms; None otherwise."""
        self._back_once_fault_changed()
        fault = self.restarted_by
        if fault is None or fault.mode != "chatter" or time.monotonic() < self.next_report:
            return None
        self.next_report = time.monotonic() + (fault.delay_ms or 500) / 1000.0
        self.reports += 1
        return f"ACK RLI 0 {self.reports % 16}\r\n".encode("latin-1")

    def reply(self, data):
        self._back_once_fault_changed()
        if time.monotonic() < self.silent_until:
            return None
        if data and data[0] >= 0xC0:
            return self._binary(data)
        text = data.decode("latin-1").rstrip("\r\n")
        parts = text.split(" ")
        word, args = parts[0], parts[1:]
        out = self._text(word, args)
        return (out + "\r\n").encode("latin-1") if out is not None else None

    def _text(self, word, args):
        s = self.state

        def index():
            n = int(args[0])
            if not 1 <= n <= 4:
                raise ValueError
            return n - 1

        try:
            if word == "QUERY":
                return self._query()
            if word == "VERSION":
                return f"ACK VERSION {self.mcu_version}"
            if word == "GETLOCKP":
                return f"ACK GETLOCKP {s['LOCKP']}"
            if word == "GETMCUMAC":
                return f"ACK GETMCUMAC {self.mac}"
            if word == "GET_CTRLPORT":
                return f"ACK GET_CTRLPORT {s['CTRLPORT']}"
            if word == "GETAUDIOLEVEL":
                return "ACK GETAUDIOLEVEL " + " ".join(f"TX{i + 1}=1" for i in range(4))
            if word in ("RLI", "RLO"):
                return f"ACK {word} 0 {s[word]}"
            if word == "RAC":
                return "ACK RAC 0 " + " ".join(str(v) for v in s["RAC"])
            if word == "IG":
                n = index()
                if args[1] not in GAINS:
                    return f"NACK IG {' '.join(args)}"
                s["IG"][n] = args[1]
            elif word == "PP":
                s["PP"][index()] = int(args[1] == "1")
            elif word == "WLO":
                n = index()
                s["RLO"] = (s["RLO"] & ~(1 << n)) | (int(args[1] == "1") << n)
            elif word in ("ID", "LOCKP", "MCU_STATIC_IP", "EVENT_MSG_METHOD"):
                s[word] = int(args[0])
            elif word == "SET_CTRLPORT":
                s["CTRLPORT"] = int(args[0])
            elif word in ("MCU_IP", "MCU_NM", "MCU_GW"):
                s[word] = args[0]
            elif word == "WGBL":
                self.silent_until = time.monotonic() + self.reboot_s
                fault = self.device.fault
                if fault.mode == "restart":
                    self.restarted_by = fault
                    down_s = fault.delay_ms / 1000.0 if fault.delay_ms > 0 else float("inf")
                    self.silent_until = time.monotonic() + down_s
                elif fault.mode == "chatter":
                    self.restarted_by = fault
                    self.silent_until = float("inf")
                    self.next_report = 0.0
                if self.commit == "unanswered":
                    return None
            elif word == "SAVE":
                self.presets[int(args[0])] = copy.deepcopy(s)
            elif word == "LOAD":
                n = int(args[0])
                if n not in self.presets:
                    return f"NACK LOAD {n}"
                self.state = copy.deepcopy(self.presets[n])
            elif word == "DEFAULTS":
                self.__init__(self.device)
                return "ACK DEFAULTS"
            else:
                return f"NACK {word}"
        except (IndexError, ValueError):
            return f"NACK {word}"
        return "ACK " + " ".join([word] + args)
