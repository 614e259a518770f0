#!/usr/bin/python3
"""Hostile traffic for the soak (run in the device namespace).

    hostile.py COUNTS_JSON T0_FILE PORTS_FILE MINUTES RATE IFACE_ADDR IFINDEX HOST_ADDR STATS

RATE datagrams a second into the program's ports: mDNS answers (other makers' services, and
our own types' answers for devices that are present anyway), SAP/SDP, AES67 and control-device
status datagrams and conmon replies, as valid packets and mutated: truncated, bit flips, huge
counts, name-compression loops, lengths past the end. PORTS_FILE (written by the host side once
the program runs) lists the program's UDP ports, one a line. The mutations are chosen so that
no valid packet can make a device appear that is not on the network: bit flips touch only
other makers' packets and structural damage; a device's own-type packets are sent only while
it is present and not about to change. Counts of what was sent go to STATS at the end.
"""
import json
import os
import random
import socket
import struct
import sys
import time

import plan as soakplan
from devices import STATUS, SAP, Sender, sim_device, stream_of
from tavro_sim import aes67_layout, conmon_wire, sap

MDNS = ("224.0.0.251", 5353)
CTRL_STATUS = ("239.255.255.255", 49496)
FOREIGN_TYPES = [b"_kestrel-cam._udp", b"_pressbox._tcp", b"_lumivo-light._udp", b"_rigger._tcp"]


def name(text):
    out = b""
    for label in text.split(b"."):
        if label:
            out += bytes([len(label)]) + label
    return out + b"\0"


def rr(owner, rtype, rdata, ttl=120, flush=False):
    cls = 0x8001 if flush else 1
    return owner + struct.pack(">HHIH", rtype, cls, ttl, len(rdata)) + rdata


def response(records):
    return struct.pack(">HHHHHH", 0, 0x8400, 0, len(records), 0, 0) + b"".join(records)


def txt(pairs):
    out = b""
    for k, v in pairs.items():
        item = (k + "=" + v).encode()
        out += bytes([len(item)]) + item
    return out


def service_answer(instance, stype, host, addr, port, props, ttl=120):
    full = instance + b"." + stype + b".local"
    return response([
        rr(name(stype + b".local"), 12, name(full), ttl),
        rr(name(full), 33, struct.pack(">HHH", 0, 0, port) + name(host), ttl, True),
        rr(name(full), 16, txt(props), ttl, True),
        rr(name(host), 1, socket.inet_aton(addr), ttl, True),
    ])


def foreign_pool(rng):
    pool = []
    for i in range(64):
        stype = FOREIGN_TYPES[i % len(FOREIGN_TYPES)]
        pool.append(service_answer(b"unit-%d" % i, stype, b"other-%d.local" % i,
                                   f"192.0.2.{100 + i}", 8000 + i, {"vendor": "Other", "n": str(i)}))
    return pool


# Structural damage to a DNS message; each keeps the header readable.
def huge_counts(p, rng):
    return p[:4] + struct.pack(">HHHH", 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF) + p[12:]


def compression_loop(p, rng):
    # The first answer's owner name becomes a pointer to itself, or two pointers to each other.
    if rng.random() < 0.5:
        return p[:12] + b"\xc0\x0c" + p[12 + len(first_name(p)):]
    return p[:12] + b"\xc0\x0e\xc0\x0c" + p[12:]


def first_name(p):
    i = 12
    while i < len(p) and p[i] != 0 and p[i] < 0xC0:
        i += p[i] + 1
    return p[12:i + 1]


def length_past_end(p, rng):
    # The first record's rdlength claims more than the message holds.
    at = 12 + len(first_name(p)) + 8
    return p[:at] + struct.pack(">H", 0xFFF0) + p[at + 2:] if at + 2 <= len(p) else p


def label_past_end(p, rng):
    return p[:12] + b"\x3f" + p[13:20]


def truncate(p, rng):
    return p[:rng.randrange(1, max(2, len(p)))]


def flip(p, rng):
    b = bytearray(p)
    for _ in range(rng.randint(1, 8)):
        i = rng.randrange(len(b))
        b[i] ^= 1 << rng.randrange(8)
    return bytes(b)


STRUCTURAL = [huge_counts, compression_loop, length_past_end, label_past_end, truncate]


