"""Configuration messages of the AES67 analog family on UDP 49495, applied to a device's
"aes67" configuration (the dict aes67_layout reads).

Byte 0 of a message is its opcode; fields are big-endian, addresses IPv4, names NUL-padded
Latin-1 in 32 bytes. The device answers every message with a reply whose byte 2 is the
opcode; an applied message raises the configuration serial so the host reads it back.
"""
import socket
import struct

OPCODES = {0x03, 0x05, 0x07, 0x09, 0x0D, 0x0F, 0x10, 0x11, 0x12, 0x20, 0x21, 0x22, 0x25}
LENGTHS = {0x03: 47, 0x07: 33, 0x09: 4, 0x0D: 15, 0x0F: 7, 0x10: 84, 0x11: 84, 0x12: 5,
           0x20: 6, 0x21: 6, 0x22: 2, 0x25: 2}
RX_ENTRY = 42
# TX channel map codes of the older formats' message 3, read as the source codes 8-15.
LEGACY_MAP = {0x80: 8, 0x81: 9, 0x82: 10, 0x83: 11, 0x84: 12}


def name_of(raw):
    return raw.split(b"\x00", 1)[0].decode("latin-1")


def addr_of(raw):
    return socket.inet_ntoa(raw)


def reply(opcode, fmt, ok=True):
    """The answer to one message: byte 2 repeats the opcode, byte 3 is 0 when it was taken."""
    return bytes([0x01, fmt & 0xFF, opcode, 0 if ok else 1])


def _stream(rec, base=None):
    """A stream record (bytes 0-82 of the 96-byte layout, as far as present)."""
    s = dict(base or {})
    s["name"] = name_of(rec[0:32])
    s["name2"] = name_of(rec[32:64])
    s["address"] = addr_of(rec[68:72])
    s["port"] = struct.unpack(">H", rec[72:74])[0]
    s["payload_type"], s["width"] = rec[74], rec[75]
    s["rate"] = struct.unpack(">I", rec[76:80])[0]
    s["channels"], s["channel"] = rec[80], rec[81]
    return s


def _rx_list(cfg, count):
    rx = list(cfg.get("rx_streams", []))
    while len(rx) < count:
        rx.append({"name": ""})
    cfg["rx_streams"] = rx
    return rx


def apply(cfg, data):
    """Applies one message to cfg; returns the opcode, or None for what the device ignores
    (unknown opcodes, datagrams shorter than their layout)."""
    if not data:
        return None
    op = data[0]
    if op not in OPCODES or len(data) < LENGTHS.get(op, 1 + RX_ENTRY):
        return None
    body = data[1:]
    tx = list(cfg.get("tx_streams", [])) or [{"name": ""}]
    if op == 0x03:
        maps = [LEGACY_MAP.get(b, -1) for b in body[38:46]]
        tx[0] = dict(tx[0], name=name_of(body[0:32]), address=addr_of(body[32:36]))
        cfg["tx_streams"] = tx
        cfg["channel_maps"] = [maps] + list(cfg.get("channel_maps", []))[1:]
        cfg["tx_status"] = [3 if all(m < 0 for m in maps) else 0]
    elif op == 0x05:
        count = len(body) // RX_ENTRY
        rx = _rx_list(cfg, count)
        for i in range(count):
            e = body[i * RX_ENTRY:(i + 1) * RX_ENTRY]
            rx[i] = dict(rx[i], name=name_of(e[0:32]), address=addr_of(e[32:36]),
                         port=struct.unpack(">H", e[36:38])[0], payload_type=e[38],
                         width=e[39], channels=e[40], offset=e[41])
    elif op == 0x07:
        cfg["device_name"] = name_of(body[0:32])
    elif op == 0x09:
        cfg["tone_setting"] = struct.unpack(">H", body[0:2])[0]
        cfg["tone_level"] = struct.unpack(">b", body[2:3])[0]
    elif op == 0x0D:
        cfg["meter_address"] = addr_of(body[0:4])
        cfg["meter_port"] = struct.unpack(">H", body[4:6])[0]
        cfg["meter_setting"] = struct.unpack(">I", body[10:14])[0]
    elif op == 0x0F:
        (cfg["ptp_setting"], cfg["ptp_domain"], cfg["ptp_priority1"], cfg["ptp_priority2"],
         cfg["audio_dscp"], cfg["clock_dscp"]) = body[0:6]
    elif op == 0x10:
        n, slot, source = body[80], body[81], body[82]
        tx[0] = _stream(body[0:83], tx[0])
        tx[0]["channels"] = n
        maps = list(cfg.get("channel_maps", [])) or [[-1] * 8]
        first = [-1] * 8 if slot == 0 else list(maps[0]) + [-1] * (8 - len(maps[0]))
        if slot < 8:
            first[slot] = source
        cfg["tx_streams"] = tx
        cfg["channel_maps"] = [first] + maps[1:]
    elif op == 0x11:
        i = body[0]
        if i >= 4:
            return None
        rx = _rx_list(cfg, i + 1)
        rx[i] = _stream(body[1:83], rx[i])
        rx[i]["offset"] = 255
        table = list(cfg.get("channel_table", []))
        table += [0] * (i + 1 - len(table))
        table[i] = (i << 8) | rx[i]["channel"]
        slots = list(cfg.get("rx_slots", []))
        slots += [0] * (i + 1 - len(slots))
        slots[i] = i
        cfg["channel_table"], cfg["rx_slots"] = table, slots
    elif op == 0x12:
        pass  # names the stream the series that follows sets up
    elif op == 0x20:
        status = list(cfg.get("tx_status", [])) or [3]
        status[0] = 0 if body[4] else 3
        cfg["tx_status"] = status
    elif op == 0x21:
        address = addr_of(body[0:4])
        states = list(cfg.get("stream_status", []))
        for i, s in enumerate(cfg.get("rx_streams", [])):
            if i < len(states) and s.get("address") == address and s.get("name"):
                states[i] = 0
        cfg["stream_status"] = states
    elif op == 0x22:
        word = cfg.get("tone_setting", 1000)
        cfg["tone_setting"] = (word | 0x8000) if body[0] else (word & 0x7FFF)
    elif op == 0x25:
        cfg["meter_setting"] = 100 if body[0] else 0
    if op != 0x12:
        cfg["serial"] = cfg.get("serial", 1) + 1
    return op


def levels_datagram(cfg):
    """Kind 0x81: byte 2 the count A of output levels, byte 3 the count B of input levels,
    then A and B signed dB bytes."""
    outs = list(cfg.get("levels_out", [-10, -20]))
    ins = list(cfg.get("levels_in", [-30, -40, -50, -60]))
    return bytes([0x81, 0, len(outs), len(ins)]) + struct.pack(f">{len(outs) + len(ins)}b", *outs, *ins)


def metering_on(cfg):
    return cfg.get("meter_setting", 0) != 0
