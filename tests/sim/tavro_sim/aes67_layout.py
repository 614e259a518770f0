"""Byte layouts of the maker's AES67 devices: configuration blocks and status datagrams.

All numbers are big-endian; texts are UTF-8 in NUL-padded fixed fields.
"""
import socket
import struct

DEFAULT_NAMES = ([f"Output {i}" for i in range(1, 9)] + [f"Input {i}" for i in range(1, 9)]
                 + ["Tone Generator", "Mix 1+2", "Mix 3+4", "Mix 1+2+3+4"] + ["Reserved"] * 12)


def text_field(text, size=32):
    raw = text.encode("utf-8")[:size]
    return raw + b"\x00" * (size - len(raw))


def ipv4(text):
    return socket.inet_aton(text or "0.0.0.0")


def head(fmt, block, serial):
    return struct.pack(">BBBBI", 0x00, fmt, 0x02, block, serial)


def block0(cfg, fmt=3):
    body = bytearray(96)
    body[0:8] = head(fmt, 0, cfg.get("serial", 1))
    body[8] = len(cfg.get("rx_streams", []))
    body[9] = len(cfg.get("tx_streams", []))
    body[10] = cfg.get("ptp_setting", 0)
    body[11] = cfg.get("ptp_domain", 0)
    body[12] = cfg.get("ptp_priority1", 128)
    body[13] = cfg.get("ptp_priority2", 128)
    body[14] = cfg.get("audio_dscp", 34)
    body[15] = cfg.get("clock_dscp", 46)
    struct.pack_into(">H", body, 17, cfg.get("tone_setting", 1000))
    struct.pack_into(">b", body, 19, cfg.get("tone_level", -20))
    body[80:84] = ipv4(cfg.get("meter_address", "0.0.0.0"))
    struct.pack_into(">H", body, 84, cfg.get("meter_port", 0))
    struct.pack_into(">I", body, 92, cfg.get("meter_setting", 0))
    return bytes(body)


def block1(cfg, fmt=3):
    names = list(cfg.get("channel_names", DEFAULT_NAMES))[:32]
    names += DEFAULT_NAMES[len(names):]
    return head(fmt, 1, cfg.get("serial", 1)) + b"".join(text_field(n) for n in names)


def stream_record(stream):
    rec = bytearray(96)
    rec[0:32] = text_field(stream.get("name", ""))
    rec[32:64] = text_field(stream.get("name2", ""))
    struct.pack_into(">I", rec, 64, stream.get("word", 0))
    rec[68:72] = ipv4(stream.get("address", "0.0.0.0"))
    struct.pack_into(">H", rec, 72, stream.get("port", 5004))
    rec[74] = stream.get("payload_type", 96)
    rec[75] = stream.get("width", 24)
    struct.pack_into(">I", rec, 76, stream.get("rate", 48000))
    rec[80] = stream.get("channels", 2)
    rec[81] = stream.get("channel", 0)
    rec[82] = stream.get("offset", 0)
    return bytes(rec)


def block_streams(cfg, number, fmt=3):
    streams = cfg.get("tx_streams" if number == 2 else "rx_streams", [])
    return head(fmt, number, cfg.get("serial", 1)) + b"".join(stream_record(s) for s in streams)


def block4(cfg, fmt=3):
    body = bytearray(140)
    body[0:8] = head(fmt, 4, cfg.get("serial", 1))
    table = list(cfg.get("channel_table", []))[:32]
    for i, word in enumerate(table):
        struct.pack_into(">H", body, 8 + 2 * i, word)
    maps = list(cfg.get("channel_maps", []))[:8]
    for j, m in enumerate(maps):
        for k, v in enumerate(list(m)[:8]):
            struct.pack_into(">b", body, 72 + 8 * j + k, v)
    for i, slot in enumerate(list(cfg.get("rx_slots", []))[:4]):
        struct.pack_into(">b", body, 136 + i, slot)
    return bytes(body)


def config_blocks(cfg):
    """The five format-3 answers to the configuration request 0x02."""
    return [block0(cfg), block1(cfg), block_streams(cfg, 2), block_streams(cfg, 3), block4(cfg)]


def clock_identity(text):
    parts = [int(p, 16) for p in (text or "00:00:00:00:00:00:00:00").split(":")]
    return bytes(parts[:8] + [0] * (8 - len(parts)))


def status_datagram(cfg):
    """Kind 0x80 status, in the device's format (3 and 4 carry the serial)."""
    fmt = cfg.get("format", 3)
    states = list(cfg.get("stream_status", []))
    ident = clock_identity(cfg.get("clock_master"))
    if fmt == 3:
        body = bytearray(25 + len(states))
        struct.pack_into(">I", body, 2, cfg.get("serial", 1))
        body[7] = len(states)
        body[8:16] = ident
        first = 25
    elif fmt == 4:
        body = bytearray(17 + len(states))
        struct.pack_into(">I", body, 2, cfg.get("serial", 1))
        body[7] = len(states)
        body[8:16] = ident
        first = 17
    else:
        body = bytearray(13 + len(states))
        body[3] = len(states)
        body[4:12] = ident
        first = 13
    body[0] = 0x80
    body[1] = fmt
    for i, s in enumerate(states):
        struct.pack_into(">b", body, first + i, s)
    # The PTP byte (low nibble role, 0x10 locked) and the TX stream states, where the format
    # has them: formats 0-2 one TX state at byte 12, format 3 eight from byte 17.
    body[6 if fmt >= 3 else 2] = cfg.get("ptp", 0) & 0xFF
    tx = list(cfg.get("tx_status", []))
    tx_first, tx_count = (17, 8) if fmt == 3 else (12, 1) if fmt < 3 else (0, 0)
    for i, s in enumerate(tx[:tx_count]):
        struct.pack_into(">b", body, tx_first + i, s)
    return bytes(body)
