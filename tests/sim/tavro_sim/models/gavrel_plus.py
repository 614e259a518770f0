"""The Gavrel+ AES67 analog unit: two preamp inputs, two line inputs at pro (IP 1) or consumer level, two outputs."""
from .aes67analog import AnalogUnit, STUDIO_GAINS

KEYS = ("ID", "IG1", "PP1", "IG2", "PP2", "IP3", "IP4", "OV1", "OM1", "OV2", "OM2")
GAINS = STUDIO_GAINS


def Model(device):
    return AnalogUnit(device, KEYS, GAINS)
