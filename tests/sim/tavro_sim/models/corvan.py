"""The Corvan flex DSP interface: the Oxlen line's JSON (oxlen.py) with the Corvan's paths.

Device configuration ("corvan" object of the device, all optional):
  "data_model": the "/info" data-model name (default "corvan_data_model_2.1.json"); a
      fourth "_" part above 1.9 keeps the USB mode under /system/usb (else /preset/usb), above
      2.0 the logic output ports and the event list exist;
  "echo_numbers": a set reply echoes the value as sent (1/0) instead of the stored JSON bool;
  "reboot_silent_ms": how long the device answers nothing after /control/reboot (default 3000);
  "events": the number of free event entries (default 8), or the list of entries itself (a
      list without a "none" entry leaves the window no free entry).

Stored values change at run time through the "set_aes67" control op with
{"values": {"corvan_paths": {path: value, ...}}}: each path (also a part of a stored value,
such as "/status/power", "/status/usb/outputs/0/gain" or "/preset/logic_in/2") takes its value
before the next request is answered. Network sets are confirmed "OK"; the device then falls
silent only when it is told to reboot.

get_bin "/preset/dsp/mixer_gains" gives the JSON head with "size", a byte 0 and 3248 bytes (812
little-endian floats), "/preset/dsp/mixer_mutes" 812 bytes; set_bin stores a block of the
same size. After {"set":"/control/req_metering", ...} the device multicasts kind 0x81 level
datagrams, one signed dB byte per channel: analog inputs at 31-34, AES67 receive 35-42, USB
inputs 51-52, AES67 transmit 99-106, USB outputs 115-116, analog outputs 127-130 (single bytes
set with "set_aes67" {"values": {"corvan_levels": {byte: dB}}}); its kind 0x80
format 4 status comes from oxlen.py. "ERROR" replies per path through the "oxlen_errors"
control op, drops and delays per request text through the "fault" op.
"""
import copy
import struct
import time

from . import oxlen

GAINS = 812
METER_BYTES = 131


def _version(name):
    base = name.split(".json", 1)[0]
    parts = base.split("_")
    if len(parts) < 4:
        return 0.0
    try:
        return float(parts[3])
    except ValueError:
        return 0.0


def _filter(freq):
    return {"enable": False, "freq": freq, "mode": "12dB"}


def _peq():
    return [{"enable": False, "freq": f, "gain": 0.0, "q": 1.0} for f in (250, 1000, 4000)]


def default_paths(device, version, events):
    limiter = {"enable": False, "threshold": -6}
    paths = {
        "/info": {"data_model": device.extra.get("corvan", {}).get("data_model", "corvan_data_model_2.1.json"),
                  "serial": "CV-0001"},
        "/system/device_name": device.name,
        "/system/network_mode": "switched",
        "/system/ctrl_network": {"ip_mode": "DHCP", "static_ip": "0.0.0.0", "static_gateway": "0.0.0.0",
                                 "static_netmask": "0.0.0.0"},
        "/system/aes67_network": {"ip_mode": "static", "static_ip": device.address or "192.0.2.40",
                                  "static_gateway": "192.0.2.1", "static_netmask": "255.255.255.0"},
        "/system/flex_io_modes": ["input", "output"],
        "/status": {"power": "PoE+", "amp_fault": False, "usb_state": "connected",
                    "usb": {"outputs": [{"gain": 0, "mute": False}, {"gain": 0, "mute": False}]},
                    "logic_in": [False, False, False, False]},
        "/system/daisy_power": False,
        "/preset/logic_in": [{"ip": "", "mode": "none", "on_rise": {}, "on_fall": {}, "port": 0}
                             for _ in range(4)],
        "/preset/logic_out": [False, True, False, False, False, False, False, True],
        "/system/aes67/qos": {"audio": 46, "ptp": 56},
        "/system/aes67/ptp": {"domain": 7, "priority1": 128, "priority2": 254},
        "/preset/inputs": [{"phantom_power": False, "pad": "none", "gain": 10 * i} for i in range(4)],
        "/preset/outputs": [{"pad": "none"} for _ in range(4)],
        "/preset/dsp/analog_in": [{"mute": False, "invert": False, "gain": 0, "hpf": _filter(20),
                                   "lpf": _filter(20000), "peq": _peq()} for _ in range(4)],
        "/preset/dsp/aes67_in": [{"mute": False, "invert": False, "gain": 0} for _ in range(8)],
        "/preset/dsp/usb_in": [{"mute": False, "invert": False, "gain": 0} for _ in range(2)],
        "/preset/dsp/analog_out": [{"mute": False, "gain": 0, "limiter": dict(limiter), "hpf": _filter(20),
                                    "lpf": _filter(20000), "peq": _peq()} for _ in range(4)],
        "/preset/dsp/aes67_out": [{"mute": False, "gain": 0, "limiter": dict(limiter)} for _ in range(8)],
        "/preset/dsp/usb_out": [{"mute": False, "gain": 0, "limiter": dict(limiter)} for _ in range(2)],
        "/system/function_gen": {"enable": False, "frequency": 1000, "amplitude": -20},
    }
    usb = {"mode": "speakerphone_ec"}
    if version > 1.9:
        paths["/system/usb"] = usb
    else:
        paths["/preset/usb"] = usb
    if version > 2.0:
        paths["/preset/logic_out_port"] = [{"mode": "general_purpose", "polarity": ["active_high", "active_high"]}
                                           for _ in range(4)]
        if isinstance(events, list):
            paths["/preset/events"] = copy.deepcopy(events)
        else:
            paths["/preset/events"] = [{"data": "", "trigger": "none", "uri": ""} for _ in range(int(events))]
    return paths


