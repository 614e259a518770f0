"""Run on the host side of the test network while the simulator runs on the device side:
the adverts, SAP, status multicasts and configuration answers of the simulated devices
arrive as an independent peer (python3-zeroconf) and plain sockets see them."""
import os
import socket
import struct
import sys
import time

from zeroconf import IPVersion, ServiceBrowser, ServiceListener, Zeroconf

HOST = os.environ.get("TESTNET_HOST_ADDR", "192.0.2.1")
TYPE = "_velmar-ad._udp.local."


class Listener(ServiceListener):
    def __init__(self):
        self.seen = {}

    def add_service(self, zc, type_, name):
        info = zc.get_service_info(type_, name, timeout=3000)
        if info:
            self.seen[name] = info

    update_service = add_service

    def remove_service(self, zc, type_, name):
        self.seen.pop(name, None)


def fail(msg):
    print("FAIL:", msg)
    sys.exit(1)


def main():
    zc = Zeroconf(interfaces=[HOST], ip_version=IPVersion.V4Only)
    listener = Listener()
    ServiceBrowser(zc, TYPE, listener)
    dante = Listener()
    for t in ("_netaudio-arc._udp.local.", "_netaudio-cmc._udp.local.", "_netaudio-chan._udp.local."):
        ServiceBrowser(zc, t, dante)

    status = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    status.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    status.bind(("239.255.255.255", 49495))
    status.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                      struct.pack("4s4s", socket.inet_aton("239.255.255.255"), socket.inet_aton(HOST)))
    status.settimeout(5)
    data, sender = status.recvfrom(2048)
    if data[:2] != bytes([0x80, 3]) or sender[0] != "192.0.2.10":
        fail(f"status {data.hex()} from {sender}")

    sapsock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sapsock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sapsock.bind(("239.255.255.255", 9875))
    sapsock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                       struct.pack("4s4s", socket.inet_aton("239.255.255.255"), socket.inet_aton(HOST)))
    sapsock.settimeout(5)
    data, sender = sapsock.recvfrom(2048)
    if data[0] != 0x20 or b"s=AES-1 Stage" not in data or sender[0] != "192.0.2.10":
        fail(f"SAP {data!r} from {sender}")

    cfg = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    cfg.settimeout(3)
    cfg.sendto(b"\x02", ("192.0.2.10", 49495))
    blocks = sorted(cfg.recvfrom(2048)[0][3] for _ in range(5))
    if blocks != [0, 1, 2, 3, 4]:
        fail(f"config blocks {blocks}")

    deadline = time.monotonic() + 10
    want = {f"AES-1.{TYPE}", f"Ctrl-1.{TYPE}"}
    while time.monotonic() < deadline and not want <= set(listener.seen):
        time.sleep(0.1)
    if not want <= set(listener.seen):
        fail(f"adverts seen: {sorted(listener.seen)}")
    info = listener.seen[f"AES-1.{TYPE}"]
    props = {k.decode(): v.decode() for k, v in info.properties.items()}
    if props.get("ProductFamily") != "taAES67" or props.get("mac_addr") != "00:11:22:33:44:55":
        fail(f"TXT {props}")
    if socket.inet_ntoa(info.addresses[0]) != "192.0.2.10":
        fail("address")
    if listener.seen[f"Ctrl-1.{TYPE}"].properties.get(b"ProductFamily") != b"Oxlen-Control":
        fail("control family")
    want = {"Marvo-1._netaudio-arc._udp.local.", "Marvo-1._netaudio-cmc._udp.local.",
            "Mic 1@Marvo-1._netaudio-chan._udp.local.", "Mic 2@Marvo-1._netaudio-chan._udp.local."}
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and not want <= set(dante.seen):
        time.sleep(0.1)
    if not want <= set(dante.seen):
        fail(f"Dante adverts seen: {sorted(dante.seen)}")
    arc = dante.seen["Marvo-1._netaudio-arc._udp.local."]
    cmc = dante.seen["Marvo-1._netaudio-cmc._udp.local."].properties
    chan = dante.seen["Mic 2@Marvo-1._netaudio-chan._udp.local."].properties
    if arc.port != 4440 or cmc.get(b"process") != b"3" or cmc.get(b"channels") != b"2":
        fail(f"Dante TXT {arc.port} {cmc}")
    if chan.get(b"id") != b"2" or b"default" not in chan or chan[b"default"] is not None:
        fail(f"channel TXT {chan}")
    arcp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    arcp.settimeout(3)
    arcp.sendto(struct.pack(">HHHHH", 0x2801, 10, 1, 0x1000, 0), ("192.0.2.12", 4440))
    caps, sender = arcp.recvfrom(1400)
    if sender != ("192.0.2.12", 4440) or struct.unpack_from(">HH", caps, 12) != (2, 1):
        fail(f"ARCP capabilities {caps.hex()} from {sender}")
    zc.close()
    print("sim: ARCP, AES67, control and Dante adverts, status, SAP and configuration seen from the host side")


if __name__ == "__main__":
    main()
