"""Counts what a python3-zeroconf responder sends: the answer records of its responses (those
of some names apart, those sent unicast, and by type), their datagrams and bytes. Running
totals go to a file, one line a second:

    REALTIME_NS ANSWERS NAMED DATAGRAMS BYTES UNICAST PTR SRV TXT A

so a reader takes the rate over any window from two lines."""
import threading
import time

TYPES = (12, 33, 16, 1)  # PTR SRV TXT A, in the line's order


class SentTally:
    def __init__(self, zc, path, names=(), every_s=1.0):
        """zc: the Zeroconf (not the AsyncZeroconf) whose sends are counted; names: owner
        names (any case) whose answers are also counted apart."""
        self._names = {n.lower() for n in names}
        self._path = path
        self._every = every_s
        # answers, named, datagrams, bytes, unicast, then one for each of TYPES
        self._totals = [0] * (5 + len(TYPES))
        self._stop = threading.Event()
        send = zc.async_send
        engine = zc.engine
        column = {t: 5 + i for i, t in enumerate(TYPES)}

        def counted(out, addr=None, port=5353, v6_flow_scope=(), transport=None):
            send(out, addr, port, v6_flow_scope, transport)
            if not out.is_response():
                return
            t = self._totals
            t[0] += len(out.answers)
            for record, _ in out.answers:
                t[1] += record.key in self._names
                if record.type in column:
                    t[column[record.type]] += 1
            if addr is not None:
                t[4] += len(out.answers)
            packets = out.packets()  # packed once already: kept in the message
            copies = 1 if transport is not None else len(engine.senders)
            t[2] += len(packets) * copies
            t[3] += sum(len(p) for p in packets) * copies

        # Every answer of the responder, queued or immediate, goes out through async_send.
        zc.async_send = counted
        self._write()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _write(self):
        line = " ".join(map(str, [time.time_ns(), *self._totals])) + "\n"
        with open(self._path, "a", encoding="ascii") as f:
            f.write(line)

    def _run(self):
        while not self._stop.wait(self._every):
            self._write()

    def close(self):
        self._stop.set()
        self._thread.join()
        self._write()
