"""The 32-input unit in two banks of 16: per-channel mutes SIM 1..32, the bank mask commands
SIMS/GIMS, bank pads SPAD/GPAD, the front-panel lock as GPL, and GIMM master mutes.

Device settings (key "durnel"): "mutes" (32 values, channel 1 first), "pads" (two values),
"panel_lock", "display_timeout", "identify", "post", "mask_prefix" (true: masks as "0x8001",
false: "8001"), "per_channel" (true: GIMS answered with sixteen "ACK GIM" replies, one per
channel of the bank, as older firmware does)."""
from .multichannel import MultiChannelModel

BANK = 16


def on_off(value):
    return "ON" if value else "OFF"


class Model(MultiChannelModel):
    CHANNELS = 32
    SET_WORDS = ("SIM",)

    def __init__(self, device):
        cfg = device.extra.get("durnel", {})
        super().__init__(device, cfg)
        mutes = [int(v) for v in cfg.get("mutes", [])][: self.CHANNELS]
        self.channels["SIM"] = mutes + [0] * (self.CHANNELS - len(mutes))
        self.pads = ([int(v) for v in cfg.get("pads", [])] + [0, 0])[:2]
        self.master = [0, 0]
        self.mask_prefix = bool(cfg.get("mask_prefix", True))
        self.per_channel = bool(cfg.get("per_channel", False))

    def _bank(self, text):
        bank = int(text)
        if bank not in (1, 2):
            raise ValueError(text)
        return bank

    def _mask(self, bank):
        mutes = self.channels["SIM"][(bank - 1) * BANK: bank * BANK]
        mask = sum(1 << i for i, v in enumerate(mutes) if v)
        return f"0x{mask:04X}" if self.mask_prefix else f"{mask:04X}"

    def get(self, word, args):
        if word == "GIMS":
            bank = self._bank(args[0])
            if self.per_channel:
                mutes = self.channels["SIM"][(bank - 1) * BANK: bank * BANK]
                return [f"ACK GIM {bank} {c + 1} {on_off(v)}\r".encode("latin-1")
                        for c, v in enumerate(mutes)]
            return f"ACK GIMS {bank} {self._mask(bank)}\r".encode("latin-1")
        if word == "SIMS":
            bank = self._bank(args[0])
            mask = int(args[1], 16)
            for c in range(BANK):
                self.channels["SIM"][(bank - 1) * BANK + c] = (mask >> c) & 1
            return ("ACK " + " ".join([word] + args) + "\r").encode("latin-1")
        if word == "GPAD":
            bank = self._bank(args[0])
            return f"ACK GPAD {bank} {on_off(self.pads[bank - 1])}\r".encode("latin-1")
        if word == "SPAD":
            self.pads[self._bank(args[0]) - 1] = int(args[1])
            return ("ACK " + " ".join([word] + args) + "\r").encode("latin-1")
        if word == "GIMM":
            bank = self._bank(args[0])
            return f"ACK GIMM {bank} {on_off(self.master[bank - 1])}\r".encode("latin-1")
        if word == "SIMM":
            self.master[self._bank(args[0]) - 1] = int(args[1])
            return ("ACK " + " ".join([word] + args) + "\r").encode("latin-1")
        if word == "GPL":
            return f"ACK GPL {on_off(self.panel_lock)}\r".encode("latin-1")
        if word == "DEFAULTS":
            self.pads = [0, 0]
        return None