def default_blocks():
    gains = bytearray()
    for i in range(GAINS):
        gains += struct.pack("<f", 0.0 if i % 29 == 0 else -100.0)
    mutes = bytes(1 if i % 3 == 0 else 0 for i in range(GAINS))
    return {"/preset/dsp/mixer_gains": bytes(gains), "/preset/dsp/mixer_mutes": mutes}


class Model(oxlen.Model):
    always_status = True
    PRESET_PREFIX = "/preset/"

    def __init__(self, device):
        cfg = device.extra.get("corvan", {})
        self.version = _version(cfg.get("data_model", "corvan_data_model_2.1.json"))
        self.defaults = {**oxlen.DEFAULT_PATHS, **default_paths(device, self.version, cfg.get("events", 8))}
        super().__init__(device, self.defaults)
        self.binary = default_blocks()
        self.echo_numbers = bool(cfg.get("echo_numbers", False))
        self.reboot_silent_s = float(cfg.get("reboot_silent_ms", 3000)) / 1000.0
        self.silent_until = 0.0
        self.metering = False
        self.identify = False
        self.presets = {}
        self.reboots = 0

    def reply(self, data):
        if time.monotonic() < self.silent_until:
            return None
        self._take_live_values()
        return super().reply(data)

    def _take_live_values(self):
        live = self.device.extra.get("aes67", {}).pop("corvan_paths", None)
        for path, value in (live or {}).items():
            where = self._locate(path)
            if where is not None:
                where[0][where[1]] = copy.deepcopy(value)

    def _preset_state(self):
        state = {p: copy.deepcopy(v) for p, v in self.paths.items() if p.startswith(self.PRESET_PREFIX)}
        state.update({p: bytes(b) for p, b in self.binary.items()})
        return state

    def _set(self, path, req, binary):
        value = req.get("value")
        if path == "/control/identify":
            self.identify = bool(value)
        elif path == "/control/req_metering":
            self.metering = True
        elif path == "/control/reboot":
            self.reboots += 1
            self.silent_until = time.monotonic() + self.reboot_silent_s
        elif path == "/control/defaults":
            self.paths.update(copy.deepcopy(self.defaults))
            self.binary = default_blocks()
        elif path == "/control/save_preset":
            self.presets[str(value)] = self._preset_state()
        elif path == "/control/load_preset":
            if str(value) not in self.presets:
                return self._error("set", path)
            for p, v in self.presets[str(value)].items():
                if isinstance(v, bytes):
                    self.binary[p] = v
                else:
                    self.paths[p] = copy.deepcopy(v)
        elif path == "/system/aes67/qos/audio" or path == "/system/aes67/qos/ptp":
            return self._error("set", path)  # read-only parts; the pair is set as one object
        else:
            answer = super()._set(path, req, binary)
            if self.echo_numbers and isinstance(value, int) and not isinstance(value, bool):
                where = self._locate(path)
                if where is not None:
                    return self._ok("set", path, value=value)
            return answer
        return self._ok("set", path, value=value)

    def _set_bin(self, path, req, binary):
        if path in self.binary and len(binary) != len(self.binary[path]):
            return self._error("set_bin", path)
        return super()._set_bin(path, req, binary)

    def meters(self):
        """The level datagram, or None until metering was asked for."""
        if not self.metering:
            return None
        body = bytearray(METER_BYTES)
        body[0] = 0x81
        spans = ((31, 4, -10), (35, 8, -20), (51, 2, -30), (99, 8, -40), (115, 2, -50), (127, 4, -60))
        for start, count, base in spans:
            for i in range(count):
                body[start + i] = (base - i) & 0xFF
        # Level bytes set through "set_aes67" {"values": {"corvan_levels": {"31": -10, ...}}}.
        for where, level in self.device.extra.get("aes67", {}).get("corvan_levels", {}).items():
            if 0 < int(where) < METER_BYTES:
                body[int(where)] = int(level) & 0xFF
        return bytes(body)
