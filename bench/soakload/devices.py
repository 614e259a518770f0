#!/usr/bin/python3
"""The soak's device side, one share of the devices (run in the device namespace).

    devices.py COUNTS_JSON SHARD SHARDS T0_FILE MINUTES IFACE_ADDR IFINDEX

Waits for T0_FILE (the wall-clock start in ns), then registers the share's mDNS services
(AES67 and control devices on "_velmar-ad._udp", Dante devices on the Dante types, every record
with a 30 s lifetime), multicasts a status datagram for every present AES67 device each second
from its own address, announces every present SAP stream every 5 s from its own address, and at
every step of the plan makes the share's members leave (goodbyes and SAP deletions, or nothing
at all) and come back (perhaps on a new address or under a new name).
Run with tests/sim and bench/soakload on PYTHONPATH.
"""
import asyncio
import functools
import json
import os
import socket
import struct
import sys
import time
import types

from zeroconf import IPVersion, ServiceInfo
from zeroconf.asyncio import AsyncZeroconf

import plan as soakplan
from tavro_sim import aes67_layout, mdns_known_answers, sap
from tavro_sim.config import Device
from tavro_sim.services.dante_adverts import DanteAdverts
from tavro_sim.services.velmar_adverts import VelmarAdverts

STATUS = ("239.255.255.255", 49495)
SAP = ("239.255.255.255", 9875)
SAP_INTERVAL_S = 5.0
IP_PKTINFO = getattr(socket, "IP_PKTINFO", 8)  # Linux


def sim_device(m):
    if m.kind == "aes":
        return Device(name=m.name, kind="aes67", model="Tessik", mac=m.mac, address=m.address,
                      product_id="00:00:00:00:00:00:00:0c")
    if m.kind == "ctl":
        return Device(name=m.name, kind="control", model="Halder", mac=m.mac, address=m.address)
    return Device(name=m.name, kind="dante", model="Marvo", mac=m.mac, address=m.address,
                  extra={"dante": {"tx_channels": ["01", "02"]}})


def stream_of(m):
    return {"name": m.name, "group": f"239.69.{m.index >> 8}.{m.index & 255}", "port": 5004,
            "channels": 2, "session_id": 1000 + m.index}


class Sender:
    """One multicast socket sending from any of the namespace's addresses (IP_PKTINFO)."""

    def __init__(self, ifindex, iface_addr):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(iface_addr))
        self.sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 1)
        self.sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_LOOP, 0)
        self.sock.setblocking(False)
        self.ifindex = ifindex

    def send(self, data, source, dest):
        info = struct.pack("@I4s4s", self.ifindex, socket.inet_aton(source), b"\0\0\0\0")
        try:
            self.sock.sendmsg([data], [(socket.IPPROTO_IP, IP_PKTINFO, info)], 0, dest)
        except (BlockingIOError, OSError):
            pass


class Share:
    def __init__(self, counts, shard, shards, iface, ifindex):
        self.plan = soakplan.Plan(counts)
        self.mine = lambda m: m.index % shards == shard
        mdns_known_answers.install()
        self.azc = AsyncZeroconf(interfaces=[iface], ip_version=IPVersion.V4Only)
        self.stub = types.SimpleNamespace(_ServiceInfo=functools.partial(
            ServiceInfo, host_ttl=soakplan.MDNS_TTL, other_ttl=soakplan.MDNS_TTL))
        self.infos = {}  # member -> [ServiceInfo]
        self.sender = Sender(ifindex, iface)
        self.status = aes67_layout.status_datagram({"format": 3, "serial": 7})

    def build(self, m):
        dev = sim_device(m)
        if m.kind == "dante":
            return DanteAdverts._infos(self.stub, dev)
        return [VelmarAdverts.info_for(self.stub, dev)]

    async def register(self, m):
        infos = self.build(m)
        self.infos[m] = infos
        tasks = await asyncio.gather(*[self.azc.async_register_service(
            i, allow_name_change=False, cooperating_responders=True)
                                       for i in infos], return_exceptions=True)
        for t in tasks:
            if isinstance(t, BaseException):
                print(f"{m.name}: registration failed: {t!r}", file=sys.stderr, flush=True)
        await asyncio.gather(*[t for t in tasks if asyncio.isfuture(t)], return_exceptions=True)

    async def leave(self, m, how):
        if m.kind == "sap":
            if how == "bye":
                self.sender.send(sap.packet(stream_of(m), m.address, delete=True), m.address, SAP)
            return
        infos = self.infos.pop(m, [])
        if how == "bye":
            tasks = await asyncio.gather(*[self.azc.async_unregister_service(i) for i in infos],
                                         return_exceptions=True)
            await asyncio.gather(*[t for t in tasks if asyncio.isfuture(t)],
                                 return_exceptions=True)
        else:
            self.azc.zeroconf.registry.async_remove(infos)

    async def back(self, m):
        if m.kind == "sap":
            self.sender.send(sap.packet(stream_of(m), m.address), m.address, SAP)
            return
        await self.register(m)

    async def status_loop(self):
        while True:
            for m in self.plan.by_kind["aes"]:
                if m.live and self.mine(m):
                    self.sender.send(self.status, m.address, STATUS)
            await asyncio.sleep(1.0)

    async def sap_loop(self):
        k = 0
        slices = int(SAP_INTERVAL_S * 4)
        while True:
            for m in self.plan.by_kind["sap"]:
                if m.live and self.mine(m) and m.index % slices == k % slices:
                    self.sender.send(sap.packet(stream_of(m), m.address), m.address, SAP)
            k += 1
            await asyncio.sleep(0.25)


async def main():
    counts = json.loads(sys.argv[1])
    shard, shards = int(sys.argv[2]), int(sys.argv[3])
    t0_file, minutes, iface, ifindex = sys.argv[4], int(sys.argv[5]), sys.argv[6], int(sys.argv[7])
    share = Share(counts, shard, shards, iface, ifindex)
    with open(f"{t0_file}.ready.{shard}", "w") as f:
        f.write("ready\n")
    while not os.path.exists(t0_file):
        await asyncio.sleep(0.01)
    with open(t0_file) as f:
        t0 = int(f.read().split()[0]) / 1e9
    await asyncio.gather(*[share.register(m) for m in share.plan.all
                           if share.mine(m) and m.kind != "sap"])
    loops = [asyncio.ensure_future(share.status_loop()), asyncio.ensure_future(share.sap_loop())]
    for t in loops:
        t.add_done_callback(lambda t: t.cancelled() or t.exception() is None or print(
            f"loop failed: {t.exception()!r}", file=sys.stderr, flush=True))
    for step in range(1, minutes):
        at = t0 + step * soakplan.STEP_S
        await asyncio.sleep(max(0.0, at - time.time()))
        changes = share.plan.step(step * soakplan.STEP_S)
        work = []
        for c in changes:
            if not share.mine(c.member):
                continue
            work.append(share.back(c.member) if c.what == "back" else share.leave(c.member, c.what))
        for r in await asyncio.gather(*work, return_exceptions=True):
            if isinstance(r, BaseException):
                print(f"step {step}: {r!r}", file=sys.stderr, flush=True)
    await asyncio.sleep(max(0.0, t0 + minutes * soakplan.STEP_S + 5 - time.time()))
    for t in loops:
        t.cancel()
    await share.azc.async_close()


if __name__ == "__main__":
    asyncio.run(main())
