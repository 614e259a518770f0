"""A simulated domain manager: unicast DNS SRV answers, HTTPS identify and login, and the
TLS framed service speaking DDP.

Runs only when the configuration has a "domain_manager" object. Its keys (all optional but
cert_dir): bind ("127.0.0.1"), cert_dir (made by tavro_sim.domain_certs), cert (which leaf the
HTTPS server shows: "leaf", "chain", "other", "rogue"), tls_cert (the TLS service's, default
cert), dns_port/https_port/tls_port (0 = any free port; the log's "ddm_ports" line names them),
search_domain ("tavro.test"), srv_target (bind), dns_mode ("normal", "rcode3", "wrong_id",
"other_port", "silent"), api (the /dcl answer, ["v1", "v2"]), identify_status (200),
login_status (0 = by credentials), users ({"user": "password"}), token, service_host (v1
"service" host), domains (list of {id hex, name, short_id, role, description, flags, known
hex, value hex}), end_subscriptions (answer each subscription, then end it with a final
notification), managed_devices (devices of the domain, see tavro_sim.domain_devices: lookups by
name and tunnelled ARCP), sdps (the domain's SDPs pushed to SDP subscribers), mdns (also advertise the SRV record "default._dante-ddm-c._tcp.local." by
multicast DNS on bind, with python3-zeroconf), mdns_host (its target, "ddm.local.").
Control ops: ddm_set (any of the keys above), ddm_push_domains ({"partial": [first, last]}
optional), ddm_drop (closes the TLS connections), ddm_send (a raw frame: type, payload hex, sync,
length), ddm_monitoring (a conmon monitoring message to the registered client),
ddm_subscription_state (a 0x2013 request to the client that sent 0x2012), ddm_stats (counters and what was received).
"""
import http.server
import json
import os
import secrets
import socket
import socketserver
import ssl
import struct
import threading
import urllib.parse

from .. import domain_ddp as ddp
from ..domain_devices import ManagedDevices

CERTS = {"leaf": ("leaf.pem", "leaf.key"), "chain": ("chain.pem", "chain_leaf.key"),
         "other": ("other.pem", "other.key"), "rogue": ("rogue.pem", "rogue.key")}
SRV_NAME = "default._dante-ddm-c._tcp"


def _domains_from(cfg):
    out = []
    for d in cfg:
        item = dict(d)
        item["id"] = bytes.fromhex(d["id"])
        for k in ("known", "value"):
            if k in d:
                item[k] = bytes.fromhex(d[k])
        out.append(item)
    return out


