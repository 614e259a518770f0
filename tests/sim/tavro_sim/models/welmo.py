"""The 32-channel attenuator: no text commands of its own; its settings travel as binary
messages on TCP port 57005 (services/acm_device.py).

A message is a 5-byte header, type u16, flag u8 and payload length u16 (big-endian), then
the payload: 1 master attenuation f32 dB; 2 master mute u8; 3 channel u8 + attenuation f32;
4 channel u8 + mute u8; 5 request port u32 + response port u32. A query (flag 0) is answered
with the same type and the current values; a set (flag 4) is stored and answered with flag 4.
"""
import struct

from ..commands import command_word

LENGTHS = {1: 4, 2: 1, 3: 5, 4: 2, 5: 8}
SET = 4


def message(kind, flag, payload):
    return struct.pack(">HBH", kind, flag, len(payload)) + payload


class Model:
    def __init__(self, device):
        self.device = device
        cfg = device.extra.get("welmo", {})
        self.master = float(cfg.get("master", -6.0))
        self.master_mute = int(cfg.get("master_mute", 0))
        self.atten = [float(v) for v in cfg.get("atten", [-60.0] * 32)]
        self.mute = [int(v) for v in cfg.get("mute", [0] * 32)]
        self.ports = [int(p) for p in cfg.get("ports", [57007, 57008])]

    def reply(self, data):
        """Text commands: only what every device answers for discovery."""
        word = command_word(data)
        if word == "VERSION":
            return f"ACK VERSION {self.device.versions.get('mcu', '1.0')}\r\n".encode("latin-1")
        if word == "GETLOCKP":
            return b"ACK GETLOCKP 0\r\n"
        return f"NACK {word}\r".encode("latin-1")

    def state(self):
        return {"master": self.master, "master_mute": self.master_mute, "atten": self.atten,
                "mute": self.mute, "ports": self.ports}

    def acm_reply(self, msg):
        """The answer to one whole message, or None for one the device cannot read."""
        if len(msg) < 5:
            return None
        kind, flag, length = struct.unpack(">HBH", msg[:5])
        body = msg[5:]
        if LENGTHS.get(kind) != length or len(body) != length:
            return None
        is_set = bool(flag & SET)
        out = SET if is_set else 0
        if kind == 1:
            if is_set:
                self.master = struct.unpack(">f", body)[0]
            return message(1, out, struct.pack(">f", self.master))
        if kind == 2:
            if is_set:
                self.master_mute = body[0]
            return message(2, out, bytes([self.master_mute]))
        ch = body[0]
        if kind == 5:
            if is_set:
                self.ports = list(struct.unpack(">II", body))
            return message(5, out, struct.pack(">II", *self.ports))
        if not 1 <= ch <= 32:
            return message(kind, SET, body)  # answered, nothing stored
        if kind == 3:
            if is_set:
                self.atten[ch - 1] = struct.unpack(">f", body[1:])[0]
            return message(3, out, bytes([ch]) + struct.pack(">f", self.atten[ch - 1]))
        if is_set:
            self.mute[ch - 1] = body[1]
        return message(4, out, bytes([ch, self.mute[ch - 1]]))
