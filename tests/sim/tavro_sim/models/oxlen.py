"""Devices of the Oxlen AES67 line: JSON requests {"get": path} and {"set": path, "value": v}
answered with {"result": "OK", "cmd": ..., "param": path, "value": ...}.

The device's "oxlen" object in the device list holds its paths and values; the discovery paths
default to two transmit channels, no receive URIs and one stream.
"""
import json

DEFAULT_PATHS = {
    "/system/aes67/tx_channels": [{"name": "TX 1"}, {"name": "TX 2"}],
    "/system/aes67/rx_uris": [],
    "/system/aes67/streams": [{"name": "Stream 1", "num_channels": 2, "channels": [1, 2],
                               "mcast_ip": "239.69.0.1", "mcast_enable": True}],
}


class Model:
    def __init__(self, device):
        self.device = device
        self.paths = dict(DEFAULT_PATHS)
        self.paths.update(device.extra.get("oxlen", {}).get("paths", {}))

    def reply(self, data):
        try:
            req = json.loads(data.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            return json.dumps({"result": "ERROR", "error": "not JSON"}).encode()
        if not isinstance(req, dict):
            return json.dumps({"result": "ERROR", "error": "not an object"}).encode()
        if "get" in req:
            path = req["get"]
            if path not in self.paths:
                return json.dumps({"result": "ERROR", "cmd": "get", "param": path}).encode()
            return json.dumps({"result": "OK", "cmd": "get", "param": path,
                               "value": self.paths[path]}).encode()
        if "set" in req:
            path = req["set"]
            self.paths[path] = req.get("value")
            return json.dumps({"result": "OK", "cmd": "set", "param": path}).encode()
        return json.dumps({"result": "ERROR", "error": "no get or set"}).encode()