class DomainManager:
    def __init__(self, sim, cfg):
        self.sim = sim
        self.cfg = {"bind": "127.0.0.1", "cert": "leaf", "search_domain": "tavro.test",
                    "dns_mode": "normal", "api": ["v1", "v2"], "identify_status": 200,
                    "login_status": 0, "users": {"admin": "secret"},
                    "token": "tok-" + secrets.token_hex(8), "domains": []}
        self.cfg.update(cfg)
        self.lock = threading.Lock()
        self.stats = {"dns_queries": 0, "identifies": 0, "logins": 0, "login_users": [],
                      "login_bodies_urlencoded": True, "auth_ok": 0, "auth_bad": 0,
                      "auth_start": 0, "keepalives": 0, "registrations": [], "ddp": [], "ddp_responses": [], "connections": 0,
                      "frame_types": []}
        self.conns = []
        self.monitoring = {}
        self.registered = None
        self.running = True
        bind = self.cfg["bind"]

        self.dns = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.dns.bind((bind, int(self.cfg.get("dns_port", 0))))
        self.dns.settimeout(0.2)
        self.dns_other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.dns_other.bind((bind, 0))

        owner = self

        class Handler(_HttpHandler):
            ddm = owner

        self.https = _TlsHttpServer((bind, int(self.cfg.get("https_port", 0))), Handler, self)
        self.tls = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.tls.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.tls.bind((bind, int(self.cfg.get("tls_port", 0))))
        self.tls.listen(4)
        self.tls.settimeout(0.2)
        self.zeroconf = None
        if self.cfg.get("mdns"):
            self._advertise()
        self.threads = [threading.Thread(target=f, daemon=True)
                        for f in (self._serve_dns, self.https.serve_forever, self._serve_tls)]
        for t in self.threads:
            t.start()
        sim.log("ddm_ports", dns=self.dns.getsockname()[1], https=self.https.server_address[1],
                tls=self.tls.getsockname()[1])

    def _advertise(self):
        from zeroconf import ServiceInfo, Zeroconf
        from ..mdns_known_answers import install
        install()
        bind = self.cfg["bind"]
        self.zeroconf = Zeroconf(interfaces=[bind])
        stype = "_dante-ddm-c._tcp.local."
        info = ServiceInfo(stype, "default." + stype, addresses=[socket.inet_aton(bind)],
                           port=self.https.server_address[1],
                           server=self.cfg.get("mdns_host", "ddm.local."))
        self.zeroconf.register_service(info)

    # -- certificates

    def context(self, which):
        cert, key = CERTS[which]
        d = self.cfg["cert_dir"]
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(os.path.join(d, cert), os.path.join(d, key))
        return ctx

    # -- unicast DNS

    def _serve_dns(self):
        while self.running:
            try:
                data, peer = self.dns.recvfrom(1500)
            except socket.timeout:
                continue
            except OSError:
                return
            reply = self._dns_reply(data)
            if reply is None:
                continue
            sock = self.dns_other if self.cfg["dns_mode"] == "other_port" else self.dns
            try:
                sock.sendto(reply, peer)
            except OSError:
                pass

    def _dns_reply(self, data):
        if len(data) < 12:
            return None
        qid, _flags, qd = struct.unpack_from(">HHH", data, 0)
        pos, labels = 12, []
        while pos < len(data) and data[pos]:
            n = data[pos]
            if pos + 1 + n > len(data):
                return None
            labels.append(data[pos + 1:pos + 1 + n].decode("latin-1"))
            pos += 1 + n
        if qd != 1 or pos + 5 > len(data):
            return None
        qtype, qclass = struct.unpack_from(">HH", data, pos + 1)
        question = data[12:pos + 5]
        name = ".".join(labels)
        with self.lock:
            self.stats["dns_queries"] += 1
        self.sim.log("ddm_dns_query", name=name, id=qid, type=qtype)
        mode = self.cfg["dns_mode"]
        if mode == "silent":
            return None
        want = SRV_NAME + "." + self.cfg["search_domain"]
        if mode == "rcode3" or name.lower() != want.lower() or qtype != 33:
            return struct.pack(">HHHHHH", qid, 0x8183, 1, 0, 0, 0) + question
        if mode == "wrong_id":
            qid ^= 0x5A5A
        target = self.cfg.get("srv_target", self.cfg["bind"])
        tname = b"".join(bytes([len(p)]) + p.encode() for p in target.split(".") if p) + b"\0"
        port = self.https.server_address[1]
        rdata = struct.pack(">HHH", 0, 0, port) + tname
        answer = b"\xc0\x0c" + struct.pack(">HHIH", 33, 1, 60, len(rdata)) + rdata
        return struct.pack(">HHHHHH", qid, 0x8580, 1, 1, 0, 0) + question + answer

    # -- TLS framed service

    def _serve_tls(self):
        while self.running:
            try:
                raw, _ = self.tls.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            threading.Thread(target=self._tls_conn, args=(raw,), daemon=True).start()

    def _tls_conn(self, raw):
        try:
            conn = self.context(self.cfg.get("tls_cert", self.cfg["cert"])).wrap_socket(raw, server_side=True)
        except (ssl.SSLError, OSError) as e:
            self.sim.log("ddm_tls_handshake_failed", error=str(e))
            raw.close()
            return
        with self.lock:
            self.conns.append(conn)
            self.stats["connections"] += 1
        self.sim.log("ddm_tls_connected")
        authed = False
        try:
            while self.running:
                head = _read_exact(conn, 12)
                if head is None:
                    break
                sync, ftype, length = struct.unpack(">III", head)
                if sync != ddp.SYNC_FROM_CLIENT or length > 65536:
                    self.sim.log("ddm_bad_frame", sync=sync, length=length)
                    break
                payload = _read_exact(conn, length) if length else b""
                if payload is None:
                    break
                with self.lock:
                    self.stats["frame_types"].append(ftype)
                self.sim.log("ddm_frame", type=ftype, length=length)
                if ftype == 5:
                    with self.lock:
                        self.stats["auth_start"] += 1
                elif ftype == 1:
                    ok = payload.decode("latin-1") == self.cfg["token"]
                    with self.lock:
                        self.stats["auth_ok" if ok else "auth_bad"] += 1
                    if not ok:
                        break
                    authed = True
                    self._send(conn, 3, ddp.domain_list(_domains_from(self.cfg["domains"])))
                elif ftype == 6:
                    with self.lock:
                        self.stats["keepalives"] += 1
                elif ftype == 2 and authed:
                    self._ddp(conn, payload)
        except (OSError, ssl.SSLError):
            pass
        finally:
            with self.lock:
                if conn in self.conns:
                    self.conns.remove(conn)
            try:
                conn.close()
            except OSError:
                pass
            self.sim.log("ddm_tls_closed")

    def _send(self, conn, ftype, payload):
        with self.lock:
            conn.sendall(ddp.frame(ftype, payload))

    def _managed(self):
        # rebuilt when ddm_set replaces the list, so that each device keeps its state otherwise
        cfg = self.cfg.get("managed_devices", [])
        if getattr(self, "_managed_cfg", None) is not cfg:
            self._managed_cfg = cfg
            self._managed_devices = ManagedDevices(self.sim, cfg)
        return self._managed_devices

    def _ddp(self, conn, payload):
        try:
            kind, source, dest, blocks = ddp.read_blocks(payload)
        except ValueError as e:
            self.sim.log("ddm_ddp_bad", error=str(e))
            return
        for opcode, rid, _status, fixed, _blk in blocks:
            with self.lock:
                self.stats["ddp"].append(opcode)
            self.sim.log("ddm_ddp", opcode=opcode, kind=kind, request_id=rid, status=_status)
            if kind == ddp.KIND_RESPONSE:
                with self.lock:
                    self.stats["ddp_responses"].append([opcode, _status])
                continue
            if kind != ddp.KIND_REQUEST or source is None:
                continue
            # a client sends node 0 as its own; the manager names it by the node it gave it
            source = (source[0] or 1, source[1])
            managed = self._managed()
            if opcode == 0x2010 and len(fixed) >= 4:
                # where monitoring messages of that channel type go
                with self.lock:
                    self.monitoring[struct.unpack_from(">H", fixed, 2)[0]] = source
                    self.stats.setdefault("monitoring_registrations", []).append(
                        list(struct.unpack_from(">HHHH", fixed, 0)))
            if opcode == 0x2012:
                with self.lock:
                    self.registered = source
                    self.stats["registrations"].append(bytes(fixed[0:16]).hex())
            if opcode == 0x2011:
                self._send(conn, 2, ddp.packet([managed.subscribe_answer(rid, fixed, _blk)],
                                               ddp.KIND_RESPONSE, dest=source, source=(0xFFFFFFFF, 0)))
                continue
            if opcode == 0x2002:
                blk, ctype = managed.control_answer(rid, dest, fixed, _blk)
                with self.lock:
                    self.stats.setdefault("control", []).append(
                        {"dest": list(dest) if dest else None, "type": ctype, "status": blk.status})
                self._send(conn, 2, ddp.packet([blk], ddp.KIND_RESPONSE, dest=source,
                                               source=(0xFFFFFFFF, 0)))
                continue
            if opcode == 0x2004:
                blk = managed.routing_answer(rid, dest, fixed, _blk)
                with self.lock:
                    self.stats.setdefault("routing", []).append(
                        {"dest": list(dest) if dest else None, "status": blk.status if blk else None})
                if blk is not None:
                    self._send(conn, 2, ddp.packet([blk], ddp.KIND_RESPONSE, dest=source,
                                                   source=dest or (0xFFFFFFFF, 0)))
                continue
            if opcode == 0x2009 and len(fixed) >= 24:
                blk = managed.subscription_answer(rid, fixed, _blk)
            elif opcode in (0x2009, 0x200C) and len(fixed) >= 20:
                # accepted: the answer carries a notification body without a record
                body = fixed[0:16] + fixed[16:20] + b"\0\0\0\0" + b"\0" * 4
                blk = ddp.Block(opcode, rid, 0, body)
            else:
                blk = ddp.Block(opcode, rid, 0)
            self._send(conn, 2, ddp.packet([blk], ddp.KIND_RESPONSE, dest=source,
                                           source=(0xFFFFFFFF, 0)))
            pushes = []
            if opcode == 0x2009:
                pushes = managed.device_notifications(fixed)
            elif opcode == 0x200C and len(fixed) >= 20:
                pushes = managed.sdp_notifications(fixed, self.cfg.get("sdps", []))
            for note in pushes:
                self._send(conn, 2, ddp.packet([note], ddp.KIND_REQUEST, dest=source,
                                               source=(0xFFFFFFFF, 0)))
            if opcode in (0x2009, 0x200C) and len(fixed) >= 20 and self.cfg.get("end_subscriptions"):
                # the manager ends the subscription with a final notification
                note = ddp.Block(opcode + 2, 1, 0, fixed[0:20] + b"\0\x01\0\0" + b"\0" * 4)
                self._send(conn, 2, ddp.packet([note], ddp.KIND_REQUEST, dest=source,
                                               source=(0xFFFFFFFF, 0)))

    def push_domains(self, partial=None):
        data = ddp.frame(3, ddp.domain_list(_domains_from(self.cfg["domains"]),
                                            tuple(partial) if partial else None))
        with self.lock:
            conns = list(self.conns)
            for c in conns:
                try:
                    c.sendall(data)
                except OSError:
                    pass
        return len(conns)

    def drop(self):
        with self.lock:
            conns, self.conns = self.conns, []
        for c in conns:
            try:
                c.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        return len(conns)

    def stop(self):
        self.running = False
        if self.zeroconf:
            self.zeroconf.close()
        self.drop()
        self.https.shutdown()
        self.https.server_close()
        for t in self.threads:
            t.join(timeout=1)
        for s in (self.dns, self.dns_other, self.tls):
            s.close()


