"""The 32-microphone-input unit: the 131-byte status block after the GSTAT reply's CR (32 pads,
32 phantom powers, 32 mutes, 32 signed gains, identify, front-panel lock, a spare byte),
SPP/SPAD/SIM/SIG per channel answered "ACK <word> <n> <v>", SIM also as a mask on channel 0.

Device settings (key "gorvik"): initial lists "SIG", "SPAD", "SIM", "SPP" (channel 1 first),
"identify", "panel_lock", "display_timeout", "post", "refuse_once": command words whose first
channel command (n above 0) is refused "NACK <command>", and "drop_once": command words whose
first arrival goes unanswered."""
from .multichannel import MultiChannelModel, signed_byte


class Model(MultiChannelModel):
    CHANNELS = 32
    SET_WORDS = ("SPP", "SPAD", "SIM", "SIG")

    def __init__(self, device):
        cfg = device.extra.get("gorvik", {})
        super().__init__(device, cfg)
        for word in self.SET_WORDS:
            if word in cfg:
                values = [int(v) for v in cfg[word]][: self.CHANNELS]
                self.channels[word] = values + [0] * (self.CHANNELS - len(values))
        self.refuse_once = set(cfg.get("refuse_once", []))
        self.drop_once = set(cfg.get("drop_once", []))

    def status_block(self):
        c = self.channels
        block = bytes(1 if v else 0 for v in c["SPAD"]) + bytes(1 if v else 0 for v in c["SPP"])
        block += bytes(1 if v else 0 for v in c["SIM"])
        block += bytes(signed_byte(v) for v in c["SIG"])
        return block + bytes([self.identify & 0xFF, self.panel_lock & 0xFF, 0])

    def reply(self, data):
        line = data.decode("latin-1").rstrip("\r\n")
        parts = line.split(" ")
        word = parts[0]
        if word in self.drop_once:
            self.drop_once.discard(word)
            return None
        if word in self.refuse_once and len(parts) > 1 and parts[1] != "0":
            self.refuse_once.discard(word)
            return ("NACK " + line + "\r").encode("latin-1")
        return super().reply(data)

    def get(self, word, args):
        if word == "GSTAT":
            return b"ACK GSTAT\r" + self.status_block()
        return None
