"""Devices answering the command grammar on UDP port 49494."""
import socket
import threading
import time

from .. import firmware
from ..commands import reply_for, command_word

PORT = 49494


class UdpCommandService:
    def __init__(self, sim):
        self.sim = sim
        self.port = int(sim.config.settings.get("command_port", PORT))
        self.socks = []
        self.serving = {}  # device name -> the socket that answers for it
        self.running = True
        by_addr = {}
        for dev in sim.config.devices:
            if dev.kind == "compromised" and not dev.address:
                continue
            by_addr.setdefault(dev.address or sim.bind_address, []).append(dev)
        for addr, devs in by_addr.items():
            self._open(addr, devs[0])

    def _open(self, addr, dev):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind((addr, self.port))
        s.settimeout(0.2)
        t = threading.Thread(target=self._serve, args=(s, dev), daemon=True)
        self.socks.append((s, t))
        self.serving[dev.name] = s
        t.start()

    def move(self, dev):
        """The device answers on its new address from now on, no longer on its old one."""
        old = self.serving.get(dev.name)
        self._open(dev.address, dev)
        if old is not None:
            old.close()  # its thread ends at its next receive

    def _serve(self, sock, dev):
        peer = None
        while self.running:
            try:
                data, peer = sock.recvfrom(65535)
            except socket.timeout:
                self._idle(sock, dev, peer)
                continue
            except OSError:
                return
            if firmware.is_push(dev, data):
                firmware.on_push(self.sim, dev, sock, data, peer)
                continue
            word = command_word(data)
            self.sim.log("udp_command", device=dev.name, peer=peer[0], port=peer[1],
                         word=word, data=data.decode("latin-1"))
            firmware.on_command(self.sim, dev, data)
            reply = reply_for(dev, data)
            if reply is None:
                continue
            if dev.fault.applies(word) and dev.fault.mode == "delay":
                time.sleep(dev.fault.delay_ms / 1000.0)
            elif dev.fault.hold and dev.fault.late_once():
                time.sleep(dev.fault.delay_ms / 1000.0)
            elif dev.fault.late_once():
                threading.Timer(dev.fault.delay_ms / 1000.0, self._answer,
                                args=(sock, dev, peer, reply)).start()
                continue
            self._answer(sock, dev, peer, reply)

    def _answer(self, sock, dev, peer, reply):
        # A model may answer one command with several datagrams.
        for one in reply if isinstance(reply, list) else [reply]:
            try:
                sock.sendto(one, peer)
            except OSError:
                pass
            self.sim.log("udp_reply", device=dev.name, data=one.decode("latin-1"))

    def _idle(self, sock, dev, peer):
        """A model with an idle() hook may send one datagram of its own to the last peer
        while the socket is quiet (a result that comes after a transfer)."""
        model = dev.extra.get("_model")
        out = model.idle() if peer is not None and hasattr(model, "idle") else None
        if out is None:
            return
        try:
            sock.sendto(out, peer)
        except OSError:
            return
        self.sim.log("udp_reply", device=dev.name, data=out.decode("latin-1"))

    def stop(self):
        self.running = False
        for s, t in self.socks:
            t.join(timeout=1)
            s.close()


def start(sim):
    if not sim.enabled("udp_command"):
        return None
    return UdpCommandService(sim)