def _read_exact(conn, n):
    buf = b""
    while len(buf) < n:
        chunk = conn.recv(n - len(buf))
        if not chunk:
            return None
        buf += chunk
    return buf


class _TlsHttpServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def __init__(self, addr, handler, ddm):
        self.ddm = ddm
        super().__init__(addr, handler)

    def finish_request(self, request, client_address):
        try:
            tls = self.ddm.context(self.ddm.cfg["cert"]).wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as e:
            self.ddm.sim.log("ddm_https_handshake_failed", error=str(e))
            return
        self.RequestHandlerClass(tls, client_address, self)


class _HttpHandler(http.server.BaseHTTPRequestHandler):
    ddm = None
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def _reply(self, status, obj):
        body = json.dumps(obj).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        ddm = self.ddm
        if self.path != "/dcl":
            return self._reply(404, {"error": "404"})
        with ddm.lock:
            ddm.stats["identifies"] += 1
        ddm.sim.log("ddm_identify")
        status = int(ddm.cfg["identify_status"])
        self._reply(status, ddm.cfg["api"] if status == 200 else {"error": str(status)})

    def do_POST(self):
        ddm = self.ddm
        length = int(self.headers.get("Content-Length", "0"))
        raw = self.rfile.read(min(length, 8192)).decode("latin-1")
        form = urllib.parse.parse_qs(raw, keep_blank_values=True)
        user = form.get("username", [""])[0]
        password = form.get("password", [""])[0]
        urlencoded = "application/x-www-form-urlencoded" in self.headers.get("Content-Type", "")
        good = ddm.cfg["users"].get(user) == password and user != ""
        with ddm.lock:
            ddm.stats["logins"] += 1
            ddm.stats["login_users"].append(user)
            ddm.stats["login_bodies_urlencoded"] &= urlencoded
        ddm.sim.log("ddm_login", path=self.path, user=user, accepted=good)
        forced = int(ddm.cfg["login_status"])
        tls_port = ddm.tls.getsockname()[1]
        if self.path == "/api/login":
            if forced:
                return self._reply(200, {"error": str(forced)})
            if not good:
                return self._reply(200, {"error": "401"})
            host = ddm.cfg.get("service_host", ddm.cfg["bind"])
            return self._reply(200, {"authToken": ddm.cfg["token"], "service": f"{host}:{tls_port}"})
        if self.path == "/dcl/v2/login":
            if forced:
                return self._reply(forced, {"error": str(forced)})
            if not good:
                return self._reply(403, {"error": "forbidden"})
            return self._reply(200, {"authToken": ddm.cfg["token"], "servicePort": tls_port})
        self._reply(404, {"error": "404"})