class Hostile:
    def __init__(self, counts, ports_file, host_addr, iface, ifindex):
        self.rng = random.Random(4242)
        self.plan = soakplan.Plan(counts)
        self.sender = Sender(ifindex, iface)
        self.iface = iface
        self.host = host_addr
        self.ports_file = ports_file
        self.ports = []
        self.foreign = foreign_pool(self.rng)
        self.sent = {}
        self.uni = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.uni.setblocking(False)

    def stable(self, kinds, now):
        """A member present now that does not change within 10 s either way."""
        k = self.rng.choice(kinds)
        m = self.rng.choice(self.plan.by_kind[k])
        into = now % soakplan.STEP_S
        if not m.live or into < 10 or into > soakplan.STEP_S - 10 or now - m.since < 10:
            return None
        return m

    def count(self, what):
        self.sent[what] = self.sent.get(what, 0) + 1

    def mdns(self, now):
        r = self.rng.random()
        if r < 0.3:
            self.count("mdns foreign valid")
            p = self.rng.choice(self.foreign)
        elif r < 0.6:
            self.count("mdns foreign bit flips")
            p = flip(self.rng.choice(self.foreign), self.rng)
        elif r < 0.85:
            self.count("mdns foreign structural")
            p = self.rng.choice(STRUCTURAL)(self.rng.choice(self.foreign), self.rng)
        else:
            m = self.stable(("aes", "ctl", "dante"), now)
            if m is None:
                return
            dev = sim_device(m)
            if m.kind == "dante":
                p = service_answer(m.name.encode(), b"_netaudio-arc._udp", m.name.encode() + b".local",
                                   m.address, 4440, {"arcp_vers": "2.6.9", "router_info": "Ulvo"},
                                   soakplan.MDNS_TTL)
            else:
                from tavro_sim.services.velmar_adverts import txt_for
                p = service_answer(m.name.encode(), b"_velmar-ad._udp", m.name.encode() + b".local",
                                   m.address, 49494, txt_for(dev), soakplan.MDNS_TTL)
            self.count("mdns own type structural")
            p = self.rng.choice(STRUCTURAL)(p, self.rng)
        self.sender.send(p, self.iface, MDNS)

    def sap(self, now):
        r = self.rng.random()
        video = {"name": f"cam-feed-{self.rng.randrange(32)}", "media": "video", "port": 5006,
                 "group": "239.70.0.1", "payload": 97, "channels": None}
        if r < 0.3:
            self.count("sap foreign valid")
            self.sender.send(sap.packet(video, "192.0.2.77"), self.iface, SAP)
        elif r < 0.6:
            p = flip(sap.packet(video, "192.0.2.77"), self.rng)
            # A flip may turn it into a deletion: of a session no tree lists.
            self.count("sap foreign bit flips")
            self.sender.send(p, self.iface, SAP)
        else:
            m = self.stable(("sap",), now)
            if m is None:
                return
            p = sap.packet(stream_of(m), m.address)
            kind = self.rng.randrange(3)
            if kind == 0:
                p = p[:self.rng.randrange(1, len(p))]
            elif kind == 1:
                p = p[:1] + bytes([0xFF]) + p[2:]  # authentication length past the end
            else:
                p = bytes([p[0] | 0x10]) + p[1:]  # IPv6 origin that is not there
            self.count("sap own streams structural")
            self.sender.send(p, m.address, SAP)

    def status(self, now):
        m = self.stable(("aes",), now) if self.rng.random() < 0.7 else None
        source = m.address if m else self.iface
        fmt = self.rng.choice([2, 3, 4])
        p = aes67_layout.status_datagram({"format": fmt, "serial": 9,
                                          "stream_status": [1] * self.rng.randrange(4)})
        r = self.rng.random()
        if r < 0.25:
            what = "status valid"
        elif r < 0.5:
            p, what = truncate(p, self.rng), "status truncated"
        elif r < 0.75:
            p, what = flip(p, self.rng), "status bit flips"
        else:
            b = bytearray(p)
            b[3 if fmt == 2 else 7] = 0xFF  # a stream count far past the end
            p, what = bytes(b), "status huge counts"
        if self.rng.random() < 0.1:
            p = bytes([0x81]) + bytes(self.rng.randrange(256) for _ in range(self.rng.randrange(64)))
            what = "status extended garbage"
        self.count(what + (" (known sender)" if m else " (unknown sender)"))
        self.sender.send(p, source, STATUS)
        if self.rng.random() < 0.2:
            c = self.stable(("ctl",), now)
            if c is not None:
                self.count("control status")
                self.sender.send(bytes(self.rng.randrange(256) for _ in range(self.rng.randrange(1, 80))),
                                 c.address, CTRL_STATUS)

    def conmon(self, now):
        if not self.ports:
            if os.path.exists(self.ports_file):
                with open(self.ports_file) as f:
                    self.ports = [int(x) for x in f.read().split() if x.isdigit()]
            if not self.ports:
                return
        body = conmon_wire.dante_body(conmon_wire.DANTE_BODY_VERSION, self.rng.randrange(0x10000),
                                      self.rng.randrange(1 << 32), bytes(self.rng.randrange(64)))
        p = conmon_wire.conmon_message(self.rng.choice([0x0001, 0x0002, 0xFFFF, 0x0100]),
                                       self.rng.randrange(0x10000), 0, os.urandom(8),
                                       "DanteLib", body)
        r = self.rng.random()
        if r < 0.25:
            what = "conmon valid"
        elif r < 0.5:
            p, what = truncate(p, self.rng), "conmon truncated"
        elif r < 0.75:
            p, what = flip(p, self.rng), "conmon bit flips"
        else:
            p, what = p[:2] + struct.pack(">H", 0xFFFF) + p[4:], "conmon length past the end"
        self.count(what)
        try:
            self.uni.sendto(p, (self.host, self.rng.choice(self.ports)))
        except OSError:
            pass

    def one(self, now):
        r = self.rng.random()
        if r < 0.35:
            self.mdns(now)
        elif r < 0.55:
            self.sap(now)
        elif r < 0.8:
            self.status(now)
        else:
            self.conmon(now)


def main():
    counts = json.loads(sys.argv[1])
    t0_file, ports_file, minutes, rate = sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
    iface, ifindex, host_addr, stats = sys.argv[6], int(sys.argv[7]), sys.argv[8], sys.argv[9]
    h = Hostile(counts, ports_file, host_addr, iface, ifindex)
    while not os.path.exists(t0_file):
        time.sleep(0.01)
    with open(t0_file) as f:
        t0 = int(f.read().split()[0]) / 1e9
    end = t0 + minutes * soakplan.STEP_S
    step = 1
    tick = 0.02  # bursts of RATE / 50
    n = 0
    start = time.time()
    while time.time() < end:
        now = time.time() - t0
        while step < minutes and now >= step * soakplan.STEP_S:
            h.plan.step(step * soakplan.STEP_S)
            step += 1
        due = int((time.time() - start) * rate)
        while n < due:
            h.one(now)
            n += 1
        time.sleep(tick)
    with open(stats, "w") as f:
        json.dump({"sent": n, "seconds": time.time() - start, "kinds": h.sent}, f, indent=1)


if __name__ == "__main__":
    main()
