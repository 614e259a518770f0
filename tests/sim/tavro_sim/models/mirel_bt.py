"""The Dante display unit with Bluetooth: the MIREL's behaviour with a two-byte mode field, a
timeout byte from MCU 1.2 and the Bluetooth words (see mirel.py)."""
from .mirel import BtModel as Model  # noqa: F401
