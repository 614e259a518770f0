"""Known-answer lists over several packets, held as a device's responder holds them.

A question whose known answers do not fit one packet comes with the TC bit set, and the rest of
the list follows in packets of known answers alone. A responder holds its answer 400-500 ms
from the first packet and leaves out whatever the source listed in that time. python3-zeroconf
answers as soon as any packet without TC comes from the source: when the querier asks another
question in the middle of a list (a program with two mDNS stacks on one address does), the
first question is answered with half its list and the rest of its known answers come back as
answers. Here a packet with questions of its own is answered by itself, and the held list ends
only when its pause does."""
import random

HOLD_MS = (400, 500)


def _handle_query_or_defer(self, msg, addr, port, transport, v6_flow_scope=()):
    held = self._deferred.get(addr)
    if not msg.truncated and not held:
        self._respond_query(msg, addr, port, transport, v6_flow_scope)
        return
    if not msg.truncated and msg.questions:
        # Another question while a list is held: answered by itself, the list kept.
        self.zc.handle_assembled_query([msg], addr, port, transport, v6_flow_scope)
        return
    if held is None:
        held = self._deferred[addr] = []
    if any(incoming.data == msg.data for incoming in held):
        return
    held.append(msg)
    if addr not in self._timers:
        self._timers[addr] = self.zc.loop.call_later(
            random.randint(*HOLD_MS) / 1000.0, self._respond_query, None, addr, port, transport,
            v6_flow_scope)


def install():
    """For every responder of this process; again is harmless."""
    from zeroconf import _core
    listener = _core.AsyncListener
    if not ({"_deferred", "_timers"} <= set(listener.__slots__)
            and hasattr(listener, "_respond_query")):
        raise RuntimeError("this python3-zeroconf holds known-answer lists another way")
    listener.handle_query_or_defer = _handle_query_or_defer
