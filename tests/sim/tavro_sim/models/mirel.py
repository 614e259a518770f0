"""The Dante display unit (model MIREL) and its Bluetooth sibling (MIREL-BT, see mirel_bt.py):
binary settings and channel-configuration messages beside a few ASCII words.

Binary requests (no CR): 81 00 read settings, 81 01 + block write settings, 82 00 idx 01 read
one channel record, 82 01 idx 01 + 97-byte record write one. Replies: E1 81 + block, E1 82 idx
count + records, E0 82 for a channel write and E0 81 for a settings write.
Settings block: display brightness, button brightness, mode (MIREL one byte; MIREL-BT two,
high byte first), display timeout (MIREL-BT only from MCU 1.2). Record: enabled byte, then
device, channel and display, each 32 bytes of UTF-8 padded with zero bytes.

ASCII words: QUERY, GSLM, GSLT, SSLM n, SSLT n, SET_ACT_CH_IDX n, ID n, LOCKP n, BTSIGNAL,
BTRST, CBC (the last three MIREL-BT only), VERSION and GETLOCKP for discovery.

The device's "mirel" object may hold:
  "settings": [display, button, mode, sleep]    the block at start
  "records": [[enabled, device, channel, display], ...]   rows from 0 on
  "security": [mode, timeout]                   the GSLM/GSLT values (mode 3 on, 1 off)
  "signal": dBm                                 the BTSIGNAL level
  "reply_fault": one of
      "short_settings"   the settings reply lacks its last byte
      "short_channel"    channel replies lose the last byte of their record
      "wide_channel"     a read of row 63 answers start 63 count 2 (a second record follows)
      "empty_channel"    channel replies carry count 0 and no record
      "silent_channel"   channel reads are not answered
  "drop_read_once": index                       the first read of that row goes unanswered
"""
import copy

CHANNELS = 64
TEXT = 32
RECORD = 1 + 3 * TEXT

DEFAULTS = {"settings": [5, 5, 0, 10], "security": [1, 5], "signal": -62}


def _version(text):
    parts = (str(text).split(".") + ["0"])[:2]
    try:
        return int(parts[0]), int(parts[1])
    except ValueError:
        return 0, 0


def field(text):
    b = str(text).encode("utf-8")[:TEXT]
    return b + bytes(TEXT - len(b))


def unfield(b):
    return b.split(b"\0", 1)[0].decode("utf-8", "replace")


