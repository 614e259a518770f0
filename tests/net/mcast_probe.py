"""Send or receive IPv4 multicast datagrams on one interface address (test network probe)."""
import argparse
import socket
import struct
import sys
import time


def parse_target(text):
    group, port = text.rsplit(":", 1)
    return group, int(port)


def receive(args):
    socks = []
    for group, port in map(parse_target, args.targets):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind((group, port))
        mreq = struct.pack("4s4s", socket.inet_aton(group), socket.inet_aton(args.iface))
        s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, mreq)
        s.settimeout(0.1)
        socks.append((s, group, port))
    pending = {(g, p) for _, g, p in socks}
    deadline = time.monotonic() + args.timeout
    with open(args.out, "w") as out:
        out.write("ready\n")
        out.flush()
        while pending and time.monotonic() < deadline:
            for s, group, port in socks:
                try:
                    data, sender = s.recvfrom(2048)
                except socket.timeout:
                    continue
                if data == args.payload.encode() and (group, port) in pending:
                    pending.discard((group, port))
                    out.write(f"{group}:{port} from {sender[0]}\n")
                    out.flush()
    return 0 if not pending else 1


def send(args):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
    s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(args.iface))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 1)
    deadline = time.monotonic() + args.timeout
    while time.monotonic() < deadline:
        for group, port in map(parse_target, args.targets):
            s.sendto(args.payload.encode(), (group, port))
        time.sleep(0.1)
    return 0


def main():
    p = argparse.ArgumentParser()
    p.add_argument("mode", choices=["send", "recv"])
    p.add_argument("--iface", required=True, help="address of the interface to use")
    p.add_argument("--timeout", type=float, default=5.0)
    p.add_argument("--payload", default="tavro-testnet-probe")
    p.add_argument("--out", default="/dev/stdout")
    p.add_argument("targets", nargs="+", help="GROUP:PORT")
    args = p.parse_args()
    return receive(args) if args.mode == "recv" else send(args)


if __name__ == "__main__":
    sys.exit(main())
