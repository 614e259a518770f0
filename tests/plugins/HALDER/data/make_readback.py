#!/usr/bin/python3
"""Writes <name>.readback for every <name>.packets here: the simulator is sent the packets and
asked everything a panel asks when it reads the menu back; one line per request,
"<request without CR><TAB><reply in hex>". Run it again after changing a .packets file."""
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[2] / "sim"))
from tavro_sim.models.halder import Model, INIT_MACRO  # noqa: E402


class _Device:
    extra = {}


def requests(menu):
    yield "GMIID"
    for item_id in menu.ids:
        yield "GMI 0x%04X" % item_id
        kind = menu.item_type(item_id)
        if kind == 3:
            yield "GLI 0x%x V" % item_id
            yield "GLI 0x%x M" % item_id
        elif kind == 1:
            for idx in sorted(menu.steps.get(item_id, {})):
                yield "GMBA 0x%x %d" % (item_id, idx)
    yield "GND"
    for i in range(len(menu.targets)):
        yield "GDI %d" % i


def main():
    for path in sorted(HERE.glob("*.packets")):
        model = Model(_Device())
        for line in path.read_bytes().split(b"\n"):
            if line:
                model.reply(line)
        out = []
        for req in requests(model.menu):
            out.append(req + "\t" + model.reply((req + "\r").encode()).hex())
        path.with_suffix(".readback").write_text("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
