"""The 16-input, 16-output unit: the 99-byte status block after the GSTAT reply's CR, the
output polarity mask of "GOP 0" (or its refusal), SIG/SPAD/SIM/SPP and SOV/SOP/SOM per channel,
SIM and SOM also as a mask on channel 0.

Device settings (key "borsk"): initial lists "SIG", "SPAD", "SIM", "SPP", "SOV", "SOM", "SOP"
(channel 1 first), "identify", "panel_lock", "display_timeout", "post" and "polarity": "nack"
to refuse the polarity request."""
from .multichannel import MultiChannelModel, signed_byte


class Model(MultiChannelModel):
    CHANNELS = 16
    SET_WORDS = ("SIG", "SPAD", "SIM", "SPP", "SOV", "SOP", "SOM")

    def __init__(self, device):
        cfg = device.extra.get("borsk", {})
        super().__init__(device, cfg)
        for word in self.SET_WORDS:
            if word in cfg:
                self.channels[word] = [int(v) for v in cfg[word]][: self.CHANNELS]
                self.channels[word] += [0] * (self.CHANNELS - len(self.channels[word]))
        self.refuse_polarity = cfg.get("polarity") == "nack"

    def status_block(self):
        c = self.channels
        block = bytes(c["SPAD"]) + bytes(c["SPP"]) + bytes(c["SIM"])
        block += bytes(signed_byte(v) for v in c["SIG"]) + bytes(c["SOM"])
        block += bytes(signed_byte(v) for v in c["SOV"])
        return block + bytes([self.identify & 0xFF, self.panel_lock & 0xFF, 0])

    def get(self, word, args):
        if word == "GSTAT":
            return b"ACK GSTAT\r" + self.status_block()
        if word == "GOP":
            if self.refuse_polarity:
                return ("NACK GOP " + " ".join(args) + "\r").encode("latin-1")
            mask = sum(1 << i for i, v in enumerate(self.channels["SOP"]) if v)
            return f"ACK GOP 0 {mask:04X}\r".encode("latin-1")
        return None
