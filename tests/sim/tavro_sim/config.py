"""The simulator's JSON device list."""
import json
from dataclasses import dataclass, field
from typing import Any, Dict, List, Optional

# "restart": a model that restarts on a command of its own (the Marvo on WGBL) answers nothing
# after it, for delay_ms or, with 0, until the fault is changed; other models ignore it.
# "chatter": the same model answers nothing after that command either, but sends reports of
# its own, unasked, every delay_ms (500 when 0) until the fault is changed.
FAULT_MODES = ("none", "drop", "nack", "delay", "malformed", "late_once", "restart", "chatter")


@dataclass
class Fault:
    mode: str = "none"
    delay_ms: int = 0
    words: List[str] = field(default_factory=list)  # empty: every command word
    after: int = 0  # commands of those words still answered normally before the fault begins
    taken: bool = False  # whether take() took the command it counted last
    hold: bool = False  # "late_once": nothing else is answered until the late answer is out

    def matches(self, word: str) -> bool:
        return self.mode != "none" and (not self.words or word in self.words)

    def applies(self, word: str) -> bool:
        return self.after <= 0 and self.matches(word)

    def take(self, word: str) -> bool:
        """Counts one command against "after"; True when the fault takes this one."""
        if self.after > 0 and self.matches(word):
            self.after -= 1
            self.taken = False
        else:
            self.taken = self.applies(word)
        return self.taken

    def late_once(self) -> bool:
        """True when the command take() counted last is the one a "late_once" fault takes: its
        answer goes out delay_ms later, while the device answers the commands after it at once
        (or, with hold, after it, as a busy device does). The fault then ends."""
        if self.mode != "late_once" or not self.taken:
            return False
        self.taken = False
        self.mode = "none"
        return True

    @staticmethod
    def from_json(obj: Optional[Dict[str, Any]]) -> "Fault":
        obj = obj or {}
        mode = obj.get("mode", "none")
        if mode not in FAULT_MODES:
            raise ValueError(f"unknown fault mode {mode!r}")
        return Fault(mode, int(obj.get("delay_ms", 0)), list(obj.get("words", [])), int(obj.get("after", 0)),
                     hold=bool(obj.get("hold", False)))


@dataclass
class Device:
    name: str
    model: str = ""
    product_id: str = ""
    kind: str = "dante"  # dante, aes67, control, compromised
    versions: Dict[str, str] = field(default_factory=dict)
    mac: str = "00:00:00:00:00:00"
    address: str = ""
    commands: Dict[str, str] = field(default_factory=dict)
    fault: Fault = field(default_factory=Fault)
    extra: Dict[str, Any] = field(default_factory=dict)  # what later services read

    @staticmethod
    def from_json(obj: Dict[str, Any]) -> "Device":
        known = {"name", "model", "product_id", "kind", "versions", "mac", "address",
                 "commands", "fault"}
        if not obj.get("name"):
            raise ValueError("a device needs a name")
        return Device(
            name=obj["name"],
            model=obj.get("model", ""),
            product_id=str(obj.get("product_id", "")),
            kind=obj.get("kind", "dante"),
            versions=dict(obj.get("versions", {})),
            mac=obj.get("mac", "00:00:00:00:00:00"),
            address=obj.get("address", ""),
            commands=dict(obj.get("commands", {})),
            fault=Fault.from_json(obj.get("fault")),
            extra={k: v for k, v in obj.items() if k not in known},
        )


@dataclass
class Config:
    devices: List[Device]
    settings: Dict[str, Any] = field(default_factory=dict)

    def device(self, name: str) -> Optional[Device]:
        return next((d for d in self.devices if d.name == name), None)


def load(path: str) -> Config:
    with open(path, encoding="utf-8") as f:
        obj = json.load(f)
    devices = [Device.from_json(d) for d in obj.get("devices", [])]
    names = [d.name for d in devices]
    if len(set(names)) != len(names):
        raise ValueError("device names must be unique")
    return Config(devices, {k: v for k, v in obj.items() if k != "devices"})
