"""The Dessar AES67 analog unit: four preamp inputs (gain, phantom), two outputs."""
from .aes67analog import AnalogUnit, STUDIO_GAINS

KEYS = ("ID", "IG1", "PP1", "IG2", "PP2", "IG3", "PP3", "IG4", "PP4", "OV1", "OM1", "OV2", "OM2")
GAINS = STUDIO_GAINS


def Model(device):
    return AnalogUnit(device, KEYS, GAINS)
