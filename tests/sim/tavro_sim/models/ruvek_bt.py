"""The Dante Bluetooth analog I/O device: the Bluetooth command family of the analog Bluetooth
line (friendly name with 0xB7 for blanks, AVRCP, pairing, modes, outputs, input sources), plus
GETAUDIOLEVEL, LOCKP and the discovery's VERSION and GETLOCKP. Its Dante side (channels, flows, subscriptions, lock bits) is the
arcp_device service's.

The device's "ruvek_bt" object in the device list may preset the state below and set:
  "refuse_modes": true   NACK BTCMODE and BTMODE (a unit without those settings)
  "bare_metadata": true  track texts as a bare word 3 ("ACK BTSONG NA") instead of quoted
BTCDN is refused the first time it is asked, then answered with the quoted name.
"""
import copy

from .tessikbt import DEFAULTS as LINE_DEFAULTS
from .tessikbt import Model as LineModel

DEFAULTS = dict(copy.deepcopy(LINE_DEFAULTS), OV1=-60, OV2=-60, LOCKP=0,
                levels={"TX1": 1, "TX2": 0, "TX3": 2, "TX4": 1, "RX1": 1, "RX2": 0})


class Model(LineModel):
    def __init__(self, device):
        super().__init__(device)
        extra = copy.deepcopy(device.extra.get("ruvek_bt", {}))
        self.refuse_modes = bool(extra.pop("refuse_modes", False))
        self.bare_metadata = bool(extra.pop("bare_metadata", False))
        self.state = copy.deepcopy(DEFAULTS)
        self.state.update(extra)
        self.cdn_asked = 0

    def _answer(self, word, args):
        s = self.state
        a = args.split(" ") if args else []
        if word == "VERSION":
            return "ACK VERSION " + self.device.versions.get("mcu", "1.0")
        if word == "GETLOCKP":
            return f"ACK GETLOCKP {s['LOCKP']}"
        if word in ("BTCMODE", "BTMODE") and self.refuse_modes:
            return f"NACK {word}"
        if word == "GETAUDIOLEVEL":
            return "ACK GETAUDIOLEVEL " + " ".join(
                f"{k}={v:X}" for k, v in sorted(s["levels"].items()))
        if word == "LOCKP" and len(a) == 1 and a[0] in ("0", "1"):
            s["LOCKP"] = int(a[0])
            return f"ACK LOCKP {a[0]}"
        if word == "BTCDN":
            self.cdn_asked += 1
            if self.cdn_asked == 1:
                return "NACK BTCDN"
        if word in ("BTALBUM", "BTARTIST", "BTSONG") and self.bare_metadata:
            return f"ACK {word} NA"
        return super()._answer(word, args)
