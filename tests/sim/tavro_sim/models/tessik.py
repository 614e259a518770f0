"""The Tessik AES67 analog unit: two preamp inputs, two line inputs with a source choice, two outputs."""
from .aes67analog import AnalogUnit, STUDIO_GAINS

KEYS = ("ID", "IG1", "PP1", "IG2", "PP2", "IS3", "IS4", "OV1", "OM1", "OV2", "OM2")
GAINS = STUDIO_GAINS


def Model(device):
    return AnalogUnit(device, KEYS, GAINS)
