"""mDNS adverts of simulated Dante devices, published with python3-zeroconf.

Each device of kind "dante" gets its routing ("_netaudio-arc._udp"), conmon
("_netaudio-cmc._udp") and channel ("_netaudio-chan._udp", "<channel>@<device>") services.
The device's "dante" object in the device list may set: arc_port, cmc_port, process, device_id
(16 hex digits), vendor_id, manufacturer_id, model_id, tx_channels (list of names), rate, enc,
and "txt" overrides per service kind ("arc", "cmc", "chan").
"tx_labels" maps a channel id ("1", ...) to a label advertised beside its default name;
"advertise_channels": false leaves the channel services out.
Optional adverts: "safe_mode" (value of "safe", "_dante-safe._udp"), "upgrade_mode" (value of
"upgr", "_dante-upgr._udp") and "via" ({"port", "vers_min", "vers_curr"}, "_netaudio-via._tcp").
"""
import socket
import threading
import time

from zeroconf import NonUniqueNameException

from ..mdns_responders import Responders
from ..mdns_together import register_all

ARC = "_netaudio-arc._udp.local."
CMC = "_netaudio-cmc._udp.local."
CHAN = "_netaudio-chan._udp.local."
SAFE = "_dante-safe._udp.local."
UPGR = "_dante-upgr._udp.local."
VIA = "_netaudio-via._tcp.local."
GOODBYE_SETTLE = 2.0  # a goodbye record lives on for one second in the listeners' caches


def register_again(zc, info, tries=8):
    """Registers a name this device held before: until the goodbye of its own earlier records
    has left the responder's cache (a second or so, longer on a busy machine) the probe still
    sees the name as taken."""
    for attempt in range(tries):
        try:
            zc.register_service(info, allow_name_change=False)
            return
        except NonUniqueNameException:
            if attempt == tries - 1:
                raise
            time.sleep(0.5)


def dante_txt(dev):
    d = dev.extra.get("dante", {})
    device_id = d.get("device_id", dev.mac.replace(":", "")[:6] + "fffe" + dev.mac.replace(":", "")[6:])
    arc = {
        "arcp_vers": d.get("arcp_vers", "2.6.9"),
        "arcp_min": d.get("arcp_min", "1.1.0"),
        "router_vers": d.get("router_vers", "3.5.7"),
        "router_info": d.get("router_info", "Ulvo"),
        "mf": d.get("manufacturer_id", "VelmarT"),
        "model": d.get("model_id", dev.model[:8] or "MODEL"),
    }
    cmc = {
        "cmcp_vers": d.get("cmcp_vers", "1.2.0"),
        "cmcp_min": d.get("cmcp_min", "1.0.0"),
        "id": device_id.ljust(16, "0")[:16],
        "process": str(d.get("process", 0)),
        "vid": d.get("vendor_id", "VelmarT"),
        "mf": d.get("manufacturer_id", "VelmarT"),
        "model": d.get("model_id", dev.model[:8] or "MODEL"),
        "server_vers": d.get("server_vers", "3.5.7"),
        "channels": d.get("channels_hex", "%x" % len(d.get("tx_channels", []))),
    }
    txt = d.get("txt", {})
    arc.update(txt.get("arc", {}))
    cmc.update(txt.get("cmc", {}))
    return arc, cmc


def chan_txt(dev, index):
    d = dev.extra.get("dante", {})
    txt = {"id": str(index + 1), "rate": str(d.get("rate", 48000)), "enc": d.get("enc", "24"),
           "latency_ns": "1000000"}
    if d.get("default_names", True):
        txt["default"] = None
    txt.update(d.get("txt", {}).get("chan", {}))
    return txt


