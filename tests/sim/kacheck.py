"""Run on the host side of the test network while the simulator runs kacheck.json on the
device side: the simulated devices leave out of their answers what the question's known-answer
list already holds at no less than half its true TTL, also when the list goes on in a second
packet (TC set on the first) and when another question or list comes between the two, and
answer it as usual otherwise. Ka-2 answers from an address of its own, through a responder of its own."""
import os
import socket
import struct
import sys
import time

HOST = os.environ.get("TESTNET_HOST_ADDR", "192.0.2.1")
GROUP = ("224.0.0.251", 5353)
TYPE = "_netaudio-arc._udp.local."
DEVICES = ("Ka-1", "Ka-2", "Ka-3")
PTR, IN, TC = 12, 1, 0x0200


def encode(name):
    return b"".join(bytes([len(p)]) + p.encode() for p in name.rstrip(".").split(".")) + b"\0"


OTHER = "_velmar-ad._udp.local."  # a type no device here has


def instance(dev, of=TYPE):
    return f"{dev}.{of}"


def query(known, ttl, question=True, truncated=False, of=TYPE):
    """A question for the PTR records of type of (unless question is False: a continuation of
    the known-answer list), listing the PTR record of each device in known with ttl."""
    head = struct.pack(">6H", 0, TC if truncated else 0, 1 if question else 0, len(known), 0, 0)
    body = encode(of) + struct.pack(">HH", PTR, IN) if question else b""
    for dev in known:
        target = encode(instance(dev, of))
        body += encode(of) + struct.pack(">HHIH", PTR, IN, ttl, len(target)) + target
    return head + body


def read_name(data, at):
    labels, jumped, end = [], False, at
    for _ in range(64):
        n = data[at]
        if n & 0xC0 == 0xC0:
            if not jumped:
                end = at + 2
            at, jumped = ((n & 0x3F) << 8) | data[at + 1], True
            continue
        if n == 0:
            return ".".join(labels) + ".", (end if jumped else at + 1)
        labels.append(data[at + 1:at + 1 + n].decode(errors="replace"))
        at += 1 + n
    raise ValueError("name too long")


def answered_ptrs(data):
    """{target: ttl} of the PTR records for TYPE in a response's answer section."""
    _, flags, qd, an = struct.unpack_from(">4H", data)
    if not flags & 0x8000:
        return {}
    at = 12
    for _ in range(qd):
        at = read_name(data, at)[1] + 4
    found = {}
    for _ in range(an):
        owner, at = read_name(data, at)
        rtype, _, ttl, rdlen = struct.unpack_from(">HHIH", data, at)
        at += 10
        if rtype == PTR and owner.lower() == TYPE.lower():
            found[read_name(data, at)[0]] = ttl
        at += rdlen
    return found


class Asker:
    def __init__(self):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(("", 5353))
        s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                     struct.pack("4s4s", socket.inet_aton(GROUP[0]), socket.inet_aton(HOST)))
        s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(HOST))
        s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 255)
        s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_LOOP, 0)
        self.s = s

    def ask(self, packets, listen_s):
        """Sends the packets 20 ms apart; {device: ttl} of the PTR answers heard until
        listen_s after the last."""
        for i, p in enumerate(packets):
            if i:
                time.sleep(0.02)
            self.s.sendto(p, GROUP)
        return self.listen(listen_s)

    def listen(self, listen_s):
        heard = {}
        deadline = time.monotonic() + listen_s
        while (left := deadline - time.monotonic()) > 0:
            self.s.settimeout(left)
            try:
                data, _ = self.s.recvfrom(9000)
            except socket.timeout:
                break
            for target, ttl in answered_ptrs(data).items():
                for dev in DEVICES:
                    if target.lower() == instance(dev).lower():
                        heard[dev] = ttl
        return heard


def main():
    asker = Asker()
    # Until every device has registered: the plain question, each answer heard.
    deadline = time.monotonic() + 40
    heard = {}
    while set(heard) != set(DEVICES):
        if time.monotonic() > deadline:
            print("FAIL: not every device answered the plain question:", sorted(heard))
            return 1
        heard.update(asker.ask([query([], 0)], 1.0))
    true_ttl = min(heard.values())
    half = true_ttl // 2
    # A responder multicasts a record at most once a second: each case starts after a pause,
    # in which a late answer to the case before is heard and set aside.
    cases = [
        ("no known answers", [query([], 0)], set(DEVICES)),
        ("two known at the full TTL", [query(["Ka-1", "Ka-2"], true_ttl)], {"Ka-3"}),
        ("two known above half the TTL", [query(["Ka-1", "Ka-2"], half + 5)], {"Ka-3"}),
        ("two known below half the TTL", [query(["Ka-1", "Ka-2"], half - 5)], set(DEVICES)),
        ("known answers over two packets",
         [query(["Ka-1"], true_ttl, truncated=True), query(["Ka-2"], true_ttl, question=False)],
         {"Ka-3"}),
        # The querier asks of another type in the middle of the list: the list still holds.
        ("another question inside a list",
         [query(["Ka-1"], true_ttl, truncated=True), query([], 0, of=OTHER),
          query(["Ka-2"], true_ttl, question=False)],
         {"Ka-3"}),
        # ... or begins another list, which ends first.
        ("another list ending inside a list",
         [query(["Ka-1"], true_ttl, truncated=True),
          query(["Other-1"], true_ttl, truncated=True, of=OTHER),
          query(["Other-2"], true_ttl, question=False, of=OTHER),
          query(["Ka-2"], true_ttl, question=False)],
         {"Ka-3"}),
        ("a truncated list with no continuation",
         [query(["Ka-3"], true_ttl, truncated=True)], {"Ka-1", "Ka-2"}),
    ]
    failed = 0
    for name, packets, want in cases:
        asker.listen(1.5)
        got = set(asker.ask(packets, 2.0))
        ok = got == want
        failed += not ok
        print(f"{'ok' if ok else 'FAIL'}: {name}: answered {sorted(got)}, wanted {sorted(want)}")
    if failed:
        return 1
    print(f"sim: known answers suppress the answers they hold (true TTL {true_ttl} s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
