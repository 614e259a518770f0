"""Firmware updates of simulated devices: the device side of each way an image reaches them.

A device takes part when its entry has a "firmware" object:
  fetch        "ok" (default) or "never": whether it fetches after a download command
  block_size   block size it reads with (default 512)
  restart_ms   how long it is gone after an update (default 2000)
  upgrade      Dante upgrade request: "ok" (fetch, writing, then DONE), "silent" (no status),
               "fail" (FAIL at once with upgrade_error, default 0x30e)
  upgrade_error  the last-error code of a FAIL
  push         a push to the command port: "ok" (default), "nack" (refuses the write request
               with a NACK text) or "silent" (never answers)
Every image a device got is logged with its size and SHA-256 ("firmware_fetched",
"firmware_received").

Ways in:
  * a TFTP read request from the device's own address to the server named in a Dante upgrade
    request (body 0x0075), "FWDL <target> <member> <server> <port>\\r" or the /control/fwdl JSON;
  * a push to the command port after "FWUPDATE\\r": write request 00 02 00 00 <name> 00 00, then
    256-byte data blocks, each acknowledged from the command port; the device then restarts.
"""
import hashlib
import ipaddress
import json
import socket
import struct
import threading
import time

RRQ, WRQ, DATA, ACK, ERROR = 1, 2, 3, 4, 5
DIALECT_BLOCK = 256


def settings(dev):
    return dev.extra.get("firmware")


def digest(data):
    return hashlib.sha256(data).hexdigest()


def tftp_fetch(bind_address, server, port, name, block_size=512, timeout=2.0, tries=5):
    """Reads one file as a TFTP client: (data, block count). Raises TimeoutError or OSError."""
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        s.bind((bind_address or "0.0.0.0", 0))
        s.settimeout(timeout)
        request = struct.pack(">H", RRQ) + name.encode("latin-1") + b"\0octet\0"
        s.sendto(request, (server, port))
        data = bytearray()
        expected = 1
        last_sent = request
        peer = (server, port)
        tid = None
        misses = 0
        while True:
            try:
                packet, sender = s.recvfrom(65535)
            except socket.timeout:
                misses += 1
                if misses >= tries:
                    raise TimeoutError(f"no block {expected}")
                s.sendto(last_sent, peer)
                continue
            if len(packet) < 4 or sender[0] != server:
                continue
            if tid is None:
                tid = sender
                peer = sender
            elif sender != tid:
                continue
            op, block = struct.unpack_from(">HH", packet)
            if op == ERROR:
                text = packet[4:].rstrip(b"\0").decode("latin-1")
                raise OSError(f"TFTP error {block}: {text}")
            if op != DATA:
                continue
            misses = 0
            last_sent = struct.pack(">HH", ACK, block)
            s.sendto(last_sent, peer)
            if block != expected & 0xFFFF:
                continue
            payload = packet[4:]
            data += payload
            expected += 1
            if len(payload) < block_size:
                return bytes(data), expected - 1
    finally:
        s.close()


def parse_download(data):
    """(target, member, server, port) of a download command, or None."""
    text = data.decode("latin-1").strip()
    if text.startswith("FWDL "):
        parts = text.split()
        if len(parts) != 5:
            return None
        try:
            return parts[1], parts[2], parts[3], int(parts[4])
        except ValueError:
            return None
    if "/control/fwdl" not in text:
        return None
    try:
        obj = json.loads(text)
        value = obj["value"]
        uri = value["uri"]
        if not uri.startswith("tftp://"):
            return None
        hostport, member = uri[len("tftp://"):].split("/", 1)
        host, port = hostport.rsplit(":", 1)
        return value["target"], member, host, int(port)
    except (ValueError, KeyError, TypeError, AttributeError):
        return None


def fetch_and_log(sim, dev, server, port, member, target, block_size=None):
    fw = settings(dev) or {}
    size = int(block_size or fw.get("block_size", 512))
    try:
        data, blocks = tftp_fetch(dev.address, server, port, member, size)
    except (OSError, TimeoutError) as e:
        sim.log("firmware_fetch_failed", device=dev.name, target=target, file=member,
                server=server, port=port, error=str(e))
        return None
    sim.log("firmware_fetched", device=dev.name, target=target, file=member, server=server,
            port=port, size=len(data), blocks=blocks, sha256=digest(data))
    return data


def on_command(sim, dev, data):
    """A command that came to the device: starts the fetch a download command asks for."""
    fw = settings(dev)
    if fw is None:
        return
    if data.startswith(b"FWUPDATE"):
        sim.log("firmware_announced", device=dev.name)
        return
    dl = parse_download(data)
    if dl is None:
        return
    target, member, server, port = dl
    sim.log("firmware_download_command", device=dev.name, target=target, file=member,
            server=server, port=port)
    if fw.get("fetch", "ok") == "never":
        return
    threading.Thread(target=fetch_and_log, args=(sim, dev, server, port, member, target),
                     daemon=True).start()


