"""The simulator's mDNS responders (python3-zeroconf). Most devices answer through one responder
on the shared interface address ("mdns_interface_address"). A device misconfigured with an
address of no subnet of the link sends from that address, as a real one would: a "compromised"
device, or any device with "announce_from_own_address": true, gets a responder of its own bound
to its address (which must be one of the device side's addresses). Every responder holds a
known-answer list over several packets as a device does (mdns_known_answers)."""
import threading

from . import mdns_known_answers


def from_own_address(dev):
    return bool(dev.address) and bool(dev.extra.get("announce_from_own_address",
                                                    dev.kind == "compromised"))


def own_address_responder(address):
    """A responder whose every answer, unicast ones too, comes from address."""
    from zeroconf import IPVersion, Zeroconf

    class FromOwnAddress(Zeroconf):
        def async_send(self, out, addr=None, port=5353, v6_flow_scope=(), transport=None):
            # A unicast answer would leave through the socket the question came in on, which
            # is bound to no address: the kernel would give it the link's first address. Every
            # answer goes out through the socket bound to the device's address instead.
            super().async_send(out, addr, port, v6_flow_scope, None)

    return FromOwnAddress(interfaces=[address], ip_version=IPVersion.V4Only)


class Responders:
    def __init__(self, shared_address):
        from zeroconf import IPVersion, Zeroconf
        mdns_known_answers.install()
        self._lock = threading.Lock()
        self.shared = Zeroconf(interfaces=[shared_address] if shared_address else None,
                               ip_version=IPVersion.V4Only)
        self._own = {}  # address -> Zeroconf

    def of(self, dev):
        """The responder that sends the device's adverts."""
        if not from_own_address(dev):
            return self.shared
        with self._lock:
            zc = self._own.get(dev.address)
            if zc is None:
                zc = self._own[dev.address] = own_address_responder(dev.address)
            return zc

    def close(self):
        with self._lock:
            every = [self.shared, *self._own.values()]
            self._own.clear()
        for zc in every:
            zc.unregister_all_services()
            zc.close()