_instance = None


def _op_set(sim, req):
    for k, v in req.items():
        if k != "op":
            _instance.cfg[k] = v
    return {"ok": True}


def _op_push(sim, req):
    return {"ok": True, "connections": _instance.push_domains(req.get("partial"))}


def _op_drop(sim, req):
    return {"ok": True, "connections": _instance.drop()}


def _op_send(sim, req):
    """A raw frame to every connection: {"type", "payload" (hex), "sync", "length"}."""
    payload = bytes.fromhex(req.get("payload", ""))
    head = struct.pack(">III", int(req.get("sync", ddp.SYNC_TO_CLIENT)), int(req.get("type", 2)),
                       int(req.get("length", len(payload))))
    with _instance.lock:
        conns = list(_instance.conns)
        for c in conns:
            try:
                c.sendall(head + payload)
            except OSError:
                pass
    return {"ok": True, "connections": len(conns)}


def _request_to(dest, blk, conns):
    """One DDP request block to dest over every connection."""
    data = ddp.frame(2, ddp.packet([blk], ddp.KIND_REQUEST, dest=dest, source=(0xFFFFFFFF, 0)))
    for c in conns:
        try:
            with _instance.lock:
                c.sendall(data)
        except OSError:
            pass
    return {"ok": True, "connections": len(conns)}


