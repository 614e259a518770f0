"""Run the simulator: /usr/bin/python3 -m tavro_sim --config devices.json [options]."""
import argparse
import importlib
import json
import os
import pkgutil
import signal
import socket
import sys
import threading

from . import config as config_mod
from . import services as services_pkg
from .config import Fault


class Simulator:
    def __init__(self, cfg, log_path=None, only=None, bind_address="0.0.0.0"):
        self.config = cfg
        self.only = set(only) if only else None
        self.bind_address = bind_address
        self._log_lock = threading.Lock()
        self._log_file = open(log_path, "a", buffering=1, encoding="utf-8") if log_path else None
        self.services = {}
        self.control_ops = {"fault": _op_fault, "ping": lambda sim, req: {"ok": True}}

    def enabled(self, name):
        return self.only is None or name in self.only

    def log(self, event, **fields):
        """One JSON line per thing the simulator saw or did, for tests to read."""
        if not self._log_file:
            return
        with self._log_lock:
            self._log_file.write(json.dumps({"event": event, **fields}) + "\n")

    def start(self):
        for info in pkgutil.iter_modules(services_pkg.__path__):
            mod = importlib.import_module(f"{services_pkg.__name__}.{info.name}")
            service = mod.start(self)
            if service is not None:
                self.services[info.name] = service
                self.control_ops.update(getattr(mod, "CONTROL_OPS", {}))
        self.log("started", services=sorted(self.services))

    def stop(self):
        for service in self.services.values():
            service.stop()
        self.log("stopped")


def _op_fault(sim, req):
    dev = sim.config.device(req.get("device", ""))
    if dev is None:
        return {"ok": False, "error": "no such device"}
    dev.fault = Fault.from_json(req)
    return {"ok": True}


def open_control(path):
    if os.path.exists(path):
        os.unlink(path)
    srv = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    srv.bind(path)
    srv.listen(4)
    srv.settimeout(0.2)
    return srv


def serve_control(sim, srv, path, stop_event):
    """JSON lines on a Unix socket: {"op": ..., ...} -> {"ok": ...}."""
    while not stop_event.is_set():
        try:
            conn, _ = srv.accept()
        except socket.timeout:
            continue
        with conn, conn.makefile("rw", encoding="utf-8") as f:
            for line in f:
                try:
                    req = json.loads(line)
                    op = sim.control_ops.get(req.get("op"))
                    reply = op(sim, req) if op else {"ok": False, "error": "unknown op"}
                except Exception as e:  # a bad request must not end the simulator
                    reply = {"ok": False, "error": str(e)}
                f.write(json.dumps(reply) + "\n")
                f.flush()
    srv.close()
    os.unlink(path)


def main(argv=None):
    p = argparse.ArgumentParser(prog="tavro_sim")
    p.add_argument("--config", required=True)
    p.add_argument("--log", help="JSON-lines log of what the simulator saw")
    p.add_argument("--control", help="Unix socket for control requests")
    p.add_argument("--only", help="comma-separated services to run (default: all)")
    p.add_argument("--bind", default="0.0.0.0", help="address for devices without one")
    p.add_argument("--ready", help="file written once every service listens")
    args = p.parse_args(argv)

    sim = Simulator(config_mod.load(args.config), args.log,
                    args.only.split(",") if args.only else None, args.bind)
    stop_event = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop_event.set())
    signal.signal(signal.SIGINT, lambda *_: stop_event.set())
    sim.start()
    ctl = None
    if args.control:
        ctl = threading.Thread(target=serve_control, args=(sim, open_control(args.control), args.control, stop_event),
                               daemon=True)
        ctl.start()
    if args.ready:
        with open(args.ready, "w") as f:
            f.write("ready\n")
    stop_event.wait()
    sim.stop()
    if ctl:
        ctl.join(timeout=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
