"""Run on the host side of the test network while the simulator runs farcheck.json on the
device side: a device with an address of no subnet of the link answers from that address,
multicast and unicast answers alike; the others answer from the shared address."""
import os
import socket
import struct
import sys
import time

HOST = os.environ.get("TESTNET_HOST_ADDR", "192.0.2.1")
TYPE = "_velmar-ad._udp.local."
IP_PKTINFO = 8  # Linux; the socket module does not name it


def query(unicast):
    name = b"".join(bytes([len(p)]) + p.encode() for p in TYPE.rstrip(".").split(".")) + b"\0"
    return struct.pack(">6H", 0, 0, 1, 0, 0, 0) + name + struct.pack(">HH", 12, 0x8001 if unicast else 1)


def senders(keys, seconds):
    """{(label, multicast or unicast): source addresses} of the answers naming each device,
    while a plain socket asks for the service type each second, by turns for a multicast and
    for a unicast answer: until every key has been seen for two seconds more, or seconds
    have passed."""
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    s.setsockopt(socket.IPPROTO_IP, IP_PKTINFO, 1)
    s.bind(("", 5353))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                 struct.pack("4s4s", socket.inet_aton("224.0.0.251"), socket.inet_aton(HOST)))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(HOST))
    s.settimeout(0.2)
    seen = {}
    asked, turn = 0.0, 0
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if keys <= set(seen) and deadline - time.monotonic() > 2:
            deadline = time.monotonic() + 2
        if time.monotonic() - asked > 1:
            s.sendto(query(turn % 2 == 1), ("224.0.0.251", 5353))
            asked, turn = time.monotonic(), turn + 1
        try:
            data, anc, _, sender = s.recvmsg(9000, 256)
        except socket.timeout:
            continue
        if len(data) < 3 or not data[2] & 0x80:
            continue
        to = next((socket.inet_ntoa(d[8:12]) for level, kind, d in anc
                   if level == socket.IPPROTO_IP and kind == IP_PKTINFO), "")
        road = "multicast" if to == "224.0.0.251" else "unicast"
        for label in ("Near-1", "Far-1"):
            if bytes([len(label)]) + label.encode() in data:
                seen.setdefault((label, road), set()).add(sender[0])
    s.close()
    return seen


def main():
    want = {("Near-1", "multicast"): {"192.0.2.2"}, ("Near-1", "unicast"): {"192.0.2.2"},
            ("Far-1", "multicast"): {"198.51.100.7"}, ("Far-1", "unicast"): {"198.51.100.7"}}
    seen = senders(set(want), 30)
    if seen != want:
        print("FAIL: answers came from", {f"{k[0]} {k[1]}": sorted(v) for k, v in seen.items()})
        sys.exit(1)
    print("sim: the far device answers from its own address, multicast and unicast")


if __name__ == "__main__":
    main()
