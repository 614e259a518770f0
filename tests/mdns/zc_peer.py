#!/usr/bin/python3
"""A python3-zeroconf responder driven over TCP, for the mDNS tests.

    zc_peer.py ADDR PORT [CONTROL_ADDR]

Publishes on ADDR (its answers come from there) and takes one JSON object per line on
CONTROL_ADDR:PORT (ADDR by default), answering "ok" or "error ...":
  {"op": "add", "name": "dev-1", "type": "_velmar-ad._udp.local.", "host": "dev-1.local.",
   "port": 49494, "txt": {"k": "v"}, "ttl": 120, "addrs": ["192.0.2.2"]}
  {"op": "update", "name": ..., "type": ..., "txt": {...}}   new TXT, announced
  {"op": "remove", "name": ..., "type": ...}                 goodbye (TTL 0)
  {"op": "vanish", "name": ..., "type": ...}                 stops answering, no goodbye
  {"op": "bulk", "count": N, "type": ...}                    dev-0000 ... with AES67-style TXT
"""
import asyncio
import json
import os
import socket
import sys

from zeroconf import ServiceInfo
from zeroconf.asyncio import AsyncZeroconf

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sim"))
from tavro_sim.mdns_responders import own_address_responder  # noqa: E402

addr, ctl_port = sys.argv[1], int(sys.argv[2])
ctl_addr = sys.argv[3] if len(sys.argv) > 3 else addr
services = {}


def info_for(req, txt=None):
    stype = req.get("type", "_velmar-ad._udp.local.")
    name = req["name"]
    host = req.get("host", name + ".local.")
    ttl = int(req.get("ttl", 120))
    addrs = [socket.inet_aton(a) for a in req.get("addrs", [addr])]
    props = txt if txt is not None else req.get("txt", {})
    return ServiceInfo(stype, f"{name}.{stype}", addresses=addrs, port=int(req.get("port", 49494)),
                       properties=props, server=host, host_ttl=ttl, other_ttl=ttl)


async def handle(azc, req):
    op = req["op"]
    key = (req.get("name"), req.get("type", "_velmar-ad._udp.local."))
    if op == "add":
        info = info_for(req)
        services[key] = (req, info)
        await (await azc.async_register_service(info, allow_name_change=False))
    elif op == "update":
        old, _ = services[key]
        info = info_for(old, req["txt"])
        services[key] = (old, info)
        await (await azc.async_update_service(info))
    elif op == "remove":
        _, info = services.pop(key)
        await (await azc.async_unregister_service(info))
    elif op == "vanish":
        _, info = services.pop(key)
        azc.zeroconf.registry.async_remove(info)
    elif op == "bulk":
        stype = req.get("type", "_velmar-ad._udp.local.")
        infos = []
        for i in range(int(req["count"])):
            r = {"name": f"dev-{i:04d}", "type": stype, "ttl": req.get("ttl", 120),
                 "txt": {"Manufacturer": "VelmarT", "ProductFamily": "taAES67", "Model": "Test",
                         "mac_addr": f"00:11:22:33:{i >> 8:02x}:{i & 255:02x}"}}
            info = info_for(r)
            services[(r["name"], stype)] = (r, info)
            infos.append(info)
        tasks = await asyncio.gather(*[azc.async_register_service(i, allow_name_change=False) for i in infos])
        await asyncio.gather(*tasks)
    else:
        raise ValueError(f"unknown op {op}")


async def main():
    azc = AsyncZeroconf(zc=own_address_responder(addr))

    async def client(reader, writer):
        while line := await reader.readline():
            try:
                await handle(azc, json.loads(line))
                writer.write(b"ok\n")
            except Exception as e:  # reported to the test, which fails on it
                writer.write(f"error {e!r}\n".encode())
            await writer.drain()
        writer.close()

    server = await asyncio.start_server(client, ctl_addr, ctl_port)
    print("ready", flush=True)
    async with server:
        await server.serve_forever()


asyncio.run(main())
