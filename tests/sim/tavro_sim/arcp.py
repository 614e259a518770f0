"""ARCP wire format as a device answers it: 10-byte head, list bodies, offset-addressed heap.

All numbers are big-endian; offsets count from the first byte of the head.
"""
import struct

HEAD = struct.Struct(">HHHHH")  # version, length, sequence, opcode, status
OK = 0x0001
MORE = 0x8112
MAX_MESSAGE = 1400


def parse_head(data):
    if len(data) < HEAD.size:
        return None
    version, length, seq, opcode, status = HEAD.unpack_from(data)
    return {"version": version, "length": length, "seq": seq, "opcode": opcode, "status": status}


def read_ranges(data, maximum):
    """Ids named by a range list request, each range read against the maximum id."""
    if len(data) < 12:
        return []
    count = data[11]
    ids = []
    for i in range(count):
        at = 12 + 4 * i
        if at + 4 > len(data):
            break
        first, last = struct.unpack_from(">HH", data, at)
        if first == 0:
            if 1 <= last <= maximum:
                ids.append(last)
            continue
        if last == 0 or last > maximum:
            last = maximum
        ids.extend(range(first, last + 1))
    return ids


def read_u16_list(data):
    if len(data) < 12:
        return []
    count = data[11]
    return [struct.unpack_from(">H", data, 12 + 2 * i)[0] for i in range(count)
            if 12 + 2 * i + 2 <= len(data)]


def read_string(data, offset):
    if offset == 0 or offset >= len(data):
        return None
    end = data.find(b"\x00", offset)
    if end < 0:
        return None
    return data[offset:end].decode("utf-8", "replace")


class Builder:
    """A list response: `count` fixed-size entries after the list head, then the heap.

    The entry count is fixed first, so heap offsets are known while entries are written.
    """

    def __init__(self, version, seq, opcode, status=OK, entry_size=0, count=0):
        self.version, self.seq, self.opcode, self.status = version, seq, opcode, status
        self.entry_size, self.count = entry_size, count
        self.entries = bytearray()
        self.heap = bytearray()
        self.raw = None  # a body that is not a list (bytes from offset 10)

    def heap_offset(self):
        return 12 + self.count * self.entry_size + len(self.heap)

    def string(self, text):
        off = self.heap_offset()
        self.heap += text.encode("utf-8") + b"\x00"
        return off

    def record(self, raw, align=4):
        while align > 1 and self.heap_offset() % align:
            self.heap += b"\x00"
        off = self.heap_offset()
        self.heap += raw
        return off

    def entry(self, fmt, *values):
        packed = struct.pack(fmt, *values)
        assert len(packed) == self.entry_size
        self.entries += packed

    def bytes_bare(self):
        """A bare head: refusals and failures."""
        self.raw = b""
        return self.bytes()

    def bytes(self):
        if self.raw is not None:
            body = bytes(self.raw)
        else:
            done = len(self.entries) // self.entry_size if self.entry_size else 0
            assert done == self.count
            body = bytes([self.count, self.count]) + bytes(self.entries) + bytes(self.heap)
        total = HEAD.size + len(body)
        return HEAD.pack(self.version, total, self.seq, self.opcode, self.status) + body
