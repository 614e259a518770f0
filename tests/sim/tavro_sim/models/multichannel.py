"""What the four multi-channel units share: CR-ended text commands, each set command stored and
answered "ACK <command>", the common words (VERSION, ID, SDT/GDT, LOCKP, SPL, QUERY, LOAD, DEFAULTS) and
group masks on channel 0."""
import copy


class MultiChannelModel:
    """A unit with per-channel settings in self.channels[word] (lists, channel 1 first).

    Subclasses set CHANNELS (the channel count) and SET_WORDS (the per-channel set commands),
    and add their own get words in get(word, args)."""
    CHANNELS = 16
    SET_WORDS = ()

    def __init__(self, device, cfg):
        self.device = device
        self.cfg = cfg
        self.channels = {w: [0] * self.CHANNELS for w in self.SET_WORDS}
        self.identify = int(cfg.get("identify", 0))
        self.panel_lock = int(cfg.get("panel_lock", 0))
        self.display_timeout = int(cfg.get("display_timeout", 30))
        self.param_lock = int(cfg.get("param_lock", 0))
        self.post = int(cfg.get("post", 0))
        self.presets = {}

    def get(self, word, args):
        """The reply bytes to a model get word, or None when the word is not one."""
        return None

    def reply(self, data):
        line = data.decode("latin-1").rstrip("\r\n")
        parts = line.split(" ")
        word, args = parts[0], parts[1:]
        try:
            out = self.get(word, args)
            if out is not None:
                return out
            text = self._common(word, args, line)
        except (IndexError, ValueError):
            text = "NACK " + line
        return (text + "\r").encode("latin-1")

    def _common(self, word, args, line):
        if word == "QUERY":
            return "ACK QUERY ID={} POST={}".format("ON" if self.identify else "OFF", self.post)
        if word == "VERSION":
            return "ACK VERSION " + self.device.versions.get("mcu", "1.0")
        if word == "GDT":
            return f"ACK GDT {self.display_timeout}"
        if word in self.SET_WORDS:
            n, value = int(args[0]), args[1]
            if n == 0:
                mask = int(value, 16)
                for i in range(self.CHANNELS):
                    self.channels[word][i] = (mask >> i) & 1
            elif 1 <= n <= self.CHANNELS:
                self.channels[word][n - 1] = int(value)
            else:
                return "NACK " + line
        elif word == "ID":
            self.identify = int(args[0])
        elif word == "SDT":
            self.display_timeout = int(args[0])
        elif word == "LOCKP":
            self.param_lock = int(args[0])
        elif word == "SPL":
            self.panel_lock = int(args[0])
        elif word == "SAVE":
            self.presets[int(args[0])] = copy.deepcopy(self.channels)
        elif word == "LOAD":
            n = int(args[0])
            if n not in self.presets:
                return "NACK " + line
            self.channels = copy.deepcopy(self.presets[n])
        elif word == "DEFAULTS":
            self.channels = {w: [0] * self.CHANNELS for w in self.SET_WORDS}
        else:
            return "NACK " + line
        return "ACK " + line


def signed_byte(value):
    return int(value) & 0xFF
