"""Byte layouts of conmon messages, the Dante vendor bodies and the local conmon-server protocol.

Conmon messages and the vendor bodies are big-endian; the local-server protocol is in the
host's byte order, little-endian here.
"""
import struct

HEAD = struct.Struct("<HHHHH")  # version, length, seqnum, opcode, status
HEAD_SIZE = HEAD.size

STATUS_REQUEST, STATUS_RESPONSE, STATUS_EVENT = 0, 1, 2
STATUS_INVALID_VERSION, STATUS_INVALID_SIZE, STATUS_INVALID_OPCODE = 3, 4, 5
STATUS_INVALID_STATUS, STATUS_INVALID_DATA, STATUS_INTERNAL = 6, 7, 8
STATUS_NOT_SUPPORTED, STATUS_TIMEOUT, STATUS_INVALID_STATE = 9, 10, 11
STATUS_NO_BUFFERS, STATUS_NOT_FOUND = 12, 13
NO_RESPONSE_FLAGS = 0xF000

OP_KEEPALIVE = 0x0000
OP_CONNECT, OP_DISCONNECT = 0x0100, 0x0101
OP_REGISTER, OP_UNREGISTER = 0x0300, 0x0301
OP_SUBSCRIBE, OP_UNSUBSCRIBE = 0x0310, 0x0311
OP_CLEAR_REMOTE = 0x0330
OP_CONTROL = 0x0400
EV_INTERFACES, EV_NAME, EV_TEXT = 0x0500, 0x0501, 0x0502
EV_MONITORING, EV_MONITORING_NAMED = 0x0510, 0x0511
EV_SUBSCRIPTIONS = 0x0521

CONMON_HEAD = struct.Struct(">HHHH8s8s")  # type, length, seqnum, process, device id, vendor
CONMON_HEAD_SIZE = CONMON_HEAD.size
CONMON_MAX_BODY = 1448
VENDOR_SPECIFIC = 0xFFFF
DANTE_VENDOR = b"DanteLib"
DANTE_BODY_VERSION = 0x072A

NAME_SIZE = 32
TEXT_SIZE = 256
IFACE_ENTRY_SIZE = 36      # server interface entry from protocol 0x1200
OLD_IFACE_ENTRY_SIZE = 88  # below 0x1200
CONNECT_RESPONSE_FIXED = 324
STATUS_ENTRY_SIZE = 72     # subscription status entry from 0x1100
OLD_STATUS_ENTRY_SIZE = 48

# Flags of a subscription status entry.
SUB_TYPE, SUB_NAME, SUB_WORD, SUB_SOURCE, SUB_ADDRESSES, SUB_BASIC = 1, 2, 4, 8, 0x10, 0x20
SUB_WORD_A, SUB_WORD_B = 0x40, 0x80
SUB_STATUS_ACTIVE, SUB_STATUS_UNRESOLVED = 1, 2


def head(version, length, seqnum, opcode, status):
    return HEAD.pack(version, length, seqnum, opcode, status)


def parse_head(data):
    if len(data) < HEAD_SIZE:
        return None
    return HEAD.unpack_from(data)


def fixed_text(text, size):
    raw = text.encode("utf-8")[:size - 1] if isinstance(text, str) else text[:size]
    return raw.ljust(size, b"\0")


def terminated_text(data, offset, limit):
    """The text at offset when it ends in a NUL within limit bytes and the data, else None."""
    end = data.find(b"\0", offset, min(len(data), offset + limit))
    if end < 0:
        return None
    return data[offset:end].decode("utf-8", "replace")


def conmon_message(msg_type, seqnum, process, device_id, vendor, body):
    return CONMON_HEAD.pack(msg_type, CONMON_HEAD_SIZE + len(body), seqnum, process,
                            device_id, fixed_text(vendor, 8)) + body


def parse_conmon(data):
    """(type, length, seqnum, process, device id, vendor, body) or None when it does not add up."""
    if len(data) < CONMON_HEAD_SIZE:
        return None
    fields = CONMON_HEAD.unpack_from(data)
    length = fields[1]
    if length < CONMON_HEAD_SIZE or length > len(data):
        return None
    return fields + (data[CONMON_HEAD_SIZE:length],)


def pack_version(text):
    """"a.b.c" -> bits 31-24, 23-16, 15-0; an int passes through."""
    if isinstance(text, int):
        return text
    parts = [int(p) for p in str(text).split(".")] + [0, 0, 0]
    return ((parts[0] & 0xFF) << 24) | ((parts[1] & 0xFF) << 16) | (parts[2] & 0xFFFF)


def dante_body(version, opcode, request_value, rest=b""):
    return struct.pack(">HHI", version, opcode, request_value) + rest


def metering_body(fmt, first, second):
    if fmt in (1, 2):
        return bytes([fmt, len(first), len(second)]) + bytes(first) + bytes(second)
    return struct.pack(">BBHH", fmt, 0, len(first), len(second)) + bytes(first) + bytes(second)
