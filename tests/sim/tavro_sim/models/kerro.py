"""The paging station: binary messages [id, total length, payload] with big-endian numbers and
no terminator. Each request [id, 02] draws the reply of the same id at its exact length;
settings are stored silently; identify is taken silently; an unknown id is not answered. Text
words: VERSION, GETLOCKP, LOCKP, SAVE/LOAD 1-10 and DEFAULTS, answered "ACK ..." with CR LF.

A press of a zone (control 1-4) or push-to-talk (5), through the "kerro_press" control op,
sends the 8-byte control datagram [own IPv4 address, 0, control, 0, active] from the device's
address to the control server it holds (a multicast group or a unicast address).

Config "kerro": status (int), control_server ("a.b.c.d:port"), backlight [enable, level],
red_green [red, green], mic_led [3 bytes], timeout, lock_mode, code [3], paging_mode, version,
vendor_id, product_id (texts, 8 bytes), tx_label and name (32 bytes). "short_replies" (also
set by "kerro_fault") cuts every binary reply to half its length."""
import socket
import struct

REQUESTS = {  # request id -> reply length
    0x02: 6, 0x04: 8, 0x08: 10, 0x09: 10, 0x0A: 10, 0x0B: 8, 0x0C: 34, 0x0D: 34,
    0x0F: 4, 0x11: 4, 0x13: 5, 0x16: 3, 0x1A: 3, 0x1C: 5, 0x1E: 3,
}
SETTINGS = {  # setting id -> message length
    0x01: 6, 0x03: 8, 0x06: 3, 0x0E: 4, 0x10: 4, 0x15: 3, 0x19: 3, 0x1B: 5, 0x1D: 3,
}


def _text(value, size):
    return str(value).encode("latin-1")[:size].ljust(size, b"\0")


def _ipv4(text):
    return socket.inet_aton(text)


