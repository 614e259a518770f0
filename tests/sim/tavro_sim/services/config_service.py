"""The local configuration service: dgcp2 over UDP on 127.0.0.1:8850.

Settings (top level of the simulator's JSON file):
  config_service_port         UDP port (default 8850)
  config_service_interfaces   [{"name": "veth-dut", "mac": "02:00:00:00:00:01"}, ...]
                              (default: the host's interfaces, Linux names as Qt reports them)
  config_service_current      names of the interfaces in use at start (default: none)
  config_service_device_name  device name in the state (default: the host name)
  config_service_version      [major, minor, build, fourth] (default [1, 4, 2, 0])
  config_service_max_clients  registered processes before "Too many clients" (default 8)
  config_service_change_ms    time from Changing to Ready after SET CONFIG (default 200)
  config_service_keepalive_s  period of the service's own keepalives to clients (default 10)
"""
import socket
import struct
import threading
import time

PORT = 8850
PROTOCOL = 0x1001
HEAD = struct.Struct(">HHHHHH8s")
HEAD_SIZE = HEAD.size  # 20
MAX_DATAGRAM = 1472

OP_KEEPALIVE = 0x0000
OP_REGISTER = 0x0001
OP_UNREGISTER = 0x0002
OP_OPTIONS = 0x0100
OP_STATE = 0x0101
OP_SET_CONFIG = 0x0110

T_REQUEST, T_RESPONSE, T_EVENT = 0x00, 0x01, 0x02
T_UNRECOGNISED_OPCODE = 0x31
T_SERVER_ERROR = 0x80
T_NOT_CONNECTED = 0x81
T_TOO_MANY_CLIENTS = 0x82

ST_READY, ST_CHANGING, ST_INVALID_CONFIG = 1, 2, 3


class CodecError(ValueError):
    pass


class BodyWriter:
    """Body nodes appended in order; arrays are filled in once their children exist."""

    def __init__(self):
        self.buf = bytearray()

    def _pad4(self):
        if len(self.buf) % 4:
            self.buf += b"\0" * (4 - len(self.buf) % 4)

    def array(self, count):
        off = len(self.buf)
        self.buf += struct.pack(">H", count) + b"\0\0" * count
        return off

    def set_item(self, array_off, index, value):
        struct.pack_into(">H", self.buf, array_off + 2 + 2 * index, value)

    def string(self, text):
        off = len(self.buf)
        data = text.encode("utf-8") + b"\0"
        if len(data) % 2:
            data += b"\0"
        self.buf += data
        return off

    def raw(self, data):
        off = len(self.buf)
        self.buf += data + (b"\0" if len(data) % 2 else b"")
        return off

    def u32(self, value):
        self._pad4()
        off = len(self.buf)
        self.buf += struct.pack(">I", value)
        return off

    def wstring(self, text):
        self._pad4()
        off = len(self.buf)
        units = text.encode("utf-16-be")
        for i in range(0, len(units), 2):
            self.buf += struct.pack(">I", struct.unpack_from(">H", units, i)[0])
        self.buf += b"\0\0\0\0"
        return off

    def bytes(self):
        return bytes(self.buf)


class BodyReader:
    """Reads nodes by offset; every read stays inside the body."""

    def __init__(self, body):
        self.body = body

    def _check(self, off, size, align=2):
        if off % align or off < 0 or off + size > len(self.body):
            raise CodecError(f"node at {off} (+{size}) outside body of {len(self.body)}")

    def array(self, off):
        self._check(off, 2)
        count = struct.unpack_from(">H", self.body, off)[0]
        self._check(off, 2 + 2 * count)
        return list(struct.unpack_from(f">{count}H", self.body, off + 2))

    def string(self, off, size=256):
        self._check(off, 1)
        end = self.body.find(b"\0", off, off + size)
        if end < 0:
            end = min(off + size, len(self.body))
        return self.body[off:end].decode("utf-8", "replace")

    def raw(self, off, size):
        self._check(off, size)
        return self.body[off:off + size]

    def u32(self, off):
        self._check(off, 4, 4)
        return struct.unpack_from(">I", self.body, off)[0]

    def wstring(self, off, capacity=64):
        self._check(off, 4, 4)
        units = []
        while len(units) < capacity - 1:
            self._check(off, 4, 4)
            v = struct.unpack_from(">I", self.body, off)[0]
            if v == 0:
                break
            units.append(v & 0xFFFF)
            off += 4
        return struct.pack(f">{len(units)}H", *units).decode("utf-16-be", "replace")


