"""Attenuators answering their binary messages on TCP port 57005 at the device's address.

Every message received and sent is logged in hex ("acm_rx"; "acm_tx" with the number of
messages in the segment as "count"); a connection is logged
as "acm_connect" and its end as "acm_close". Faults per device (control op "acm_fault"):
  refuse   the port is closed, so connection attempts are refused
  drop     the next reply (or "count" replies) is not sent
  close    open connections are closed now
  split    each reply goes out in two segments, "delay_ms" apart
  merge    replies are held and sent together, "count" at a time (default 2); what is
           held goes out 50 ms after the first of them in any case
  none     back to normal
"acm_send" sends one unsolicited message ({"device", "hex"}); "acm_state" reports the state.
"""
import socket
import threading
import time

from ..models import model_for

PORT = 57005


def _count(data):
    """How many whole messages the bytes hold."""
    n = 0
    while len(data) >= 5:
        data = data[5 + int.from_bytes(data[3:5], "big"):]
        n += 1
    return n


class AcmDevice:
    def __init__(self, sim, dev, model, port):
        self.sim, self.dev, self.model, self.port = sim, dev, model, port
        self.lock = threading.Lock()
        self.fault = {"mode": "none"}
        self.conns = []
        self.held = b""
        self.held_count = 0
        self.running = True
        self.listener = None
        self._listen()
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _listen(self):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind((self.dev.address or self.sim.bind_address, self.port))
        s.listen(4)
        s.settimeout(0.1)
        self.listener = s

    def set_fault(self, req):
        with self.lock:
            self.fault = {k: v for k, v in req.items() if k not in ("op", "device")}
            self.fault.setdefault("mode", "none")
            if self.fault["mode"] == "close":
                for c in self.conns:
                    try:
                        c.shutdown(socket.SHUT_RDWR)
                    except OSError:
                        pass
                self.fault = {"mode": "none"}
        self.sim.log("acm_fault", device=self.dev.name, **self.fault)

    def send(self, data):
        with self.lock:
            conns = list(self.conns)
        for c in conns:
            try:
                c.sendall(data)
            except OSError:
                continue
            self.sim.log("acm_tx", device=self.dev.name, hex=data.hex(" "), unsolicited=True)

    def _accept(self):
        while self.running:
            refusing = self.fault.get("mode") == "refuse"
            if refusing and self.listener:
                self.listener.close()
                self.listener = None
            elif not refusing and not self.listener:
                self._listen()
            if not self.listener:
                time.sleep(0.05)
                continue
            try:
                conn, peer = self.listener.accept()
            except socket.timeout:
                continue
            except OSError:
                continue
            self.sim.log("acm_connect", device=self.dev.name, peer=peer[0])
            with self.lock:
                self.conns.append(conn)
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def _serve(self, conn):
        buf = b""
        conn.settimeout(0.2)
        while self.running:
            try:
                data = conn.recv(4096)
            except socket.timeout:
                continue
            except OSError:
                break
            if not data:
                break
            buf += data
            while len(buf) >= 5:
                total = 5 + int.from_bytes(buf[3:5], "big")
                if len(buf) < total:
                    break
                msg, buf = buf[:total], buf[total:]
                self.sim.log("acm_rx", device=self.dev.name, hex=msg.hex(" "))
                with self.lock:
                    answer = self.model.acm_reply(msg)
                if answer is not None:
                    self._answer(conn, answer)
        with self.lock:
            if conn in self.conns:
                self.conns.remove(conn)
        conn.close()
        self.sim.log("acm_close", device=self.dev.name)

    def _answer(self, conn, answer):
        with self.lock:
            fault = dict(self.fault)
            mode = fault.get("mode")
            if mode == "drop":
                left = int(fault.get("count", 1)) - 1
                self.fault = {"mode": "drop", "count": left} if left > 0 else {"mode": "none"}
                self.sim.log("acm_dropped", device=self.dev.name, hex=answer.hex(" "))
                return
            if mode == "merge":
                self.held += answer
                self.held_count += 1
                if self.held_count < int(fault.get("count", 2)):
                    # What is held goes out after a moment even when no further reply comes.
                    if self.held_count == 1:
                        threading.Timer(0.05, self._flush, args=(conn,)).start()
                    return
                answer, self.held, self.held_count = self.held, b"", 0
        try:
            if mode == "split":
                cut = int(fault.get("at", 3))
                conn.sendall(answer[:cut])
                time.sleep(int(fault.get("delay_ms", 50)) / 1000.0)
                conn.sendall(answer[cut:])
            else:
                conn.sendall(answer)
        except OSError:
            return
        self.sim.log("acm_tx", device=self.dev.name, hex=answer.hex(" "), count=_count(answer))

    def _flush(self, conn):
        with self.lock:
            data, self.held, self.held_count = self.held, b"", 0
        if not data:
            return
        try:
            conn.sendall(data)
        except OSError:
            return
        self.sim.log("acm_tx", device=self.dev.name, hex=data.hex(" "), count=_count(data))

    def stop(self):
        self.running = False
        self.thread.join(timeout=1)
        if self.listener:
            self.listener.close()
        with self.lock:
            for c in self.conns:
                c.close()


class AcmService:
    def __init__(self, sim):
        port = int(sim.config.settings.get("acm_port", PORT))
        self.devices = {}
        for dev in sim.config.devices:
            model = model_for(dev)
            if model is not None and hasattr(model, "acm_reply"):
                self.devices[dev.name] = AcmDevice(sim, dev, model, port)

    def stop(self):
        for d in self.devices.values():
            d.stop()


_service = None


def _device(req):
    return _service.devices.get(req.get("device", "")) if _service else None


def _op_fault(sim, req):
    d = _device(req)
    if d is None:
        return {"ok": False, "error": "no such attenuator"}
    d.set_fault(req)
    return {"ok": True}


def _op_send(sim, req):
    d = _device(req)
    if d is None:
        return {"ok": False, "error": "no such attenuator"}
    d.send(bytes.fromhex(req.get("hex", "")))
    return {"ok": True}


def _op_state(sim, req):
    d = _device(req)
    if d is None:
        return {"ok": False, "error": "no such attenuator"}
    with d.lock:
        return {"ok": True, **d.model.state()}


CONTROL_OPS = {"acm_fault": _op_fault, "acm_send": _op_send, "acm_state": _op_state}


def start(sim):
    global _service
    if not sim.enabled("acm_device"):
        return None
    _service = AcmService(sim)
    return _service