class Model:
    def __init__(self, device):
        self.device = device
        self.presets = {}
        self.short_replies = bool(device.extra.get("kerro", {}).get("short_replies", False))
        self.lockp = 0  # the parameter lock outlives the factory settings
        self.defaults()

    def defaults(self):
        cfg = self.device.extra.get("kerro", {})
        self.status = int(cfg.get("status", 0))
        host, _, port = str(cfg.get("control_server", "239.1.1.1:5000")).partition(":")
        self.server = (host, int(port or 0))
        self.backlight = [int(v) for v in cfg.get("backlight", [1, 128])]
        self.red_green = [int(v) for v in cfg.get("red_green", [0, 0])]
        self.mic_led = [int(v) for v in cfg.get("mic_led", [10, 20, 30])]
        self.timeout = int(cfg.get("timeout", 5))
        self.lock_mode = int(cfg.get("lock_mode", 0))
        self.code = [int(v) for v in cfg.get("code", [1, 2, 3])]
        self.paging_mode = int(cfg.get("paging_mode", 0))
        self.identify = 0
        self.texts = {0x08: cfg.get("version", "1.0.0"), 0x09: cfg.get("vendor_id", "VelmarT"),
                      0x0A: cfg.get("product_id", "5"), 0x0C: cfg.get("tx_label", "Page Out"),
                      0x0D: cfg.get("name", self.device.name)}

    # ---- state kept for presets on the device ----

    def _settings(self):
        return (self.status, self.server, list(self.backlight), list(self.red_green), self.timeout,
                self.lock_mode, list(self.code), self.paging_mode)

    def _restore(self, saved):
        (self.status, self.server, self.backlight, self.red_green, self.timeout, self.lock_mode,
         self.code, self.paging_mode) = saved[0], saved[1], list(saved[2]), list(saved[3]), saved[4], \
            saved[5], list(saved[6]), saved[7]

    def state(self):
        return {"status": self.status, "control_server": "%s:%d" % self.server,
                "backlight": self.backlight, "red_green": self.red_green, "timeout": self.timeout,
                "lock_mode": self.lock_mode, "code": self.code, "paging_mode": self.paging_mode,
                "identify": self.identify, "lockp": self.lockp}

    # ---- messages ----

    def reply(self, data):
        if data and data[0] < 0x1F:
            out = self._binary(data)
            if out is not None and self.short_replies:
                out = out[:len(out) // 2]
            return out
        return self._word(data)

    def _payload(self, rid):
        if rid == 0x02:
            return struct.pack(">I", self.status & 0xFFFFFFFF)
        if rid == 0x04:
            return _ipv4(self.server[0]) + struct.pack(">H", self.server[1])
        if rid in (0x08, 0x09, 0x0A):
            return _text(self.texts[rid], 8)
        if rid == 0x0B:
            return bytes(int(p, 16) for p in self.device.mac.split(":"))[:6].ljust(6, b"\0")
        if rid in (0x0C, 0x0D):
            return _text(self.texts[rid], 32)
        if rid == 0x0F:
            return bytes(self.backlight)
        if rid == 0x11:
            return bytes(self.red_green)
        if rid == 0x13:
            return bytes(self.mic_led)
        if rid == 0x16:
            return bytes([self.timeout])
        if rid == 0x1A:
            return bytes([self.lock_mode])
        if rid == 0x1C:
            return bytes(self.code)
        return bytes([self.paging_mode])

    def _binary(self, data):
        mid = data[0]
        if len(data) == 2 and data[1] == 2 and mid in REQUESTS:
            body = self._payload(mid)
            out = bytes([mid, REQUESTS[mid]]) + body
            assert len(out) == REQUESTS[mid]
            return out
        if mid in SETTINGS and len(data) == SETTINGS[mid] and data[1] == SETTINGS[mid]:
            p = data[2:]
            if mid == 0x01:
                self.status = struct.unpack(">I", p)[0]
            elif mid == 0x03:
                self.server = (socket.inet_ntoa(p[:4]), struct.unpack(">H", p[4:6])[0])
            elif mid == 0x06:
                self.identify = p[0]
            elif mid == 0x0E:
                self.backlight = [p[0], p[1]]
            elif mid == 0x10:
                self.red_green = [p[0], p[1]]
            elif mid == 0x15:
                self.timeout = p[0]
            elif mid == 0x19:
                self.lock_mode = p[0]
            elif mid == 0x1B:
                self.code = list(p[:3])
            elif mid == 0x1D:
                self.paging_mode = p[0]
        return None

    def _word(self, data):
        parts = data.decode("latin-1").rstrip("\r\n").split(" ")
        word, args = parts[0], parts[1:]
        try:
            if word == "VERSION":
                out = "ACK VERSION " + self.device.versions.get("mcu", "1.0")
            elif word == "GETLOCKP":
                out = f"ACK GETLOCKP {self.lockp}"
            elif word == "LOCKP":
                v = int(args[0])
                if v not in (0, 1):
                    raise ValueError
                self.lockp = v
                out = f"ACK LOCKP {v}"
            elif word in ("SAVE", "LOAD"):
                n = int(args[0])
                if not 1 <= n <= 10:
                    raise ValueError
                if word == "SAVE":
                    self.presets[n] = self._settings()
                elif n in self.presets:
                    self._restore(self.presets[n])
                out = f"ACK {word} {n}"
            elif word == "DEFAULTS":
                self.defaults()
                out = "ACK DEFAULTS"
            else:
                out = f"NACK {word}"
        except (IndexError, ValueError):
            out = f"NACK {word}"
        return (out + "\r\n").encode("latin-1")

    # ---- control datagrams ----

    def press(self, control, active):
        """Reports one control to the control server; returns the datagram sent."""
        datagram = _ipv4(self.device.address) + bytes([0, control & 0xFF, 0, active & 0xFF])
        host, port = self.server
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.bind((self.device.address, 0))
            s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, _ipv4(self.device.address))
            s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 1)
            s.sendto(datagram, (host, port))
        return datagram