def parse_head(data):
    """(fields, body) or raises CodecError, checking the length field against the bytes."""
    if len(data) < HEAD_SIZE:
        raise CodecError(f"message too small ({len(data)} < {HEAD_SIZE})")
    proto, length, seq, opcode, mtype, cport, cid = HEAD.unpack_from(data)
    if length != len(data):
        raise CodecError(f"length field {length} but {len(data)} bytes")
    return {"protocol": proto, "seq": seq, "opcode": opcode, "type": mtype,
            "client_port": cport, "client_id": cid}, data[HEAD_SIZE:]


def build_message(seq, opcode, mtype, client_port, client_id, body=b""):
    return HEAD.pack(PROTOCOL, HEAD_SIZE + len(body), seq, opcode, mtype, client_port,
                     client_id) + body


def mac_text(mac):
    return ":".join(f"{b:02x}" for b in mac)


def mac_bytes(text):
    parts = text.split(":")
    if len(parts) != 6:
        raise ValueError(f"bad MAC {text!r}")
    return bytes(int(p, 16) for p in parts)


def write_interface_list(w, interfaces):
    lst = w.array(len(interfaces))
    for i, (name, mac) in enumerate(interfaces):
        node = w.array(2)
        w.set_item(node, 0, w.wstring(name))
        w.set_item(node, 1, w.raw(mac))
        w.set_item(lst, i, node)
    return lst


def write_config(w, interfaces):
    node = w.array(1)
    w.set_item(node, 0, write_interface_list(w, interfaces))
    return node


def read_interface_list(r, off, limit):
    out = []
    for item in r.array(off)[:limit]:
        parts = r.array(item)
        if len(parts) < 2:
            raise CodecError("interface node with fewer than 2 items")
        out.append((r.wstring(parts[0], 65), r.raw(parts[1], 6)))
    return out


def read_config(r, off):
    items = r.array(off)
    if not items:
        raise CodecError("empty configuration node")
    return read_interface_list(r, items[0], 2)


def options_body(interfaces):
    w = BodyWriter()
    top = w.array(1)
    w.set_item(top, 0, write_interface_list(w, interfaces))
    return w.bytes()


def state_body(status, device_name, current, pending, processes):
    w = BodyWriter()
    top = w.array(5)
    w.set_item(top, 0, status)
    w.set_item(top, 1, w.string(device_name[:31]))
    w.set_item(top, 2, write_config(w, current))
    w.set_item(top, 3, write_config(w, pending) if pending is not None else 0)
    plist = w.array(len(processes))
    for i, (name, pid, active) in enumerate(processes):
        node = w.array(3)
        w.set_item(node, 0, w.string(name[:63]))
        w.set_item(node, 1, w.u32(pid))
        w.set_item(node, 2, 1 if active else 0)
        w.set_item(plist, i, node)
    w.set_item(top, 4, plist)
    return w.bytes()


def register_response_body(version):
    w = BodyWriter()
    top = w.array(4)
    for i, v in enumerate(version[:4]):
        w.set_item(top, i, v & 0xFFFF)
    return w.bytes()


def host_interfaces():
    out = []
    for _, name in socket.if_nameindex():
        try:
            with open(f"/sys/class/net/{name}/address") as f:
                mac = mac_bytes(f.read().strip())
        except (OSError, ValueError):
            mac = bytes(6)
        out.append((name, mac))
    return out


class Client:
    def __init__(self, addr, port_field, client_id, name, pid, active):
        self.addr = addr
        self.port_field = port_field
        self.client_id = client_id
        self.name = name
        self.pid = pid
        self.active = active


