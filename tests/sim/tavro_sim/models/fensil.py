"""The Dante DSP endpoint with USB and Bluetooth: JSON gets and sets on its paths in the Oxlen
line's forms (oxlen.py), answered {"result": "OK", "cmd", "param", "value"}, a set echoing the
value as the device stored it; the discovery words VERSION and GETLOCKP in ASCII.

Paths: "/info", the status of voice cues, USB and Bluetooth (its state, list_size, list/0-7 and
device read one by one), the "/system" settings, the DSP blocks under "/preset/dsp", the mixer
read by row ("/preset/dsp/mixer/0" to "/6") and set whole (7 rows of 10 integers, anything
else refused). A channel's "gain" takes an integer of -100 to 20 dB and its "mute" a boolean or
1/0 (kept as a boolean), on a channel the block has; the tone generator's "enable" a boolean or
1/0, "frequency" an integer of 10 to 20000 Hz, "amplitude" an integer of -100 to 0 dB. Controls:
identify, reboot, defaults, device presets (save any slot, load only a saved one), the
Bluetooth actions, voice-cue play, the pairing list's keep flags and "/control/req_metering":
after it, kind 0x81 level datagrams (19 bytes: 3-6 Dante RX, 7-8 USB playback, 9-10 Bluetooth
sink, 12-15 Dante TX, 16-17 USB record, 18 Bluetooth source, signed dB) go from the device's
address to the group and port of "/system/metering" every 200 ms for 10 s.

The device's "fensil" object in the device list overrides paths ("paths"), the levels
("levels": 19 signed bytes, or a list of datagrams of any length sent in turn), names device preset slots saved already ("presets") and lists
refused paths ("errors"; also the "oxlen_errors" control op).

Voice cues: "/control/fwdl" with {"target": "VC_BT_PAIR" | "VC_BT_END_PAIR" | "VC_BT_SUCCESS" |
"VC_BT_FAIL", "uri": "tftp://HOST:PORT/NAME"} makes the device read NAME from HOST:PORT by TFTP
(a read request, 256-byte blocks acknowledged to their sender, a short block ends); the file's
size and SHA-256 then stand beside "valid" in its "/status/voice_cue" entry. "fwdl": "no_request"
sends no request; "fwdl_faults" takes the TFTP peer's BLOCK:MODE faults ("3:drop" stops the
acknowledgements at block 3). Faults by path: the simulator's fault op with the paths as words; "drop" stays silent,
"nack" refuses, "malformed" answers bytes that are no JSON, "delay" answers late.
"""
import copy
import json
import socket
import threading
import time
import urllib.parse

from . import oxlen
from .. import tftp_peer

MIXER_INPUTS = 10
MIXER_OUTPUTS = 7
LIST_REQUESTS = 8
METERING_SECONDS = 10.0
METERING_PERIOD = 0.2
GAIN_RANGE = (-100, 20)
TONE_RANGES = {"frequency": (10, 20000), "amplitude": (-100, 0)}
DSP_BLOCKS = ("dante_rx", "dante_tx", "usb_playback", "usb_record", "bt_sink", "bt_source", "voice_cue")


def _whole(value, low, high):
    return isinstance(value, int) and not isinstance(value, bool) and low <= value <= high


def _flag(value):
    """A boolean as the device keeps it from true/false or 1/0; None for anything else."""
    if isinstance(value, bool):
        return value
    if isinstance(value, int) and value in (0, 1):
        return bool(value)
    return None


def _channels(n):
    return [{"gain": 0, "mute": False} for _ in range(n)]


def default_paths(device):
    mixer = [[0 if i == o else -100 for i in range(MIXER_INPUTS)] for o in range(MIXER_OUTPUTS)]
    return {
        "/info": {"model": "Fensil", "serial": "FN-000123", "firmware": device.versions.get("mcu", "1.0.0")},
        "/status/voice_cue": [{"valid": True} for _ in range(4)],
        "/status/usb": {"state": "connected"},
        "/status/bluetooth": {
            "state": "connected",
            "list_size": 2,
            "list": [{"mac": "aa:bb:cc:00:00:01", "name": "Phone A", "keep": True},
                     {"mac": "aa:bb:cc:00:00:02", "name": "Tablet B"}],
            "device": {"name": "Phone A", "rssi": -72, "album": "Blue Album", "artist": "The Testers",
                       "song": "First Light"}},
        "/system/usb": {"mode": "2x2", "priority": False},
        "/system/bluetooth": {"enable": True, "name": "Fensil-BT", "connection_mode": "reconnect",
                              "profile": "both", "button": True},
        "/system/network": {"ip_mode": "dhcp", "static_ip": device.address or "192.0.2.60",
                            "static_netmask": "255.255.255.0", "static_gateway": "192.0.2.1"},
        "/system/notifications": {"enable": False, "ip": "239.1.2.3", "port": 5005},
        "/system/function_gen": {"enable": False, "frequency": 1000, "amplitude": -20},
        "/system/metering": {"ip": "239.10.20.30", "port": 5050},
        "/system/voice_cue": [{"enable": True} for _ in range(4)],
        "/preset/dsp/dante_rx": _channels(4),
        "/preset/dsp/dante_tx": _channels(4),
        "/preset/dsp/usb_playback": _channels(2),
        "/preset/dsp/usb_record": _channels(2),
        "/preset/dsp/bt_sink": _channels(2),
        "/preset/dsp/bt_source": _channels(1),
        "/preset/dsp/voice_cue": _channels(1),
        "/preset/dsp/mixer": mixer,
    }


