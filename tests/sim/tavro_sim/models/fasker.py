"""The Fasker AES67 analog unit: four outputs, no inputs."""
from .aes67analog import AnalogUnit, STUDIO_GAINS

KEYS = ("ID", "OV1", "OM1", "OV2", "OM2", "OV3", "OM3", "OV4", "OM4")
GAINS = STUDIO_GAINS


def Model(device):
    return AnalogUnit(device, KEYS, GAINS)
