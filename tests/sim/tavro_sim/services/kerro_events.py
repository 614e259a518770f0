"""Events of the simulated paging stations, through the control socket:
  kerro_press  {"device", "control" (1-5), "active" (0/1)}: the station reports the control to
               the control server it holds, from its own address (logged "kerro_press")
  kerro_state  the station's settings as it holds them
  kerro_fault  {"device", "short_replies": bool}: binary replies cut to half their length
The messages themselves ride the command service (udp_command)."""
from ..models import model_for


class KerroEvents:
    def stop(self):
        pass


def _station(sim, req):
    dev = sim.config.device(req.get("device", ""))
    model = model_for(dev) if dev is not None else None
    return dev, model if model is not None and hasattr(model, "press") else None


def _op_press(sim, req):
    dev, model = _station(sim, req)
    if model is None:
        return {"ok": False, "error": "no such paging station"}
    try:
        datagram = model.press(int(req.get("control", 1)), int(req.get("active", 1)))
    except OSError as e:
        return {"ok": False, "error": str(e)}
    sim.log("kerro_press", device=dev.name, to="%s:%d" % model.server, data=datagram.hex())
    return {"ok": True, "to": "%s:%d" % model.server}


def _op_state(sim, req):
    _, model = _station(sim, req)
    if model is None:
        return {"ok": False, "error": "no such paging station"}
    return {"ok": True, **model.state()}


def _op_fault(sim, req):
    _, model = _station(sim, req)
    if model is None:
        return {"ok": False, "error": "no such paging station"}
    model.short_replies = bool(req.get("short_replies", False))
    return {"ok": True}


CONTROL_OPS = {"kerro_press": _op_press, "kerro_state": _op_state, "kerro_fault": _op_fault}


def start(sim):
    if not sim.enabled("kerro_events"):
        return None
    return KerroEvents()
