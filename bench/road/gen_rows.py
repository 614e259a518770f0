#!/usr/bin/python3
"""A simulator device set of N Dante devices for the rows benchmark, one address each.

    gen_rows.py OUTFILE N

Devices "rows-000" ... on 192.0.2.30 onwards (N at most 220), each a Marvo with two transmit
and two receive channels, answering discovery, routing and commands as the simulator does.
"""
import json
import sys


def main():
    out, n = sys.argv[1], int(sys.argv[2])
    if not 0 < n <= 220:
        sys.exit("N must be 1 to 220")
    devices = [{"name": f"rows-{i:03d}", "kind": "dante", "model": "Marvo",
                "address": f"192.0.2.{30 + i}", "mac": f"02:00:00:04:00:{i:02x}",
                "versions": {"mcu": "3.8"},
                "dante": {"model": "Marvo", "capabilities": 0, "tx_channels": ["01", "02"],
                          "rx_channels": ["01", "02"]}} for i in range(n)]
    with open(out, "w", encoding="utf-8") as f:
        json.dump({"mdns_interface_address": "192.0.2.2", "adverts_parallel": True,
                   "config_service_interfaces": [{"name": "tvh0", "mac": "02:00:00:00:00:01"}],
                   "devices": devices}, f)


if __name__ == "__main__":
    main()
