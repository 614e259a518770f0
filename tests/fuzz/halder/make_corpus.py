#!/usr/bin/python3
"""Seeds of fuzz_halder_readback from the simulator's read-back answers in
tests/plugins/HALDER/data/*.readback: the first byte is the tree's mode (1 third party,
0 Q-SYS), then every reply with a 16-bit big-endian length in front, in request order."""
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent
DATA = HERE.parents[1] / "plugins" / "HALDER" / "data"
QSC = {"empty", "volume_only"}

for path in sorted(DATA.glob("*.readback")):
    out = bytearray([0 if path.stem in QSC else 1])
    for line in path.read_text().splitlines():
        reply = bytes.fromhex(line.split("\t", 1)[1])
        out += struct.pack(">H", len(reply)) + reply
    (HERE / "corpus" / "readback" / path.stem).write_bytes(bytes(out))