def _op_monitoring(sim, req):
    """A 0x2003 monitoring message to the client registered for its channel type:
    {"channel", "sender", "type" (conmon message type), "vendor" (8 bytes hex), "body" (hex)}."""
    channel = int(req.get("channel", 0))
    with _instance.lock:
        dest = _instance.monitoring.get(channel)
        conns = list(_instance.conns)
    if dest is None:
        return {"ok": False, "error": "nobody registered"}
    body = bytes.fromhex(req.get("body", ""))
    vendor = bytes.fromhex(req.get("vendor", "00" * 8))[:8].ljust(8, b"\0")
    msg = struct.pack(">HHHH", int(req.get("type", 0xFFFF)), 24 + len(body), 1, 0) + b"\0" * 8 + vendor + body
    blk = ddp.Block(0x2003, int(req.get("request_id", 1)), 0, b"\0" * 8)
    sender = blk.add_string(req.get("sender", ""))
    at = blk.add(msg)
    blk.put16(2, at)
    blk.put16(4, channel)
    blk.put16(6, sender)
    return _request_to(dest, blk, conns)


def _op_subscription_state(sim, req):
    """A 0x2013 subscription state to the client that registered with 0x2012:
    {"index" (one-based), "channel", "name", "status", "request_id"}."""
    with _instance.lock:
        dest = _instance.registered
        conns = list(_instance.conns)
    if dest is None:
        return {"ok": False, "error": "nobody registered"}
    blk = ddp.Block(0x2013, int(req.get("request_id", 5)), 0, b"\0" * 48)
    name = blk.add_string(req.get("name", ""))
    struct.pack_into(">HHHH", blk.fixed, 0, int(req.get("index", 1)), int(req.get("channel", 0)), 0, name)
    struct.pack_into(">H", blk.fixed, 24, int(req.get("status", 1)))
    return _request_to(dest, blk, conns)


def _op_stats(sim, req):
    with _instance.lock:
        return {"ok": True, **json.loads(json.dumps(_instance.stats)),
                "token": _instance.cfg["token"]}


CONTROL_OPS = {"ddm_set": _op_set, "ddm_push_domains": _op_push, "ddm_drop": _op_drop, "ddm_send": _op_send,
               "ddm_monitoring": _op_monitoring, "ddm_subscription_state": _op_subscription_state,
               "ddm_stats": _op_stats}


def start(sim):
    global _instance
    cfg = sim.config.settings.get("domain_manager")
    if not sim.enabled("domain_manager") or cfg is None:
        return None
    _instance = DomainManager(sim, cfg)
    return _instance