def restart(sim, dev):
    """The device goes away for a while and is announced again."""
    fw = settings(dev) or {}
    ops = sim.control_ops
    sim.log("firmware_restart", device=dev.name)
    if "dante_withdraw" in ops and dev.kind == "dante":
        ops["dante_withdraw"](sim, {"device": dev.name})
        time.sleep(int(fw.get("restart_ms", 2000)) / 1000.0)
        ops["dante_announce"](sim, {"device": dev.name})
    sim.log("firmware_back", device=dev.name)


class Push:
    """One device's side of a push in the 256-byte dialect."""

    def __init__(self):
        self.name = None
        self.data = bytearray()
        self.expected = 1


_pushes = {}
_lock = threading.Lock()


def is_push(dev, data):
    return settings(dev) is not None and len(data) >= 4 and data[0] == 0 and data[1] in (WRQ, DATA)


def on_push(sim, dev, sock, data, peer):
    """A write request or data block on the command port; answered from that port."""
    op, block = struct.unpack_from(">HH", data)
    with _lock:
        push = _pushes.get(dev.name)
        if op == WRQ:
            end = data.find(b"\0", 4)
            name = data[4:end if end >= 0 else len(data)].decode("latin-1")
            push = _pushes[dev.name] = Push()
            push.name = name
            mode = settings(dev).get("push", "ok")
            sim.log("firmware_push_request", device=dev.name, file=name, peer=peer[0],
                    hex=data.hex(), mode=mode)
            if mode == "nack":
                del _pushes[dev.name]
                sock.sendto(b"NACK FWUPDATE\r", peer)
            elif mode != "silent":
                sock.sendto(struct.pack(">HH", ACK, 0), peer)
            return
        if push is None:
            return
        if block == push.expected & 0xFFFF:
            push.data += data[4:]
            push.expected += 1
        sock.sendto(struct.pack(">HH", ACK, block), peer)
        if block != (push.expected - 1) & 0xFFFF or len(data) - 4 >= DIALECT_BLOCK:
            return
        del _pushes[dev.name]
        got = bytes(push.data)
    sim.log("firmware_received", device=dev.name, file=push.name, size=len(got),
            blocks=push.expected - 1, sha256=digest(got))
    threading.Thread(target=restart, args=(sim, dev), daemon=True).start()


# --- the Dante upgrade request, as the conmon server hands it over --------------------------

def parse_upgrade(body):
    """{file, server, port, length, protocol} of an upgrade body (0x0075), or None."""
    if len(body) < 48:
        return None
    flags = struct.unpack_from(">I", body, 8)[0]
    if not flags & 8:
        return None
    at = struct.unpack_from(">H", body, 40)[0]
    if at + 24 > len(body):
        return None
    rflags, = struct.unpack_from(">I", body, at)
    protocol, port = struct.unpack_from(">HH", body, at + 8)
    addr = body[at + 12:at + 16]
    name_at, length = struct.unpack_from(">HI", body, at + 18)
    end = body.find(b"\0", name_at)
    if not rflags & 16 or name_at == 0 or end < 0:
        return None
    return {"file": body[name_at:end].decode("latin-1"), "server": str(ipaddress.IPv4Address(addr)),
            "port": port, "length": length, "protocol": protocol}


def status_body(state, error=0, done=0, total=0):
    """An upgrade-status body of protocol 0x0709 with last error and progress."""
    flags = 0x0002 | 0x0004
    return struct.pack(">HHIHHIIII", 0x0709, 0x0070, 0, state, error, flags, done, total, 0)


def _op_fetch(sim, req):
    """{"op": "firmware_fetch", "device", "server", "port", "file"}: the device reads the file
    from its own address; answers with the size and digest."""
    dev = sim.config.device(req.get("device", ""))
    if dev is None:
        return {"ok": False, "error": "no such device"}
    data = fetch_and_log(sim, dev, req["server"], int(req["port"]), req["file"], "DNT")
    if data is None:
        return {"ok": False, "error": "fetch failed"}
    return {"ok": True, "size": len(data), "sha256": digest(data)}


def _op_restart(sim, req):
    """{"op": "firmware_restart", "device"}: the device reboots (gone for restart_ms)."""
    dev = sim.config.device(req.get("device", ""))
    if dev is None:
        return {"ok": False, "error": "no such device"}
    threading.Thread(target=restart, args=(sim, dev), daemon=True).start()
    return {"ok": True}


CONTROL_OPS = {"firmware_fetch": _op_fetch, "firmware_restart": _op_restart}


def device_side(req):
    """Sends one control request to the device side's simulator (E2E_DEVICE_CONTROL); None when
    there is none."""
    import os
    path = os.environ.get("E2E_DEVICE_CONTROL")
    if not path or not os.path.exists(path):
        return None
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        s.settimeout(120)
        s.connect(path)
        s.sendall((json.dumps(req) + "\n").encode())
        reply = b""
        while not reply.endswith(b"\n"):
            chunk = s.recv(4096)
            if not chunk:
                break
            reply += chunk
        return json.loads(reply or b"{}")
    finally:
        s.close()
