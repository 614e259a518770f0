"""The Nimbro+ AES67 analog unit: two preamp inputs with pad, two outputs."""
from .aes67analog import AnalogUnit

KEYS = ("ID", "IG1", "IP1", "PP1", "IG2", "IP2", "PP2", "OV1", "OM1", "OV2", "OM2")
GAINS = ("0.0", "15.0", "30.0", "45.0")


def Model(device):
    return AnalogUnit(device, KEYS, GAINS)
