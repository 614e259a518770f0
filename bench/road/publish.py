#!/usr/bin/python3
"""Publishes one device list's mDNS adverts all at once, as the simulator lays them out.

    publish.py CONFIG IFACE_ADDR GO_FILE DONE_FILE [HOLD_S]

Builds every service first, waits for GO_FILE, then registers them concurrently (the
simulator's own adverts register one service after another, about a second each), writes
DONE_FILE.ready once the services are built and the responder is up,
the wall-clock time in ns to DONE_FILE when the last registration is through, and holds the
adverts for HOLD_S seconds (default 120). What the responder sends is counted in
DONE_FILE.sent from the start (tavro_sim.mdns_tally), the Dante services' answers apart.
Run with tests/sim on PYTHONPATH.
"""
import asyncio
import os
import socket
import sys
import time
import types

from zeroconf import IPVersion, ServiceInfo
from zeroconf.asyncio import AsyncZeroconf

from tavro_sim import config, mdns_known_answers
from tavro_sim.mdns_tally import SentTally
from tavro_sim.services.dante_adverts import DanteAdverts
from tavro_sim.services.velmar_adverts import VelmarAdverts


SO_RCVBUFFORCE = getattr(socket, "SO_RCVBUFFORCE", 33)  # past rmem_max (root)
RCVBUF = 64 << 20


def infos_for(cfg):
    """Every service, and the owner names of the Dante ones' records."""
    stub = types.SimpleNamespace(_ServiceInfo=ServiceInfo)
    infos, dante = [], set()
    for dev in cfg.devices:
        if dev.kind == "dante":
            some = DanteAdverts._infos(stub, dev)
            infos.extend(some)
            dante.update(n for i in some for n in (i.type, i.name, i.server))
        else:
            infos.append(VelmarAdverts.info_for(stub, dev))
    return infos, dante


async def main():
    cfg_path, iface, go, done = sys.argv[1:5]
    hold = float(sys.argv[5]) if len(sys.argv) > 5 else 120
    infos, dante_names = infos_for(config.load(cfg_path))
    mdns_known_answers.install()
    azc = AsyncZeroconf(interfaces=[iface], ip_version=IPVersion.V4Only)
    tally = SentTally(azc.zeroconf, done + ".sent", dante_names)
    # Every publisher of a run shares one interface. With multicast loop-back each would hear
    # every answer all the others send (thousands a second at scale, parsed again in each
    # process) and fall behind until the kernel drops the program's questions; devices that
    # stand on their own hosts carry no such load. The program's known-answer lists still come
    # in bursts of hundreds of datagrams, more than a default receive buffer holds.
    engine = azc.zeroconf.engine
    for s in [engine._listen_socket, *engine._respond_sockets]:
        if s is None:
            continue
        s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_LOOP, 0)
        try:
            s.setsockopt(socket.SOL_SOCKET, SO_RCVBUFFORCE, RCVBUF)
        except OSError:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, RCVBUF)
    with open(done + ".ready", "w") as f:
        f.write(f"{len(infos)}\n")
    while not os.path.exists(go):
        await asyncio.sleep(0.005)
    tasks = await asyncio.gather(*[azc.async_register_service(i, allow_name_change=False)
                                   for i in infos])
    await asyncio.gather(*tasks)
    with open(done + ".tmp", "w") as f:
        f.write(f"{time.time_ns()}\n")
    os.rename(done + ".tmp", done)
    await asyncio.sleep(hold)
    await azc.async_close()
    tally.close()


asyncio.run(main())
