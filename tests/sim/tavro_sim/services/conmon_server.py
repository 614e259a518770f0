"""The local conmon server: UDP 127.0.0.1:8900, relaying control messages to simulated devices.

Settings (top level of the JSON config):
  conmon_port             UDP port (default 8900)
  conmon_protocol         highest protocol version spoken (default 0x1503)
  conmon_old_server       true: an old server of protocol 0x1300 (refuses the long connect)
  conmon_server_version   "major.minor.build" reported from protocol 0x1400 (default "4.0.3")
  conmon_capabilities     capability word of the connect response (bit 0: no-response flags)
  conmon_device_name      the host's own Dante name (default "tavro-host")
  conmon_device_text      the host's own device text
  conmon_device_id        16 hex digits, the host's own device identifier
  conmon_interfaces       [{"name": "lo" | "index": n, "address": "127.0.0.1", "mac": ...}]
  conmon_reply_channel    channel type the device replies are delivered on (default 2)
  conmon_metering_ms      interval of metering to subscribed ports (default 100)
  conmon_receive_buffer   bytes asked for the server socket's receive buffer (default 4 MiB, so
                          a burst of a thousand questions is read whole; 0: the system's default)
Per device (extra keys): device_id (16 hex digits, default the MAC and two zero bytes),
process, dante {version, model, capabilities, upgrade_type, manufacturer, manufacturer_id,
software_version, firmware_version, product_capabilities, model_version, locked},
metering {format, levels: [[first...], [second...]]}, firmware (see firmware.py: the upgrade
body 0x0075 has the device fetch its image and report its status, the reboot body 0x0090
restarts it).
"""
import ipaddress
import socket
import struct
import threading
import time

from .. import conmon_wire as w
from .. import firmware
from ..commands import reply_for, command_word

PORT = 8900
FAULT_MODES = ("none", "silent", "bad_seq", "bad_opcode", "bad_length", "status",
               "unterminated_name", "short_event")


class Client:
    def __init__(self, peer, name, version, process):
        self.peer = peer
        self.name = name
        self.version = version
        self.process = process
        self.registrations = {}   # (channel type, index) -> port
        self.subscriptions = {}   # (channel type, lower-case name) -> (device, port)
        self.global_subs = set()
        self.event_seq = 0

    def next_seq(self):
        self.event_seq = self.event_seq % 0xFFFF + 1
        return self.event_seq


def _device_id(dev):
    hexid = dev.extra.get("device_id")
    if hexid:
        return bytes.fromhex(hexid)[:8].ljust(8, b"\0")
    mac = bytes(int(p, 16) for p in dev.mac.split(":"))[:6]
    return mac.ljust(8, b"\0")


def _ipv4(text):
    return ipaddress.IPv4Address(text or "0.0.0.0").packed