class DanteAdverts:
    def __init__(self, sim):
        from zeroconf import ServiceInfo
        self._ServiceInfo = ServiceInfo
        self.sim = sim
        self.responders = Responders(sim.config.settings.get("mdns_interface_address"))
        self.lock = threading.Lock()
        self.infos = {}  # device name -> [ServiceInfo]
        devs = [d for d in sim.config.devices if d.kind == "dante" and not d.extra.get("unannounced")]
        if sim.config.settings.get("adverts_parallel"):
            # A large device set: every service probes and announces at once, not one after
            # the other (some seconds each).
            self._announce_together(devs)
        else:
            for dev in devs:
                self.announce(dev)

    def _infos(self, dev):
        d = dev.extra.get("dante", {})
        host = dev.extra.get("hostname", dev.name) + ".local."
        addr = [socket.inet_aton(dev.address or "192.0.2.2")]
        arc, cmc = dante_txt(dev)
        infos = [
            self._ServiceInfo(ARC, f"{dev.name}.{ARC}", addresses=addr,
                              port=int(d.get("arc_port", 4440)), properties=arc, server=host),
            self._ServiceInfo(CMC, f"{dev.name}.{CMC}", addresses=addr,
                              port=int(d.get("cmc_port", 8810)), properties=cmc, server=host),
        ]
        # A unit with many channels may leave their adverts out: registering each takes a while,
        # and the names are read over ARCP as well.
        chans = d.get("tx_channels", []) if d.get("advertise_channels", True) else []
        for i, ch in enumerate(chans):
            infos.append(self._ServiceInfo(CHAN, f"{ch}@{dev.name}.{CHAN}", addresses=addr,
                                           port=int(d.get("arc_port", 4440)),
                                           properties=chan_txt(dev, i), server=host))
        for key, label in d.get("tx_labels", {}).items():
            txt = chan_txt(dev, int(key) - 1)
            txt.pop("default", None)
            infos.append(self._ServiceInfo(CHAN, f"{label}@{dev.name}.{CHAN}", addresses=addr,
                                           port=int(d.get("arc_port", 4440)), properties=txt,
                                           server=host))
        ident = {"id": dante_txt(dev)[1]["id"], "process": str(d.get("process", 0))}
        if d.get("safe_mode") is not None:
            infos.append(self._ServiceInfo(SAFE, f"{dev.name}.{SAFE}", addresses=addr,
                                           port=int(d.get("safe_port", 8700)),
                                           properties=dict(ident, safe=str(d["safe_mode"])),
                                           server=host))
        if d.get("upgrade_mode") is not None:
            infos.append(self._ServiceInfo(UPGR, f"{dev.name}.{UPGR}", addresses=addr,
                                           port=int(d.get("upgrade_port", 8701)),
                                           properties=dict(ident, upgr=str(d["upgrade_mode"])),
                                           server=host))
        via = d.get("via")
        if via is not None:
            infos.append(self._ServiceInfo(VIA, f"{dev.name}.{VIA}", addresses=addr,
                                           port=int(via.get("port", 9000)),
                                           properties=dict(ident, vers_min=via.get("vers_min", "1.0.0"),
                                                           vers_curr=via.get("vers_curr", "1.0.0")),
                                           server=host))
        return infos

    def update(self, dev):
        """Publishes the device's changed adverts as a device does: a changed service says
        goodbye and is announced again, new ones are registered, vanished ones withdrawn."""
        zc = self.responders.of(dev)
        with self.lock:
            old = {i.name: i for i in self.infos.get(dev.name, [])}
            infos = []
            fresh = []
            for info in self._infos(dev):
                was = old.get(info.name)
                if was is not None and was.properties == info.properties and was.port == info.port:
                    infos.append(was)
                    continue
                if was is not None:
                    zc.unregister_service(was)
                fresh.append(info)
            if any(i.name in old for i in fresh):
                time.sleep(GOODBYE_SETTLE)  # browsers drop the goodbye records first
            for info in fresh:
                register_again(zc, info)
                infos.append(info)
            for name, info in old.items():
                if name not in {i.name for i in infos}:
                    zc.unregister_service(info)
            self.infos[dev.name] = infos
        self.sim.log("dante_update", device=dev.name, services=[i.name for i in infos])

    def announce(self, dev, only_channels=False):
        zc = self.responders.of(dev)
        with self.lock:
            old = self.infos.pop(dev.name, [])
            for info in old:
                zc.unregister_service(info)
            infos = self._infos(dev)
            if only_channels:
                infos = [i for i in infos if i.type == CHAN]
            for info in infos:
                register_again(zc, info)
            self.infos[dev.name] = infos
        self.sim.log("dante_announce", device=dev.name, services=[i.name for i in infos])

    def _announce_together(self, devs):
        per_dev = [(dev, self._infos(dev)) for dev in devs]
        by_responder = {}
        for dev, infos in per_dev:
            by_responder.setdefault(self.responders.of(dev), []).extend(infos)
        for zc, some in by_responder.items():
            register_all(zc, some)
        with self.lock:
            for dev, infos in per_dev:
                self.infos[dev.name] = infos
        for dev, infos in per_dev:
            self.sim.log("dante_announce", device=dev.name, services=[i.name for i in infos])

    def withdraw(self, name):
        with self.lock:
            infos = self.infos.pop(name, [])
            if infos:
                zc = self.responders.of(self.sim.config.device(name))
                for info in infos:
                    zc.unregister_service(info)
        self.sim.log("dante_withdraw", device=name)
        return bool(infos)

    def stop(self):
        self.responders.close()


_service = None


def _op_withdraw(sim, req):
    """{"op": "dante_withdraw", "device": name}: goodbye packets for all the device's services."""
    return {"ok": _service is not None and _service.withdraw(req.get("device", ""))}


def _op_announce(sim, req):
    """{"op": "dante_announce", "device": name}: (re)announce the device. With "only": "channels"
    only its channel adverts, as a browser sees a device whose channel advert is resolved before
    its own ones; a later "dante_update" without fields publishes the rest."""
    dev = sim.config.device(req.get("device", ""))
    if dev is None or _service is None:
        return {"ok": False, "error": "no such device"}
    _service.announce(dev, only_channels=req.get("only") == "channels")
    return {"ok": True}


def _op_update(sim, req):
    """{"op": "dante_update", "device": name, "dante": {...}}: merges the fields into the
    device's "dante" object and publishes what changed."""
    dev = sim.config.device(req.get("device", ""))
    if dev is None or _service is None:
        return {"ok": False, "error": "no such device"}
    d = dev.extra.setdefault("dante", {})
    for key, value in dict(req.get("dante", {})).items():
        if value is None:
            d.pop(key, None)
        else:
            d[key] = value
    _service.update(dev)
    return {"ok": True}


CONTROL_OPS = {"dante_withdraw": _op_withdraw, "dante_announce": _op_announce,
               "dante_update": _op_update}


def start(sim):
    global _service
    if not sim.enabled("dante_adverts"):
        return None
    if not any(d.kind == "dante" for d in sim.config.devices):
        return None
    _service = DanteAdverts(sim)
    return _service
