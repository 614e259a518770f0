"""Known-answer lists over several packets, held as a device's responder holds them.

A question whose known answers do not fit one packet comes with the TC bit set, and the rest of
the list follows in packets of known answers alone, the last without TC. python3-zeroconf holds
what comes from one source until a packet without TC ends the wait: when the querier begins a
second list, or asks a question of its own, before the first list has ended (a program with two
mDNS stacks on one address does), the end of one list answers the other with only part of its
known answers, and the rest of them come back as answers. Here the wait ends once every list
begun has ended (or 400-500 ms after the last packet, as before), and a question in a packet of
its own is answered by itself, the lists kept."""
import random

HOLD_MS = (400, 500)
_lists = {}  # (listener, source) -> [lists begun, lists ended] of what it holds


def _answer_held(listener, addr, port, transport, v6_flow_scope=()):
    _lists.pop((id(listener), addr), None)
    listener._respond_query(None, addr, port, transport, v6_flow_scope)


def _handle_query_or_defer(self, msg, addr, port, transport, v6_flow_scope=()):
    held = self._deferred.get(addr)
    if not held:
        if not msg.truncated:
            self._respond_query(msg, addr, port, transport, v6_flow_scope)
            return
        held = self._deferred[addr] = []
    elif not msg.truncated and msg.questions:
        self.zc.handle_assembled_query([msg], addr, port, transport, v6_flow_scope)
        return
    if any(incoming.data == msg.data for incoming in held):
        return
    held.append(msg)
    lists = _lists.setdefault((id(self), addr), [0, 0])
    if msg.truncated and msg.questions:
        lists[0] += 1
    if not msg.truncated:
        lists[1] += 1
    self._cancel_any_timers_for_addr(addr)
    if lists[1] >= lists[0]:
        _answer_held(self, addr, port, transport, v6_flow_scope)
        return
    self._timers[addr] = self.zc.loop.call_later(
        random.randint(*HOLD_MS) / 1000.0, _answer_held, self, addr, port, transport,
        v6_flow_scope)


def install():
    """For every responder of this process; again is harmless."""
    from zeroconf import _core
    listener = _core.AsyncListener
    if not ({"_deferred", "_timers"} <= set(listener.__slots__)
            and hasattr(listener, "_respond_query")
            and hasattr(listener, "_cancel_any_timers_for_addr")):
        raise RuntimeError("this python3-zeroconf holds known-answer lists another way")
    listener.handle_query_or_defer = _handle_query_or_defer
