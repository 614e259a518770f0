#!/usr/bin/python3
"""Takes menu-sync packets (one per line, hex) on stdin, gives them to the simulator and prints
"<request><TAB><reply in hex>" for every read-back request a panel can make of that menu."""
import binascii
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[2] / "sim"))
sys.path.insert(0, str(HERE))
from tavro_sim.models.halder import Model  # noqa: E402
from make_readback import requests  # noqa: E402


class _Device:
    extra = {}


model = Model(_Device())
for line in sys.stdin.read().split():
    model.reply(binascii.unhexlify(line))
for request in requests(model.menu):
    print(request + "\t" + (model.reply((request + "\r").encode()) or b"").hex())
print("GMID\t" + model.reply(b"GMID\r").hex())