class ConmonServer:
    def __init__(self, sim):
        self.sim = sim
        s = sim.config.settings
        self.port = int(s.get("conmon_port", PORT))
        self.protocol = 0x1300 if s.get("conmon_old_server") else int(s.get("conmon_protocol", 0x1503))
        self.server_version = str(s.get("conmon_server_version", "4.0.3"))
        self.capabilities = int(s.get("conmon_capabilities", 0))
        self.own_name = s.get("conmon_device_name", "tavro-host")
        self.own_text = s.get("conmon_device_text", "")
        self.own_id = bytes.fromhex(s.get("conmon_device_id", "00aabbccddee0000"))[:8].ljust(8, b"\0")
        self.interfaces = self._interfaces(s.get("conmon_interfaces", [{"name": "lo"}]))
        self.reply_channel = int(s.get("conmon_reply_channel", 2))
        self.metering_interval = int(s.get("conmon_metering_ms", 100)) / 1000.0
        self.fault = {"mode": "none"}
        self.lock = threading.Lock()
        self.clients = {}
        self.next_process = 0x0100
        self.conmon_seq = 0
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        # A program discovering a thousand devices may ask a question of each at once: a default
        # receive buffer holds a few hundred, the rest would be lost before they are read.
        receive_buffer = int(s.get("conmon_receive_buffer", 4 << 20))
        if receive_buffer:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
        self.sock.bind(("127.0.0.1", self.port))
        self.sock.settimeout(0.02)
        self.meter_sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.running = True
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    @staticmethod
    def _interfaces(items):
        out = []
        for item in items[:2]:
            index = item.get("index")
            if index is None:
                index = socket.if_nametoindex(item.get("name", "lo"))
            mac = bytes(int(p, 16) for p in item.get("mac", "00:00:00:00:00:00").split(":"))
            out.append((int(index), _ipv4(item.get("address", "127.0.0.1")), mac[:6].ljust(6, b"\0")))
        return out

    # --- sending -------------------------------------------------------------------------

    def _send(self, data, peer, what):
        try:
            self.sock.sendto(data, peer)
        except OSError as e:
            self.sim.log("conmon_send_error", what=what, error=str(e))
            return
        self.sim.log("conmon_sent", what=what, peer=list(peer), hex=data.hex())

    def _respond(self, peer, version, seqnum, opcode, status, body=b"", applies=True):
        mode = self.fault.get("mode", "none") if applies else "none"
        ops = self.fault.get("opcodes")
        if ops and opcode not in ops:
            mode = "none"
        if mode == "silent":
            self.sim.log("conmon_silent", opcode=opcode, seqnum=seqnum)
            return
        length = w.HEAD_SIZE + len(body)
        if mode == "bad_seq":
            seqnum = seqnum % 0xFFFF + 1
        elif mode == "bad_opcode":
            opcode ^= 0x0001
        elif mode == "bad_length":
            length += 4
        elif mode == "status":
            status, body, length = int(self.fault.get("status", w.STATUS_NOT_SUPPORTED)), b"", w.HEAD_SIZE
        self._send(w.head(version, length, seqnum, opcode, status) + body, peer, f"response 0x{opcode:04x}")

    def _event(self, client, opcode, body):
        data = w.head(client.version, w.HEAD_SIZE + len(body), client.next_seq(), opcode,
                      w.STATUS_EVENT) + body
        self._send(data, client.peer, f"event 0x{opcode:04x}")

    # --- connect response ----------------------------------------------------------------

    def _server_version_bytes(self):
        parts = [int(p) for p in self.server_version.split(".")] + [0, 0, 0]
        return struct.pack("<BBH", parts[0] & 0xFF, parts[1] & 0xFF, parts[2] & 0xFFFF)

    def _iface_entry(self, index, addr, mac):
        # index, flags (bit 0 link up), MAC, speed, IPv4, netmask, gateway, spare
        return struct.pack("<II6s2xI", index, 1, mac, 1000) + addr + _ipv4("255.0.0.0") + bytes(8)

    def _connect_body(self, version, client):
        if version < 0x1200:
            body = bytearray(46)  # from offset 10 up to the entries at 56
            body[2:34] = w.fixed_text(self.own_name, w.NAME_SIZE)
            body[34:42] = self.own_id
            struct.pack_into("<HH", body, 42, client.process, len(self.interfaces))
            for index, addr, mac in self.interfaces:
                entry = bytearray(w.OLD_IFACE_ENTRY_SIZE)
                entry[0:6] = mac
                struct.pack_into("<I", entry, 64, index)
                entry[80:84] = addr
                body += entry
            return bytes(body)
        body = bytearray(w.CONNECT_RESPONSE_FIXED - w.HEAD_SIZE)
        struct.pack_into("<H", body, 0, self.capabilities)
        body[2:34] = w.fixed_text(self.own_name, w.NAME_SIZE)
        body[34:290] = w.fixed_text(self.own_text, w.TEXT_SIZE)
        body[290:298] = self.own_id
        struct.pack_into("<HHHH", body, 298, client.process, len(self.interfaces),
                         w.IFACE_ENTRY_SIZE, w.CONNECT_RESPONSE_FIXED)
        if version >= 0x1400:
            body[306:310] = self._server_version_bytes()
        for index, addr, mac in self.interfaces:
            body += self._iface_entry(index, addr, mac)
        return bytes(body)

    # --- requests ------------------------------------------------------------------------

    def _serve(self):
        next_meter = time.monotonic() + self.metering_interval
        while self.running:
            try:
                data, peer = self.sock.recvfrom(65535)
            except socket.timeout:
                data = None
            except OSError:
                return
            if data is not None:
                with self.lock:
                    try:
                        self._handle(data, peer)
                    except Exception as e:  # a bad datagram must not end the server
                        self.sim.log("conmon_error", error=repr(e), hex=data.hex())
            now = time.monotonic()
            if now >= next_meter:
                next_meter = now + self.metering_interval
                with self.lock:
                    self._send_metering()

    def _handle(self, data, peer):
        h = w.parse_head(data)
        if h is None:
            self.sim.log("conmon_invalid", reason="short", hex=data.hex())
            return
        version, length, seqnum, opcode, status = h
        self.sim.log("conmon_request", peer=list(peer), version=version, length=length, seqnum=seqnum,
                     opcode=opcode, status=status, hex=data.hex())
        if not 0x1000 <= version <= 0x1FFF:
            self._respond(peer, self.protocol, seqnum, opcode, w.STATUS_INVALID_VERSION, applies=False)
            return
        if length != len(data):
            self._respond(peer, version, seqnum, opcode, w.STATUS_INVALID_SIZE, applies=False)
            return
        if status & 0x0FFF != w.STATUS_REQUEST:
            return
        silent_ok = (status & w.NO_RESPONSE_FLAGS) == w.NO_RESPONSE_FLAGS and self.capabilities & 1
        if opcode == w.OP_CONNECT:
            self._connect(data, peer, version, seqnum)
            return
        client = self.clients.get(peer)
        if opcode == w.OP_DISCONNECT:
            if client:
                del self.clients[peer]
                self.sim.log("conmon_disconnected", client=client.name)
            return
        if client is None:
            self._respond(peer, version, seqnum, opcode, w.STATUS_INVALID_STATE, applies=False)
            return
        handler = {
            w.OP_KEEPALIVE: lambda: (w.STATUS_RESPONSE, b""),
            w.OP_REGISTER: lambda: self._register(client, data, version, True),
            w.OP_UNREGISTER: lambda: self._register(client, data, version, False),
            w.OP_SUBSCRIBE: lambda: self._subscribe(client, data, version, True),
            w.OP_UNSUBSCRIBE: lambda: self._subscribe(client, data, version, False),
            w.OP_CLEAR_REMOTE: lambda: (w.STATUS_RESPONSE, b""),
            w.OP_CONTROL: lambda: self._control(client, data),
        }.get(opcode)
        if handler is None:
            self._respond(peer, version, seqnum, opcode, w.STATUS_INVALID_OPCODE, applies=False)
            return
        result, body, after = (handler() + (None,))[:3]
        if not silent_ok:
            self._respond(peer, version, seqnum, opcode, result, body)
        if after:
            after()

    def _connect(self, data, peer, version, seqnum):
        name = w.terminated_text(data, 10, w.NAME_SIZE)
        if name is None:
            self._respond(peer, version, seqnum, w.OP_CONNECT, w.STATUS_INVALID_DATA)
            return
        need = 44 if version >= 0x1400 else 10 + len(name.encode()) + 1
        if version >= 0x1400 and self.protocol < 0x1400:
            # An old server cannot read the longer connect request.
            self._respond(peer, self.protocol, seqnum, w.OP_CONNECT, w.STATUS_INVALID_SIZE)
            return
        if len(data) < need:
            self._respond(peer, version, seqnum, w.OP_CONNECT, w.STATUS_INVALID_SIZE)
            return
        version = min(version, self.protocol)
        client = self.clients.get(peer)
        if client is None:
            client = Client(peer, name, version, self.next_process)
            self.next_process += 1
            self.clients[peer] = client
        client.name, client.version = name, version
        self.sim.log("conmon_connected", client=name, version=version, peer=list(peer))
        self._respond(peer, version, seqnum, w.OP_CONNECT, w.STATUS_RESPONSE,
                      self._connect_body(version, client))

    def _register(self, client, data, version, on):
        need = 16 if version >= 0x1100 else 14
        if len(data) < need:
            return (w.STATUS_INVALID_SIZE, b"")
        channel, index = struct.unpack_from("<HH", data, 10)
        port = struct.unpack_from("<H", data, 14)[0] if version >= 0x1100 else 0
        if channel >= 9 or index > 1:
            return (w.STATUS_INVALID_DATA, b"")
        if on:
            client.registrations[(channel, index)] = port
        else:
            client.registrations.pop((channel, index), None)
        self.sim.log("conmon_register" if on else "conmon_unregister", client=client.name,
                     channel=channel, index=index, port=port)
        return (w.STATUS_RESPONSE, b"")

    def _subscribe(self, client, data, version, on):
        name_at = 14 if version >= 0x1100 else 12
        if len(data) < name_at + 1:
            return (w.STATUS_INVALID_SIZE, b"")
        channel = struct.unpack_from("<H", data, 10)[0]
        port = struct.unpack_from("<H", data, 12)[0] if version >= 0x1100 else 0
        name = w.terminated_text(data, name_at, w.NAME_SIZE)
        if not 1 <= channel <= 8 or name is None:
            return (w.STATUS_INVALID_DATA, b"")
        self.sim.log("conmon_subscribe" if on else "conmon_unsubscribe", client=client.name,
                     channel=channel, device=name, port=port)
        if not name:
            if on:
                client.global_subs.add(channel)
            else:
                client.global_subs.discard(channel)
            return (w.STATUS_RESPONSE, self._status_list(version, 0, []) if on else b"")
        dev = self._find_device(name)
        key = (channel, name.lower())
        if not on:
            client.subscriptions.pop(key, None)
            return (w.STATUS_RESPONSE, b"")
        client.subscriptions[key] = (dev, port)
        entry = self._status_entry(version, channel, dev.name if dev else name, dev)
        return (w.STATUS_RESPONSE, self._status_list(version, 1, [entry]))

    def _status_entry(self, version, channel, name, dev):
        flags = w.SUB_TYPE | w.SUB_NAME | w.SUB_WORD | w.SUB_BASIC
        device_id, process, status = bytes(8), 0, w.SUB_STATUS_UNRESOLVED
        addrs = b""
        if dev is not None:
            flags |= w.SUB_SOURCE | w.SUB_ADDRESSES
            device_id, process, status = _device_id(dev), int(dev.extra.get("process", 1)), w.SUB_STATUS_ACTIVE
            addrs = _ipv4(dev.address or "127.0.0.1")
        if version < 0x1100:
            return struct.pack("<H32sH8sHH", channel, w.fixed_text(name, w.NAME_SIZE), status,
                               device_id, process, flags & 0xFFFF)
        if version >= 0x1300:
            flags |= w.SUB_WORD_A | w.SUB_WORD_B
        # u32 flags, u16 type, name, u16 word, id, u16 process, address list, status, two words
        entry = struct.pack("<IH32sH8sH", flags, channel, w.fixed_text(name, w.NAME_SIZE), 0,
                            device_id, process)
        count = 1 if addrs else 0
        entry += struct.pack("<HH", count, count) + (addrs + struct.pack("<H", 8810)).ljust(12, b"\0")
        entry += struct.pack("<HHH", status, 0, 0)
        return entry

    def _status_list(self, version, kind, entries):
        if version < 0x1100:
            return struct.pack("<H", len(entries)) + b"".join(entries)
        return struct.pack("<HHH", len(entries), kind, 0) + b"".join(entries)

    def _find_device(self, name):
        return next((d for d in self.sim.config.devices
                     if d.kind == "dante" and d.name.lower() == name.lower()), None)

    def _control(self, client, data):
        if len(data) < 36:
            return (w.STATUS_INVALID_SIZE, b"")
        word = struct.unpack_from("<H", data, 10)[0]
        if word != 0:
            return (w.STATUS_NOT_SUPPORTED, b"")
        if len(data) < 76:
            return (w.STATUS_INVALID_SIZE, b"")
        name = w.terminated_text(data, 20, w.NAME_SIZE)
        msg = w.parse_conmon(data[52:])
        if name is None or msg is None or len(data) != 52 + msg[1]:
            return (w.STATUS_INVALID_DATA, b"")
        msg_type, _, _, _, _, vendor, body = msg
        self.sim.log("conmon_control", client=client.name, device=name, type=msg_type,
                     vendor=vendor.rstrip(b"\0").decode("latin-1"), body=body.hex())
        if not name or name.lower() == self.own_name.lower():
            return (w.STATUS_RESPONSE, b"")
        dev = self._find_device(name)
        if dev is None:
            return (w.STATUS_NOT_FOUND, b"")
        # The device answers after the server has acknowledged the request.
        return (w.STATUS_RESPONSE, b"", lambda: self._relay(client, dev, msg_type, vendor, body))

    # --- the device's answers ------------------------------------------------------------

    def _relay(self, client, dev, msg_type, vendor, body):
        if vendor == w.DANTE_VENDOR and len(body) >= 8 and firmware.settings(dev) is not None:
            opcode = struct.unpack_from(">H", body, 2)[0]
            if opcode == 0x0075:
                threading.Thread(target=self._upgrade, args=(dev, body), daemon=True).start()
                return
            if opcode == 0x0090:
                self._reboot(dev, body)
                return
        if vendor == w.DANTE_VENDOR:
            reply = self._dante_reply(dev, body)
        else:
            reply = reply_for(dev, body)
            if reply is not None and dev.fault.applies(command_word(body)) and dev.fault.mode == "delay":
                time.sleep(dev.fault.delay_ms / 1000.0)
            elif reply is not None and dev.fault.hold and dev.fault.late_once():
                time.sleep(dev.fault.delay_ms / 1000.0)
            elif reply is not None and dev.fault.late_once():
                threading.Timer(dev.fault.delay_ms / 1000.0, self._deliver,
                                args=(client, dev, msg_type, vendor, reply)).start()
                return
        self._deliver(client, dev, msg_type, vendor, reply)

    def _deliver(self, client, dev, msg_type, vendor, reply):
        if reply is None:
            self.sim.log("conmon_no_reply", device=dev.name)
            return
        if (self.reply_channel, 1) not in client.registrations:
            self.sim.log("conmon_undelivered", device=dev.name, reason="not registered")
            return
        self.conmon_seq = self.conmon_seq % 0xFFFF + 1
        message = w.conmon_message(msg_type, self.conmon_seq, int(dev.extra.get("process", 1)),
                                   _device_id(dev), vendor, reply)
        self._monitoring(client, self.reply_channel, dev.name, message)
        self.sim.log("conmon_reply", device=dev.name, body=reply.hex())

    def _monitoring(self, client, channel, sender, message):
        mode = self.fault.get("mode")
        name = w.fixed_text(sender, w.NAME_SIZE)
        if mode == "unterminated_name":
            name = (sender.encode() * w.NAME_SIZE)[:w.NAME_SIZE]
        body = struct.pack("<HHH", channel, 1, 0) + name + message
        if mode == "short_event":
            body = body[:-1]
        self._event(client, w.EV_MONITORING_NAMED, body)

    def _dante_reply(self, dev, body):
        if len(body) < 8:
            return None
        _, opcode, value = struct.unpack_from(">HHI", body)
        d = dev.extra.get("dante", {})
        version = int(d.get("version", 0x0709))
        if opcode == 0x0061:
            rest = bytearray(52)
            rest[12:20] = w.fixed_text(d.get("model", dev.model), 8)
            struct.pack_into(">I", rest, 20, int(d.get("capabilities", 0)))
            struct.pack_into(">H", rest, 50, int(d.get("upgrade_type", 0)))
            return w.dante_body(version, 0x0060, value, bytes(rest))
        if opcode == 0x00C1:
            rest = bytearray(304)
            rest[8:16] = w.fixed_text(d.get("manufacturer_id", "VelmarT"), 8)
            struct.pack_into(">III", rest, 24, w.pack_version(d.get("software_version", "3.6.1")),
                             w.pack_version(d.get("firmware_version", dev.versions.get("firmware", "1.0.0"))),
                             int(d.get("product_capabilities", 0)))
            rest[44:172] = w.fixed_text(d.get("manufacturer", "Velmar Dude"), 128)
            rest[172:300] = w.fixed_text(dev.model, 128)
            struct.pack_into(">I", rest, 300, w.pack_version(d.get("model_version", "1.0.0")))
            return w.dante_body(version, 0x00C0, value, bytes(rest))
        if opcode == 0x1008:
            return w.dante_body(version, 0x1009, value, struct.pack(">H", 1 if d.get("locked") else 0))
        if opcode == 0x0013:
            mac = bytes(int(p, 16) for p in dev.mac.split(":"))[:6].ljust(6, b"\0")
            entry = bytearray(28)
            entry[6:12] = mac
            entry[12:16] = _ipv4(dev.address or "127.0.0.1")
            return w.dante_body(version, 0x0011, value, struct.pack(">HH", 1, 0) + bytes(entry))
        return None

    # --- firmware upgrade and reboot of devices with a "firmware" object ---------------------

    def _upgrade_status(self, dev, body):
        """An upgrade-status message to every client that takes device replies."""
        with self.lock:
            self.conmon_seq = self.conmon_seq % 0xFFFF + 1
            message = w.conmon_message(w.VENDOR_SPECIFIC, self.conmon_seq,
                                       int(dev.extra.get("process", 1)), _device_id(dev),
                                       w.DANTE_VENDOR, body)
            for client in self.clients.values():
                if (self.reply_channel, 1) in client.registrations:
                    self._monitoring(client, self.reply_channel, dev.name, message)
        self.sim.log("conmon_upgrade_status", device=dev.name, body=body.hex())

    def _upgrade(self, dev, body):
        req = firmware.parse_upgrade(body)
        self.sim.log("conmon_upgrade_request", device=dev.name, request=req, body=body.hex())
        if req is None:
            return
        fw = firmware.settings(dev)
        mode = fw.get("upgrade", "ok")
        if mode == "silent":
            return
        if mode == "fail":
            self._upgrade_status(dev, firmware.status_body(3, int(fw.get("upgrade_error", 0x30e))))
            return
        # The device fetches the member from its own address, on the device side when there is
        # one.
        fetch = {"op": "firmware_fetch", "device": dev.name, "server": req["server"],
                 "port": req["port"], "file": req["file"]}
        got = firmware.device_side(fetch)
        if got is None:
            got = firmware._op_fetch(self.sim, fetch)
        if not got.get("ok"):
            self._upgrade_status(dev, firmware.status_body(3, 0x305))
            return
        total = int(got["size"])
        for done in (total // 2, total):
            time.sleep(0.3)
            self._upgrade_status(dev, firmware.status_body(4, 0, done, total))
        time.sleep(0.3)
        self._upgrade_status(dev, firmware.status_body(2, 0, total, total))

    def _reboot(self, dev, body):
        self.sim.log("conmon_reboot", device=dev.name, body=body.hex())
        req = {"op": "firmware_restart", "device": dev.name}
        threading.Thread(target=lambda: firmware.device_side(req) or firmware._op_restart(self.sim, req),
                         daemon=True).start()

    def _send_metering(self):
        for client in self.clients.values():
            for (channel, _), (dev, port) in client.subscriptions.items():
                if channel != 1 or dev is None:
                    continue
                port = port or client.registrations.get((1, 1), 0)
                if not port:
                    continue
                m = dev.extra.get("metering", {})
                levels = m.get("levels", [[10, 20], [30, 40]])
                body = w.metering_body(int(m.get("format", 1)), levels[0], levels[1])
                self.conmon_seq = self.conmon_seq % 0xFFFF + 1
                message = w.conmon_message(1, self.conmon_seq, int(dev.extra.get("process", 1)),
                                           _device_id(dev), w.DANTE_VENDOR, body)
                try:
                    self.meter_sock.sendto(message, (client.peer[0], port))
                except OSError:
                    continue
                self.sim.log("conmon_metering", device=dev.name, port=port)

    # --- control socket ------------------------------------------------------------------

    def set_fault(self, req):
        mode = req.get("mode", "none")
        if mode not in FAULT_MODES:
            raise ValueError(f"unknown conmon fault {mode!r}")
        with self.lock:
            self.fault = {"mode": mode, "status": int(req.get("status", w.STATUS_NOT_SUPPORTED)),
                          "opcodes": [int(o) for o in req.get("opcodes", [])]}
        return {"ok": True}

    def send_raw(self, req):
        data = bytes.fromhex(req["hex"])
        with self.lock:
            for client in self.clients.values():
                self._send(data, client.peer, "raw")
        return {"ok": True, "clients": len(self.clients)}

    def send_event(self, req):
        kind = req.get("kind")
        with self.lock:
            for client in self.clients.values():
                if kind == "name":
                    self.own_name = req.get("name", self.own_name)
                    self._event(client, w.EV_NAME, w.fixed_text(self.own_name, w.NAME_SIZE))
                elif kind == "text":
                    self.own_text = req.get("text", self.own_text)
                    self._event(client, w.EV_TEXT, w.fixed_text(self.own_text, w.TEXT_SIZE))
                elif kind == "interfaces":
                    if "interfaces" in req:
                        self.interfaces = self._interfaces(req["interfaces"])
                    body = struct.pack("<HHH", len(self.interfaces), w.IFACE_ENTRY_SIZE, 16)
                    if client.version < 0x1200:
                        body = struct.pack("<H", len(self.interfaces))
                        for index, addr, mac in self.interfaces:
                            entry = bytearray(w.OLD_IFACE_ENTRY_SIZE)
                            struct.pack_into("<I", entry, 64, index)
                            entry[80:84] = addr
                            body += entry
                    else:
                        body += b"".join(self._iface_entry(*i) for i in self.interfaces)
                    self._event(client, w.EV_INTERFACES, body)
                else:
                    raise ValueError(f"unknown event kind {kind!r}")
        return {"ok": True}

    def describe(self, _req):
        with self.lock:
            return {"ok": True, "clients": [
                {"name": c.name, "version": c.version, "peer": list(c.peer),
                 "registrations": sorted([list(k) + [p] for k, p in c.registrations.items()]),
                 "subscriptions": sorted([[k[0], k[1], p] for k, (_, p) in c.subscriptions.items()])}
                for c in self.clients.values()]}

    def stop(self):
        self.running = False
        self.thread.join(timeout=1)
        self.sock.close()
        self.meter_sock.close()


_server = None


def _op(method):
    def run(sim, req):
        if _server is None:
            return {"ok": False, "error": "conmon server not running"}
        return getattr(_server, method)(req)
    return run


CONTROL_OPS = {
    "conmon_fault": _op("set_fault"),
    "conmon_raw": _op("send_raw"),
    "conmon_event": _op("send_event"),
    "conmon_clients": _op("describe"),
}


def start(sim):
    global _server
    if not sim.enabled("conmon_server"):
        return None
    _server = ConmonServer(sim)
    return _server
