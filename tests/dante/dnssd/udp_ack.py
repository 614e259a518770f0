"""A device's command port on each address given (added to the loopback interface of this
namespace, out of the mDNS daemon's sight): every datagram to ADDRESS:49494 is answered from
there with "ACK " and the datagram. Runs until killed.

    udp_ack.py ADDRESS...
"""
import select
import socket
import subprocess
import sys

socks = []
for addr in sys.argv[1:]:
    subprocess.run(["ip", "addr", "add", addr + "/32", "dev", "lo"], check=False)
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((addr, 49494))
    socks.append(s)
while True:
    for s in select.select(socks, [], [])[0]:
        data, peer = s.recvfrom(65535)
        s.sendto(b"ACK " + data, peer)
