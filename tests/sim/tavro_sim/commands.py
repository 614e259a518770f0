"""The device command grammar: ASCII words ending in CR, answered "ACK <word> ..." or "NACK ..."."""
import time
from typing import Optional

from .config import Device
from .models import model_for


def command_word(data: bytes) -> str:
    text = data.decode("latin-1").strip("\r\n ")
    return text.split(" ", 1)[0] if text else ""


def reply_for(device: Device, data: bytes) -> Optional[bytes]:
    """The device's answer to one command, or None when it stays silent.

    A table entry is a template: {word} is the command word, {args} the rest of the command
    line, {line} the whole line without its CR. "*" answers every word the table lacks.
    Without an entry the device refuses the command. A device whose model has a module in
    models/ answers through it, except for words its table names.
    """
    line = data.decode("latin-1").rstrip("\r\n")
    word = command_word(data)
    args = line[len(word):].lstrip(" ")
    fault = device.fault
    if fault.take(word):
        if fault.mode == "drop":
            return None
        if fault.mode == "nack":
            return f"NACK {word}\r".encode("latin-1")
        if fault.mode == "malformed":
            return b"\x00\xffACK\r"
        if fault.mode == "late":
            # One answer delay_ms late, then the device answers as before; commands that
            # come meanwhile wait their turn behind it, as on a busy device.
            fault.mode = "none"
            time.sleep(fault.delay_ms / 1000.0)
    model = model_for(device) if word not in device.commands else None
    if model is not None:
        return model.reply(data)
    template = device.commands.get(word, device.commands.get("*"))
    if template is None:
        return f"NACK {word}\r".encode("latin-1")
    return template.format(word=word, args=args, line=line).encode("latin-1")
