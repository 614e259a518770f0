"""The four-channel multi-I/O AES67 interface: the Oxlen line's JSON (oxlen.py) with its
device, network, status, QoS, PTP, input and output paths, the control actions (identify,
reboot, factory defaults, device presets) and, once metering was asked for, kind 0x81 level
datagrams: byte 0 0x81, inputs from byte 3, pre-fader outputs from 3 + C, post-fader outputs
from 3 + 3C (C channels each)."""
import copy

from . import oxlen

CHANNELS = 4


def default_paths(device, channels):
    return {
        "/system/device_name": device.name,
        "/system/network_mode": "switched",
        "/system/ctrl_network": {"ip_mode": "DHCP", "static_ip": "0.0.0.0",
                                 "static_netmask": "0.0.0.0", "static_gateway": "0.0.0.0"},
        "/system/aes67_network": {"ip_mode": "static", "static_ip": device.address or "192.0.2.30",
                                  "static_netmask": "255.255.255.0", "static_gateway": "0.0.0.0"},
        "/status": {"power": "PoE+", "ptp_offset": 2},
        "/system/aes67/qos": {"audio": 34, "ptp": 46},
        "/system/aes67/ptp": {"domain": 0, "priority1": 128, "priority2": 254},
        "/preset/inputs": [{"phantom_power": False, "pad": "none", "mute": False, "gain": 0}
                           for _ in range(channels)],
        "/preset/outputs": [{"pad": "none", "mute": False, "gain": 0} for _ in range(channels)],
    }


class Model(oxlen.Model):
    channels = CHANNELS
    always_status = True
    PRESET_PATHS = ("/preset/inputs", "/preset/outputs")

    def __init__(self, device):
        self.defaults = {**oxlen.DEFAULT_PATHS, **default_paths(device, self.channels)}
        super().__init__(device, self.defaults)
        self.metering = False
        self.identify = False
        self.presets = {}
        self.reboots = 0

    def _set(self, path, req, binary):
        value = req.get("value")
        if path == "/control/identify":
            self.identify = bool(value)
        elif path == "/control/req_metering":
            self.metering = True
        elif path == "/control/reboot":
            self.reboots += 1
        elif path == "/control/defaults":
            self.paths.update(copy.deepcopy(self.defaults))
        elif path == "/control/save_preset":
            self.presets[str(value)] = {p: copy.deepcopy(self.paths[p]) for p in self.PRESET_PATHS}
        elif path == "/control/load_preset":
            if str(value) not in self.presets:
                return self._error("set", path)
            self.paths.update(copy.deepcopy(self.presets[str(value)]))
        else:
            return super()._set(path, req, binary)
        return self._ok("set", path, value=value)

    def meters(self):
        """The level datagram, or None until metering was asked for."""
        if not self.metering:
            return None
        c = self.channels
        body = bytearray(3 + 4 * c)
        body[0] = 0x81
        for i in range(c):
            body[3 + i] = (-10 - i) & 0xFF           # inputs
            body[3 + c + i] = (-20 - i) & 0xFF       # pre-fader outputs
            body[3 + 3 * c + i] = (-30 - i) & 0xFF   # post-fader outputs
        return bytes(body)
