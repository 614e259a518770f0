"""Counts what a python3-zeroconf responder sends: the answer records of its responses (those
of some names apart), their datagrams and bytes. Running totals go to a file, one line a
second:

    REALTIME_NS ANSWERS NAMED_ANSWERS DATAGRAMS BYTES

so a reader takes the rate over any window from two lines."""
import threading
import time


class SentTally:
    def __init__(self, zc, path, names=(), every_s=1.0):
        """zc: the Zeroconf (not the AsyncZeroconf) whose sends are counted; names: owner
        names (any case) whose answers are also counted apart."""
        self._names = {n.lower() for n in names}
        self._path = path
        self._every = every_s
        self.answers = self.named = self.datagrams = self.bytes = 0
        self._stop = threading.Event()
        send = zc.async_send
        engine = zc.engine

        def counted(out, addr=None, port=5353, v6_flow_scope=(), transport=None):
            send(out, addr, port, v6_flow_scope, transport)
            if not out.is_response():
                return
            self.answers += len(out.answers)
            self.named += sum(1 for record, _ in out.answers if record.key in self._names)
            packets = out.packets()  # packed once already: kept in the message
            copies = 1 if transport is not None else len(engine.senders)
            self.datagrams += len(packets) * copies
            self.bytes += sum(len(p) for p in packets) * copies

        # Every answer of the responder, queued or immediate, goes out through async_send.
        zc.async_send = counted
        self._write()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _write(self):
        line = f"{time.time_ns()} {self.answers} {self.named} {self.datagrams} {self.bytes}\n"
        with open(self._path, "a", encoding="ascii") as f:
            f.write(line)

    def _run(self):
        while not self._stop.wait(self._every):
            self._write()

    def close(self):
        self._stop.set()
        self._thread.join()
        self._write()
