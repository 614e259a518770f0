"""SAP announcements of the devices' AES67 streams to 239.255.255.255:9875.

A device's "sap_streams" list in the device list gives its streams (see sap.sdp_for).
"""
import socket
import threading

from .. import sap

SAP_GROUP = "239.255.255.255"
SAP_PORT = 9875


class SapAnnouncer:
    def __init__(self, sim):
        self.sim = sim
        s = sim.config.settings
        self.group = s.get("sap_group", SAP_GROUP)
        self.port = int(s.get("sap_port", SAP_PORT))
        self.interval = float(s.get("sap_interval_ms", 1000)) / 1000.0
        self.stopped = set()  # (device, stream name) no longer announced
        self.lock = threading.Lock()
        self.stop_event = threading.Event()
        self.thread = threading.Thread(target=self._loop, daemon=True)
        self.thread.start()

    def _streams(self):
        for dev in self.sim.config.devices:
            for stream in dev.extra.get("sap_streams", []):
                yield dev, stream

    def send(self, dev, stream, delete=False):
        origin = dev.address or "192.0.2.2"
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            if dev.address:
                s.bind((dev.address, 0))
                s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(dev.address))
            s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 1)
            s.sendto(sap.packet(stream, origin, delete), (self.group, self.port))
        self.sim.log("sap_delete" if delete else "sap_announce", device=dev.name,
                     stream=stream["name"])

    def _loop(self):
        while True:
            for dev, stream in self._streams():
                # Checked and sent under one lock: a stream stopped in between would be
                # announced again after its deletion.
                with self.lock:
                    if (dev.name, stream["name"]) in self.stopped:
                        continue
                    try:
                        self.send(dev, stream)
                    except OSError as e:
                        self.sim.log("sap_error", device=dev.name, error=str(e))
            if self.stop_event.wait(self.interval):
                return

    def stop_stream(self, name, delete):
        found = False
        for dev, stream in self._streams():
            if stream["name"] == name:
                found = True
                with self.lock:
                    self.stopped.add((dev.name, name))
                    if delete:
                        self.send(dev, stream, delete=True)
        return found

    def stop(self):
        self.stop_event.set()
        self.thread.join(timeout=2)


_service = None


def _op_stop(sim, req):
    """{"op": "sap_stop", "stream": name, "delete": bool}: stop announcing (and send a deletion)."""
    ok = _service is not None and _service.stop_stream(req.get("stream", ""),
                                                       bool(req.get("delete", False)))
    return {"ok": ok}


CONTROL_OPS = {"sap_stop": _op_stop}


def start(sim):
    global _service
    if not sim.enabled("sap_announcer"):
        return None
    if not any(d.extra.get("sap_streams") for d in sim.config.devices):
        return None
    _service = SapAnnouncer(sim)
    return _service
