"""The 32-output unit behind a 32 x 32 crosspoint: the 67-byte status block after the GSTAT
reply's CR (32 output mutes, 32 signed output gains, identify, front-panel lock, a spare byte),
the route list of GCPR ("o:i" pieces), SCPR per route and "SCPR 0 0" as the reset to output n
from input n, the output polarity mask of "GOP 0" (or its refusal), SOM/SOP/SOV per output and
SOM as a mask on output 0.

Device settings (key "quivel"): initial lists "SOM", "SOV", "SOP" (output 1 first), "routes"
(32 input numbers, output 1 first; missing ones one-to-one), "identify", "panel_lock",
"display_timeout", "post", "polarity": "nack" to refuse the polarity request, and "drop_once":
command words whose first arrival goes unanswered."""
from .multichannel import MultiChannelModel, signed_byte

OUTPUTS = 32


class Model(MultiChannelModel):
    CHANNELS = OUTPUTS
    SET_WORDS = ("SOM", "SOP", "SOV")

    def __init__(self, device):
        cfg = device.extra.get("quivel", {})
        super().__init__(device, cfg)
        for word in self.SET_WORDS:
            if word in cfg:
                values = [int(v) for v in cfg[word]][: self.CHANNELS]
                self.channels[word] = values + [0] * (self.CHANNELS - len(values))
        routes = [int(v) for v in cfg.get("routes", [])][:OUTPUTS]
        self.routes = routes + list(range(len(routes) + 1, OUTPUTS + 1))
        self.refuse_polarity = cfg.get("polarity") == "nack"
        self.drop_once = set(cfg.get("drop_once", []))

    def status_block(self):
        c = self.channels
        block = bytes(v & 0xFF for v in c["SOM"])
        block += bytes(signed_byte(v) for v in c["SOV"])
        return block + bytes([self.identify & 0xFF, self.panel_lock & 0xFF, 0])

    def reply(self, data):
        word = data.decode("latin-1").strip("\r\n ").split(" ", 1)[0]
        if word in self.drop_once:
            self.drop_once.discard(word)
            return None
        return super().reply(data)

    def get(self, word, args):
        if word == "GSTAT":
            return b"ACK GSTAT\r" + self.status_block()
        if word == "GCPR":
            pieces = " ".join(f"{o + 1}:{i}" for o, i in enumerate(self.routes))
            return f"ACK GCPR {pieces}\r".encode("latin-1")
        if word == "GOP":
            if self.refuse_polarity:
                return ("NACK GOP " + " ".join(args) + "\r").encode("latin-1")
            mask = sum(1 << i for i, v in enumerate(self.channels["SOP"]) if v)
            return f"ACK GOP 0 {mask:08X}\r".encode("latin-1")
        if word == "SCPR":
            out, inp = int(args[0]), int(args[1])
            if out == 0 and inp == 0:
                self.routes = list(range(1, OUTPUTS + 1))
            elif 1 <= out <= OUTPUTS and 1 <= inp <= OUTPUTS:
                self.routes[out - 1] = inp
            else:
                return ("NACK SCPR " + " ".join(args) + "\r").encode("latin-1")
            return f"ACK SCPR {out} {inp}\r".encode("latin-1")
        if word == "DEFAULTS":
            self.routes = list(range(1, OUTPUTS + 1))
        return None