class Model:
    bluetooth = False

    def __init__(self, device):
        self.device = device
        cfg = copy.deepcopy(device.extra.get("mirel", {}))
        self.cfg = cfg
        self.settings = [int(v) for v in cfg.get("settings", DEFAULTS["settings"])]
        self.security = [int(v) for v in cfg.get("security", DEFAULTS["security"])]
        self.signal = int(cfg.get("signal", DEFAULTS["signal"]))
        self.records = [(0, "", "", "")] * CHANNELS
        for i, r in enumerate(cfg.get("records", [])[:CHANNELS]):
            self.records[i] = (int(r[0]), str(r[1]), str(r[2]), str(r[3]))
        self.active = 1
        self.dropped = False
        self.ident = 0
        self.lockp = 0

    # --- the settings block ---

    def mcu(self):
        return _version(self.device.versions.get("mcu", "1.0"))

    def has_timeout(self):
        return not self.bluetooth or self.mcu() >= (1, 2)

    def block(self):
        d, b, mode, sleep = self.settings
        out = bytes([d & 0xFF, b & 0xFF])
        out += bytes([(mode >> 8) & 0xFF, mode & 0xFF]) if self.bluetooth else bytes([mode & 0xFF])
        if self.has_timeout():
            out += bytes([sleep & 0xFF])
        return out

    def set_block(self, body):
        want = 2 + (2 if self.bluetooth else 1) + (1 if self.has_timeout() else 0)
        if len(body) != want:
            return False
        if self.bluetooth:
            mode = body[2] << 8 | body[3]
        else:
            mode = body[2]
        sleep = body[want - 1] if self.has_timeout() else self.settings[3]
        self.settings = [body[0], body[1], mode, sleep]
        return True

    # --- records ---

    def record(self, row):
        en, dev, ch, disp = self.records[row]
        return bytes([1 if en else 0]) + field(dev) + field(ch) + field(disp)

    def channel_reply(self, index):
        fault = self.cfg.get("reply_fault")
        if fault == "silent_channel":
            return None
        if index == self.cfg.get("drop_read_once") and not self.dropped:
            self.dropped = True
            return None
        if fault == "empty_channel" or not 0 <= index < CHANNELS:
            return bytes([0xE1, 0x82, index & 0xFF, 0])
        if fault == "wide_channel" and index == CHANNELS - 1:
            return bytes([0xE1, 0x82, index, 2]) + self.record(index) + self.record(0)
        out = bytes([0xE1, 0x82, index, 1]) + self.record(index)
        return out[:-1] if fault == "short_channel" else out

    # --- the two roads ---

    def reply(self, data):
        if data[:1] in (b"\x81", b"\x82"):
            return self._binary(data)
        text = data.split(b"\0", 1)[0].decode("latin-1").rstrip("\r\n")
        word, _, rest = text.partition(" ")
        out = self._text(word, rest.split(" ") if rest else [])
        return (out + "\r\n").encode("latin-1") if out is not None else None

    def _binary(self, data):
        group, op = data[0], data[1] if len(data) > 1 else -1
        if group == 0x81 and op == 0x00 and len(data) == 2:
            out = bytes([0xE1, 0x81]) + self.block()
            return out[:-1] if self.cfg.get("reply_fault") == "short_settings" else out
        if group == 0x81 and op == 0x01:
            return bytes([0xE0, 0x81]) if self.set_block(data[2:]) else b"NACK SETTINGS\r\n"
        if group == 0x82 and op == 0x00 and len(data) == 4 and data[3] == 1:
            return self.channel_reply(data[2])
        if group == 0x82 and op == 0x01 and len(data) == 4 + RECORD and data[3] == 1:
            row = data[2]
            if row >= CHANNELS:
                return b"NACK CHANNEL\r\n"
            r = data[4:]
            self.records[row] = (1 if r[0] else 0, unfield(r[1:33]), unfield(r[33:65]), unfield(r[65:97]))
            return bytes([0xE0, 0x82])
        return b"NACK\r\n"

    def _text(self, word, args):
        def number(i, low, high):
            v = int(args[i])
            if not low <= v <= high:
                raise ValueError
            return v

        try:
            if word == "QUERY":
                return f"ACK QUERY ID={self.ident} LOCKP={self.lockp}"
            if word == "VERSION":
                return "ACK VERSION " + self.device.versions.get("mcu", "1.0")
            if word == "GETLOCKP":
                return f"ACK GETLOCKP {self.lockp}"
            if word == "GSLM":
                return f"ACK GSLM {self.security[0]}"
            if word == "GSLT":
                return f"ACK GSLT {self.security[1]}"
            if word == "SSLM":
                self.security[0] = number(0, 1, 3)
            elif word == "SSLT":
                self.security[1] = number(0, 1, 30)
            elif word == "SET_ACT_CH_IDX":
                self.active = number(0, 1, CHANNELS)
            elif word == "ID":
                self.ident = number(0, 0, 1)
            elif word == "LOCKP":
                self.lockp = number(0, 0, 1)
            elif self.bluetooth and word == "BTSIGNAL":
                return f"ACK BTSIGNAL RSSI {self.signal}"
            elif self.bluetooth and word in ("BTRST", "CBC"):
                pass
            else:
                return f"NACK {word}"
        except (IndexError, ValueError):
            return f"NACK {word}"
        return "ACK " + " ".join([word] + args)


class BtModel(Model):
    bluetooth = True
