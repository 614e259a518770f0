"""mDNS adverts of the maker's AES67 and control devices ("_velmar-ad._udp.local."), published
with python3-zeroconf, an independent mDNS implementation."""
import asyncio
import socket
import threading

from ..mdns_responders import Responders
from ..mdns_together import register_all

SERVICE_TYPE = "_velmar-ad._udp.local."

FAMILIES = {"aes67": "taAES67", "oxlen": "Oxlen-AES67", "control": "Oxlen-Control"}


def txt_for(dev):
    """The TXT keys of one device; "txt" in the device list overrides or adds keys."""
    family = FAMILIES.get("oxlen" if dev.kind == "aes67" and dev.extra.get("family") == 1
                          else dev.kind, dev.extra.get("product_family", "taAES67"))
    txt = {
        "Manufacturer": dev.extra.get("manufacturer", "Velmar Dude"),
        "ProductFamily": dev.extra.get("product_family", family),
        "ProductID": dev.product_id or "00:00:00:00:00:00:00:01",
        "Model": dev.model,
        "Capabilities": dev.extra.get("capabilities", "0"),
        "ProductVersion": dev.versions.get("product", "1.0.0"),
        "MCUVersion": dev.versions.get("mcu", "1.0.0"),
        "comm_rel_ver": dev.versions.get("comm_rel", "1"),
        "mac_addr": dev.mac,
    }
    txt.update(dev.extra.get("txt", {}))
    return {k: v for k, v in txt.items() if v is not None}


class VelmarAdverts:
    def __init__(self, sim):
        from zeroconf import ServiceInfo
        self._ServiceInfo = ServiceInfo
        self.sim = sim
        self.responders = Responders(sim.config.settings.get("mdns_interface_address"))
        self.lock = threading.Lock()
        self.infos = {}
        devs = [d for d in sim.config.devices
                if d.kind in ("aes67", "control", "compromised") and not d.extra.get("unannounced")]
        if sim.config.settings.get("adverts_parallel"):
            # A large device set: every service probes and announces at once.
            self._announce_together(devs)
        else:
            for dev in devs:
                self.announce(dev)

    def info_for(self, dev):
        host = dev.extra.get("hostname", dev.name.replace(" ", "-")) + ".local."
        return self._ServiceInfo(
            SERVICE_TYPE, f"{dev.name}.{SERVICE_TYPE}",
            addresses=[socket.inet_aton(dev.address or "192.0.2.2")],
            port=int(dev.extra.get("mdns_port", 49494)), properties=txt_for(dev), server=host)

    def announce(self, dev):
        with self.lock:
            info = self.info_for(dev)
            zc = self.responders.of(dev)
            if dev.name in self.infos:
                zc.update_service(info)
            else:
                zc.register_service(info, allow_name_change=False)
            self.infos[dev.name] = info
        self.sim.log("mdns_announce", device=dev.name, txt=txt_for(dev))

    def _announce_together(self, devs):
        infos = [(dev, self.info_for(dev)) for dev in devs]
        by_responder = {}
        for dev, info in infos:
            by_responder.setdefault(self.responders.of(dev), []).append(info)
        for zc, some in by_responder.items():
            register_all(zc, some)
        with self.lock:
            for dev, info in infos:
                self.infos[dev.name] = info
        for dev, _ in infos:
            self.sim.log("mdns_announce", device=dev.name, txt=txt_for(dev))

    def renumber(self, dev, restart):
        """The device's records again, with its new address record. Live, they are announced as
        an update; after a restart the device has forgotten what it published and probes and
        announces as at start-up, with the same TXT record. No goodbye goes out for the old
        address either way."""
        with self.lock:
            info = self.info_for(dev)
            zc = self.responders.of(dev)
            old = self.infos.get(dev.name)
            if restart and old is not None:
                async def forget():
                    # what it published and what it heard of itself
                    zc.registry.async_remove(old)
                    heard = [r for r in zc.cache.async_entries_with_name(old.type)
                             if getattr(r, "alias", None) == old.name]
                    for name in (old.name, old.server):
                        heard += list(zc.cache.async_entries_with_name(name))
                    zc.cache.async_remove_records(heard)
                asyncio.run_coroutine_threadsafe(forget(), zc.loop).result(5)
                zc.register_service(info, allow_name_change=False)
            else:
                zc.update_service(info)
            self.infos[dev.name] = info
        self.sim.log("mdns_renumber", device=dev.name, address=dev.address, restart=restart)

    def withdraw(self, name):
        with self.lock:
            info = self.infos.pop(name, None)
            if info is not None:
                self.responders.of(self.sim.config.device(name)).unregister_service(info)
        self.sim.log("mdns_withdraw", device=name)
        return info is not None

    def stop(self):
        with self.lock:
            self.infos.clear()
        self.responders.close()


_service = None


def _op_withdraw(sim, req):
    """{"op": "mdns_withdraw", "device": name}: goodbye packets for the device's service."""
    return {"ok": _service is not None and _service.withdraw(req.get("device", ""))}


def _op_announce(sim, req):
    """{"op": "mdns_announce", "device": name, "txt": {...}}: (re)announce, optionally new TXT."""
    dev = sim.config.device(req.get("device", ""))
    if dev is None or _service is None:
        return {"ok": False, "error": "no such device"}
    dev.extra.setdefault("txt", {}).update(req.get("txt", {}))
    _service.announce(dev)
    return {"ok": True}


def _op_renumber(sim, req):
    """{"op": "mdns_renumber", "device": name, "address": new, "restart": bool}: the device takes
    a new address (which must be one of the device side's); its command socket and status
    datagrams move along, and its adverts follow (see VelmarAdverts.renumber)."""
    dev = sim.config.device(req.get("device", ""))
    if dev is None or _service is None or not req.get("address"):
        return {"ok": False, "error": "no such device"}
    dev.address = req["address"]
    commands = sim.services.get("udp_command")
    if commands is not None:
        commands.move(dev)
    _service.renumber(dev, bool(req.get("restart")))
    return {"ok": True}


CONTROL_OPS = {"mdns_withdraw": _op_withdraw, "mdns_announce": _op_announce,
               "mdns_renumber": _op_renumber}


def start(sim):
    global _service
    if not sim.enabled("velmar_adverts"):
        return None
    if not any(d.kind in ("aes67", "control", "compromised") for d in sim.config.devices):
        return None
    _service = VelmarAdverts(sim)
    return _service