class ConfigService:
    def __init__(self, sim):
        self.sim = sim
        s = sim.config.settings
        self.port = int(s.get("config_service_port", PORT))
        if "config_service_interfaces" in s:
            self.interfaces = [(i["name"], mac_bytes(i.get("mac", "00:00:00:00:00:00")))
                               for i in s["config_service_interfaces"]]
        else:
            self.interfaces = host_interfaces()
        by_name = dict(self.interfaces)
        self.current = [(n, by_name[n]) for n in s.get("config_service_current", [])
                        if n in by_name]
        self.pending = None
        self.change_due = None
        self.device_name = s.get("config_service_device_name", socket.gethostname())
        self.version = list(s.get("config_service_version", [1, 4, 2, 0]))
        self.max_clients = int(s.get("config_service_max_clients", 8))
        self.change_s = int(s.get("config_service_change_ms", 200)) / 1000.0
        self.keepalive_s = float(s.get("config_service_keepalive_s", 10))
        self.status = ST_READY
        self.silent = False
        self.error_type = 0  # answer SET CONFIG with this type instead of Response
        self.clients = {}
        self.seq = 0
        self.lock = threading.Lock()
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", self.port))
        self.sock.settimeout(0.05)
        self.running = True
        self.next_keepalive = time.monotonic() + self.keepalive_s
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    # --- sending -----------------------------------------------------------------------------

    def _send(self, addr, seq, opcode, mtype, port_field, client_id, body=b""):
        if self.silent:
            return
        try:
            self.sock.sendto(build_message(seq, opcode, mtype, port_field, client_id, body), addr)
        except OSError:
            return
        self.sim.log("config_tx", peer=addr[1], seq=seq, opcode=opcode, type=mtype,
                     size=HEAD_SIZE + len(body))

    def _push(self, opcode, body, clients=None):
        for c in clients if clients is not None else list(self.clients.values()):
            self.seq = (self.seq + 1) & 0xFFFF
            self._send(c.addr, self.seq, opcode, T_EVENT, c.port_field, c.client_id, body)

    def _state(self):
        procs = [(c.name, c.pid, c.active) for c in self.clients.values()]
        pending = self.pending if self.status == ST_CHANGING else None
        return state_body(self.status, self.device_name, self.current, pending, procs)

    # --- receiving ---------------------------------------------------------------------------

    def _serve(self):
        while self.running:
            try:
                data, addr = self.sock.recvfrom(65535)
            except socket.timeout:
                data = None
            except OSError:
                if not self.running:
                    return
                continue
            with self.lock:
                if data is not None:
                    self._handle(data, addr)
                self._tick()

    def _tick(self):
        now = time.monotonic()
        if self.change_due is not None and now >= self.change_due:
            self.change_due = None
            self.current, self.pending, self.status = self.pending, None, ST_READY
            self.sim.log("config_ready", current=[n for n, _ in self.current])
            self._push(OP_STATE, self._state())
        if self.keepalive_s > 0 and now >= self.next_keepalive:
            self.next_keepalive = now + self.keepalive_s
            self._push(OP_KEEPALIVE, b"")

    def _handle(self, data, addr):
        if self.silent:
            self.sim.log("config_silent_drop", peer=addr[1], size=len(data))
            return
        try:
            head, body = parse_head(data)
        except CodecError as e:
            self.sim.log("config_drop", peer=addr[1], size=len(data), reason=str(e))
            return
        op, seq = head["opcode"], head["seq"]
        self.sim.log("config_rx", peer=addr[1], seq=seq, opcode=op, type=head["type"],
                     size=len(data))

        def reply(mtype, body=b""):
            self._send(addr, seq, op, mtype, head["client_port"], head["client_id"], body)

        if head["type"] != T_REQUEST or head["protocol"] != PROTOCOL:
            return
        client = self.clients.get(addr)
        if op == OP_REGISTER:
            self._register(addr, head, body, reply)
        elif client is None:
            reply(T_NOT_CONNECTED)
        elif op == OP_KEEPALIVE:
            reply(T_RESPONSE)
        elif op == OP_UNREGISTER:
            del self.clients[addr]
            reply(T_RESPONSE)
            self.sim.log("config_unregister", name=client.name, pid=client.pid)
            self._push(OP_STATE, self._state())
        elif op == OP_SET_CONFIG:
            self._set_config(body, reply)
        else:
            reply(T_UNRECOGNISED_OPCODE)

    def _register(self, addr, head, body, reply):
        try:
            r = BodyReader(body)
            items = r.array(0)
            if len(items) < 3:
                raise CodecError("register with fewer than 3 items")
            name, pid, active = r.string(items[0], 64), r.u32(items[1]), items[2]
        except CodecError as e:
            self.sim.log("config_drop", peer=addr[1], size=len(body), reason=str(e))
            reply(T_SERVER_ERROR)
            return
        if addr not in self.clients and len(self.clients) >= self.max_clients:
            reply(T_TOO_MANY_CLIENTS)
            return
        self.clients[addr] = Client(addr, head["client_port"], head["client_id"], name, pid,
                                    bool(active))
        self.sim.log("config_register", name=name, pid=pid, active=bool(active), peer=addr[1])
        reply(T_RESPONSE, register_response_body(self.version))
        me = [self.clients[addr]]
        self._push(OP_OPTIONS, options_body(self.interfaces), me)
        self._push(OP_STATE, self._state(), me)

    def _set_config(self, body, reply):
        try:
            r = BodyReader(body)
            items = r.array(0)
            if len(items) < 3:
                raise CodecError("SET CONFIG with fewer than 3 items")
            flags = items[0]
            wanted = read_config(r, items[1]) if flags & 1 else None
            lock = items[2] if flags & 2 else None
        except CodecError as e:
            self.sim.log("config_drop", size=len(body), reason=str(e))
            reply(T_SERVER_ERROR, self._state())
            return
        self.sim.log("config_set", flags=flags, lock=lock,
                     interfaces=[n for n, _ in wanted] if wanted is not None else None,
                     macs=[mac_text(m) for _, m in wanted] if wanted is not None else None)
        if self.error_type:
            reply(self.error_type, self._state())
            return
        if wanted is not None:
            by_mac = {m: n for n, m in self.interfaces}
            if any(m not in by_mac for _, m in wanted):
                self.status, self.pending, self.change_due = ST_INVALID_CONFIG, None, None
            else:
                self.pending = [(by_mac[m], m) for _, m in wanted]
                self.status = ST_CHANGING
                self.change_due = time.monotonic() + self.change_s
        reply(T_RESPONSE, self._state())

    def summary(self):
        with self.lock:
            return {"status": self.status,
                    "current": [n for n, _ in self.current],
                    "pending": [n for n, _ in self.pending] if self.pending else [],
                    "processes": [{"name": c.name, "pid": c.pid, "active": c.active}
                                  for c in self.clients.values()],
                    "silent": self.silent}

    def stop(self):
        self.running = False
        self.thread.join(timeout=1)
        self.sock.close()


def _service(sim):
    svc = sim.services.get("config_service")
    if svc is None:
        raise ValueError("config_service is not running")
    return svc


def _op_silence(sim, req):
    svc = _service(sim)
    with svc.lock:
        svc.silent = bool(req.get("on", True))
    sim.log("config_silence", on=svc.silent)
    return {"ok": True}


def _op_error(sim, req):
    svc = _service(sim)
    with svc.lock:
        svc.error_type = int(req.get("type", 0)) & 0xFFFF
    return {"ok": True}


def _op_interfaces(sim, req):
    svc = _service(sim)
    with svc.lock:
        svc.interfaces = [(i["name"], mac_bytes(i.get("mac", "00:00:00:00:00:00")))
                          for i in req.get("interfaces", [])]
        svc._push(OP_OPTIONS, options_body(svc.interfaces))
    return {"ok": True}


def _op_state(sim, req):
    return {"ok": True, **_service(sim).summary()}


CONTROL_OPS = {
    "config_silence": _op_silence,
    "config_error": _op_error,
    "config_interfaces": _op_interfaces,
    "config_state": _op_state,
}


def start(sim):
    if not sim.enabled("config_service"):
        return None
    return ConfigService(sim)