DEFAULT_LEVELS = [0x81, 0, 0, -10, -11, -12, -13, -20, -21, -30, -31, 0, -40, -41, -42, -43, -50, -51, -60]
PRESET_PREFIX = "/preset/"
CUE_TARGETS = {"VC_BT_PAIR": 0, "VC_BT_END_PAIR": 1, "VC_BT_SUCCESS": 2, "VC_BT_FAIL": 3}
BT_ACTIONS = ("play", "pause", "prev", "next", "vol_down", "vol_up", "pair", "clear_list", "disconnect")


class Model(oxlen.Model):
    def __init__(self, device):
        cfg = device.extra.get("fensil", {})
        self.defaults = default_paths(device)
        self.defaults.update(copy.deepcopy(cfg.get("paths", {})))
        super().__init__(device, self.defaults)
        self.errors = set(cfg.get("errors", []))
        levels = cfg.get("levels", DEFAULT_LEVELS)
        frames = levels if levels and all(isinstance(f, list) for f in levels) else [levels]
        self.frames = [[int(v) for v in f] for f in frames]
        self._frame = 0
        self.identify = False
        self.reboots = 0
        self.presets = {}
        for slot in cfg.get("presets", []):  # slots saved before the test
            self.presets[str(slot)] = {p: copy.deepcopy(v) for p, v in self.paths.items() if p.startswith(PRESET_PREFIX)}
        self.actions = []
        self._lock = threading.Lock()
        self._metering_until = 0.0
        self._metering_thread = None

    # ASCII words of discovery, JSON for everything else.
    def reply(self, data):
        text = data.split(b"\0", 1)[0].decode("latin-1").strip("\r\n ")
        if not text.startswith("{"):
            word = text.split(" ", 1)[0]
            if word == "VERSION":
                return ("ACK VERSION " + self.device.versions.get("mcu", "1.0.0") + "\r").encode("latin-1")
            if word == "GETLOCKP":
                return b"ACK GETLOCKP 0\r"
            return f"NACK {word}\r".encode("latin-1")
        fault = self.device.fault
        path = self._path_of(data)
        if fault.mode != "none" and path is not None and path in fault.words:
            if fault.mode == "drop":
                return None
            if fault.mode == "nack":
                cmd = "set" if b'"set"' in data else "get"
                return self._error(cmd, path)
            if fault.mode == "malformed":
                return b'{"result":"OK","cmd":'
            if fault.mode == "delay":
                time.sleep(fault.delay_ms / 1000.0)
        with self._lock:
            return super().reply(data)

    @staticmethod
    def _path_of(data):
        try:
            req = json.loads(data.split(b"\0", 1)[0].decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            return None
        if not isinstance(req, dict):
            return None
        for cmd in ("get", "set", "get_bin", "set_bin"):
            if isinstance(req.get(cmd), str):
                return req[cmd]
        return None

    def _get(self, path, req, binary):
        # Every list entry can be read; past the list the entry is empty.
        if path.startswith("/status/bluetooth/list/"):
            index = path.rsplit("/", 1)[1]
            if index.isdigit() and int(index) < LIST_REQUESTS:
                entries = self.paths["/status/bluetooth"]["list"]
                value = entries[int(index)] if int(index) < len(entries) else {}
                return self._ok("get", path, value=value)
        return super()._get(path, req, binary)

    def _set(self, path, req, binary):
        value = req.get("value")
        if path == "/control/identify":
            self.identify = bool(value)
        elif path == "/control/req_metering":
            self._start_metering()
        elif path == "/control/reboot":
            self.reboots += 1
        elif path == "/control/defaults":
            self.paths.update(copy.deepcopy(self.defaults))
        elif path == "/control/save_preset":
            self.presets[str(value)] = {p: copy.deepcopy(v) for p, v in self.paths.items()
                                        if p.startswith(PRESET_PREFIX)}
        elif path == "/control/load_preset":
            if str(value) not in self.presets:
                return self._error("set", path)
            self.paths.update(copy.deepcopy(self.presets[str(value)]))
        elif path.startswith("/control/bluetooth/") and path.rsplit("/", 1)[1] in BT_ACTIONS:
            self.actions.append(path)
        elif path.startswith("/control/voice_cue/") and path.endswith("/play"):
            self.actions.append(path)
        elif path.startswith("/status/bluetooth/list/") and path.endswith("/keep"):
            index = path.split("/")[4]
            entries = self.paths["/status/bluetooth"]["list"]
            if not index.isdigit() or int(index) >= len(entries) or not isinstance(value, bool):
                return self._error("set", path)
            entries[int(index)]["keep"] = value
        elif path == "/control/fwdl":
            if not (isinstance(value, dict) and value.get("target") in CUE_TARGETS
                    and isinstance(value.get("uri"), str) and value["uri"].startswith("tftp://")):
                return self._error("set", path)
            self._fetch(value["uri"], CUE_TARGETS[value["target"]])
        elif self._dsp_field(path) is not None:
            channel, field = self._dsp_field(path)
            if field == "gain" and _whole(value, *GAIN_RANGE):
                channel[field] = value
            elif field == "mute" and _flag(value) is not None:
                value = channel[field] = _flag(value)
            else:
                return self._error("set", path)
        elif path.startswith("/system/function_gen/"):
            field = path.rsplit("/", 1)[1]
            gen = self.paths["/system/function_gen"]
            if field == "enable" and _flag(value) is not None:
                value = gen[field] = _flag(value)
            elif field in TONE_RANGES and _whole(value, *TONE_RANGES[field]):
                gen[field] = value
            else:
                return self._error("set", path)
        elif path == "/preset/dsp/mixer":
            if not (isinstance(value, list) and len(value) == MIXER_OUTPUTS
                    and all(isinstance(r, list) and len(r) == MIXER_INPUTS
                            and all(isinstance(g, int) and not isinstance(g, bool) for g in r) for r in value)):
                return self._error("set", path)
            self.paths[path] = value
        else:
            return super()._set(path, req, binary)
        return self._ok("set", path, value=value)

    def _dsp_field(self, path):
        """(channel object, "gain" or "mute") of a channel set; None for any other path. A channel
        the block does not have gives an empty object, whose set is refused."""
        parts = path.split("/")
        if len(parts) != 6 or parts[:3] != ["", "preset", "dsp"] or parts[3] not in DSP_BLOCKS:
            return None
        if parts[5] not in ("gain", "mute"):
            return None
        channels = self.paths.get("/preset/dsp/" + parts[3], [])
        index = parts[4]
        if not index.isdigit() or int(index) >= len(channels):
            return {}, ""
        return channels[int(index)], parts[5]

    def _fetch(self, uri, cue):
        cfg = self.device.extra.get("fensil", {})
        if cfg.get("fwdl") == "no_request":
            return
        where, _, name = uri[len("tftp://"):].partition("/")
        host, _, port = where.rpartition(":")
        model = self

        class Result(tftp_peer.Log):
            def __call__(self, event, **fields):
                if event == "tftp_file":
                    with model._lock:
                        entry = model.paths["/status/voice_cue"][cue]
                        entry.update({"valid": True, "size": fields["size"], "sha256": fields["sha256"],
                                      "name": name})

        requester = tftp_peer.Requester((host, int(port)), urllib.parse.unquote(name), 256,
                                        tftp_peer.Faults(cfg.get("fwdl_faults", [])), Result(None),
                                        "127.0.0.2", 30.0)
        threading.Thread(target=requester.run, args=(self.device.address or "0.0.0.0",), daemon=True).start()

    def _start_metering(self):
        self._metering_until = time.monotonic() + METERING_SECONDS
        if self._metering_thread is None or not self._metering_thread.is_alive():
            self._metering_thread = threading.Thread(target=self._send_levels, daemon=True)
            self._metering_thread.start()

    def level_datagram(self):
        """The next datagram, the frames taken in turn."""
        frame = self.frames[self._frame % len(self.frames)]
        self._frame += 1
        return bytes(v & 0xFF for v in frame)

    def _send_levels(self):
        addr = self.device.address
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            if addr:
                s.bind((addr, 0))
                s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(addr))
            s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 1)
            s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_LOOP, 1)
            while time.monotonic() < self._metering_until:
                with self._lock:
                    target = self.paths.get("/system/metering", {})
                    group, port = target.get("ip"), target.get("port")
                try:
                    if isinstance(group, str) and isinstance(port, int) and 0 < port < 65536:
                        s.sendto(self.level_datagram(), (group, port))
                except OSError:
                    pass
                time.sleep(METERING_PERIOD)
