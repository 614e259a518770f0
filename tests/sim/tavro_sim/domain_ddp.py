"""DDP packets and TLS frames as the simulated domain manager writes and reads them.

Big-endian throughout. A packet is an 8-byte header (header length, version 1, protocol word
0x1000, flags with the packet kind in bits 0-1, option-area offset), an option area of
{length, type, data} options, then blocks {length, opcode, header-body length, fixed-body
length, header body, fixed body, variable data} on 4-byte boundaries; offsets inside a block
count from the block start.
"""
import struct

SYNC_TO_CLIENT = 0xB91A3725
SYNC_FROM_CLIENT = 0xB91A3726

KIND_REQUEST = 2
KIND_RESPONSE = 3


def frame(ftype, payload=b"", sync=SYNC_TO_CLIENT):
    return struct.pack(">III", sync, ftype, len(payload)) + payload


def _pad4(b):
    return b + b"\0" * (-len(b) % 4)


class Block:
    """Fixed body plus variable data; add_* return the block offset of the item."""

    def __init__(self, opcode, request_id=0, status=0, fixed=b""):
        self.opcode = opcode
        self.request_id = request_id
        self.status = status
        self.fixed_len = len(fixed)
        self.fixed = bytearray(_pad4(fixed))
        self.var = bytearray()

    def _base(self):
        return 12 + len(self.fixed)

    def add(self, data):
        off = self._base() + len(self.var)
        self.var += _pad4(bytes(data))
        return off

    def add_string(self, text):
        return self.add(text.encode() + b"\0")

    def put16(self, offset, value):
        struct.pack_into(">H", self.fixed, offset, value)

    def encode(self):
        body = bytes(self.fixed) + bytes(self.var)
        length = 12 + len(body)
        return struct.pack(">HHHHHH", length, self.opcode, 4, self.fixed_len,
                           self.request_id, self.status) + body


def packet(blocks, kind=KIND_REQUEST, dest=(0, 0), source=(0xFFFFFFFF, 0)):
    opts = struct.pack(">BBIH", 8, 0x40, dest[0], dest[1]) + struct.pack(">BBIH", 8, 0x41, *source)
    header = struct.pack(">HHHBB", 8 + len(opts), 1, 0x1000, kind, 8)
    return header + opts + b"".join(b.encode() for b in blocks)


def domain_list(domains, partial=None, opcode=0x2001):
    """domains: dicts {id (16 bytes), name, short_id, role, description, flags, known, value}."""
    blk = Block(opcode, fixed=b"\0" * 8)
    items = []
    for d in domains:
        fl = 0x001 | 0x004 | 0x008
        item = bytearray(56)
        struct.pack_into(">16s", item, 2, bytes(d["id"]))
        struct.pack_into(">HH", item, 20, d["short_id"], d.get("role", 0))
        if "flags" in d:
            fl |= 0x400
            struct.pack_into(">H", item, 52, d["flags"])
        items.append((d, fl, item))
    offsets = []
    # items reference strings, so strings go first and the items after them
    for d, fl, item in items:
        if d.get("name") is not None:
            fl |= 0x002
            struct.pack_into(">H", item, 18, blk.add_string(d["name"]))
        if d.get("description") is not None:
            fl |= 0x200
            struct.pack_into(">H", item, 48, blk.add_string(d["description"]))
        if "known" in d:
            fl |= 0x020
            perm = struct.pack(">H4s4s", 10, bytes(d["known"]), bytes(d.get("value", b"\0" * 4)))
            struct.pack_into(">H", item, 40, blk.add(perm))
        struct.pack_into(">H", item, 0, fl)
        offsets.append(blk.add(bytes(item)))
    lst = struct.pack(">HH", len(offsets), 0) + b"".join(struct.pack(">H", o) for o in offsets)
    flags = 1 | (2 if partial else 0)
    first, last = partial or (0, 0)
    blk.fixed[0:8] = struct.pack(">HHHH", flags, blk.add(lst), first, last)
    return packet([blk])


def read_blocks(data):
    """(kind, source option, [(opcode, request_id, status, fixed, block bytes)]), checking bounds."""
    if len(data) < 8:
        raise ValueError("short packet")
    hlen, version, _proto, flags, optoff = struct.unpack_from(">HHHBB", data, 0)
    if hlen < 8 or hlen > len(data) or version != 1:
        raise ValueError("bad header")
    source = dest = None
    pos = optoff if optoff else hlen
    while optoff and pos + 2 <= hlen:
        olen = data[pos] & 0xFC
        if olen == 0:
            break
        if pos + olen > hlen:
            raise ValueError("option past header")
        if olen >= 8:
            node, ep = struct.unpack_from(">IH", data, pos + 2)
            if data[pos + 1] == 0x41 and source is None:
                source = (node, ep)
            if data[pos + 1] == 0x40 and dest is None:
                dest = (node, ep)
        pos += olen
    blocks = []
    pos = hlen
    while pos + 12 <= len(data):
        blen, opcode, hb, fb, rid, status = struct.unpack_from(">HHHHHH", data, pos)
        if blen < 12 or pos + blen > len(data) or 8 + hb + fb > blen:
            raise ValueError("bad block")
        blk = data[pos:pos + blen]
        blocks.append((opcode, rid, status, blk[8 + hb:8 + hb + fb], blk))
        pos += (blen + 3) & ~3
    return flags & 3, source, dest, blocks
