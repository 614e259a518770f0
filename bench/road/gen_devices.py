#!/usr/bin/python3
"""Device lists for the road benchmark, in the simulator's JSON form.

    gen_devices.py OUTDIR AES CTRL DANTE PARTS

Writes OUTDIR/adverts-K.json (K = 0 .. PARTS-1): the AES67, control and Dante devices split
evenly over PARTS publisher processes, each device on its own address in 198.18.0.0/15 (the host side adds 198.18.0.1/15); and
OUTDIR/roundtrip.json: one control device on 192.0.2.10 that acknowledges every command;
OUTDIR/marvo.json: a Marvo on 192.0.2.12 (UDP road) and one on 192.0.2.13 (conmon road) with
  their model's replies, for both sides; and
OUTDIR/host.json: the PC's own Dante services (configuration service and conmon server, run in
the host namespace) knowing the Dante devices.
"""
import json
import os
import sys


def address(i):
    i += 2  # past the network and the host side's address
    return f"198.18.{i >> 8}.{i & 255}"


def main():
    out, n_aes, n_ctrl, n_dante, parts = sys.argv[1], *map(int, sys.argv[2:6])
    devices = []
    for i in range(n_aes):
        devices.append({"name": f"aes-{i:04d}", "kind": "aes67", "model": "Tessik",
                        "address": address(i), "mac": f"02:00:00:01:{i >> 8:02x}:{i & 255:02x}",
                        "product_id": "00:00:00:00:00:00:00:0c"})
    for i in range(n_ctrl):
        j = n_aes + i
        devices.append({"name": f"ctl-{i:04d}", "kind": "control", "model": "Halder",
                        "address": address(j), "mac": f"02:00:00:02:{i >> 8:02x}:{i & 255:02x}"})
    for i in range(n_dante):
        j = n_aes + n_ctrl + i
        devices.append({"name": f"dante-{i:04d}", "kind": "dante", "model": "Marvo",
                        "address": address(j), "mac": f"02:00:00:03:{i >> 8:02x}:{i & 255:02x}",
                        # Capability bits 31 and 4: the two ASCII questions of discovery
                        # are skipped, so the PC's conmon services answer all of it.
                        "dante": {"tx_channels": ["01", "02"],
                                  "product_capabilities": 0x80000010}})
    os.makedirs(out, exist_ok=True)
    for k in range(parts):
        with open(os.path.join(out, f"adverts-{k}.json"), "w", encoding="utf-8") as f:
            json.dump({"devices": devices[k::parts]}, f)
    with open(os.path.join(out, "host.json"), "w", encoding="utf-8") as f:
        json.dump({"config_service_current": ["tvh0"],
                   "devices": [d for d in devices if d["kind"] == "dante"]}, f)
    with open(os.path.join(out, "roundtrip.json"), "w", encoding="utf-8") as f:
        json.dump({"mdns_interface_address": "192.0.2.2",
                   "devices": [{"name": "bench-ctl", "kind": "control", "model": "Halder",
                                "address": "192.0.2.10", "mac": "02:00:00:09:00:01",
                                "commands": {"*": "ACK {line}\r"}}]}, f)
    with open(os.path.join(out, "marvo.json"), "w", encoding="utf-8") as f:
        json.dump({"mdns_interface_address": "192.0.2.2",
                   "config_service_interfaces": [{"name": "tvh0", "mac": "02:00:00:00:00:01"}],
                   "devices": [{"name": "Marvo-1", "kind": "dante", "model": "Marvo",
                                "address": "192.0.2.12", "mac": "00:1d:c1:00:00:01",
                                "versions": {"mcu": "3.8"},
                                "dante": {"model": "Marvo", "capabilities": 0,
                                          "tx_channels": ["Mic 1", "Mic 2"],
                                          "rx_channels": ["In 1", "In 2"]}},
                               # A Dante model holding "Ulvo" puts it on the conmon road.
                               {"name": "Marvo-C", "kind": "dante", "model": "Marvo",
                                "address": "192.0.2.13", "mac": "00:1d:c1:00:00:02",
                                "versions": {"mcu": "3.8"},
                                "dante": {"model": "Ulvo", "tx_channels": ["Mic 1"],
                                          "rx_channels": ["In 1"]}}]}, f)


if __name__ == "__main__":
    main()
