"""The Tamsel+ adapter: gain, pad and phantom on IN 1-2, volume and mute on OUT 1-2."""
from .simpleio import Adapter, Table


class Model(Adapter):
    table = Table(["ID", "IG1", "IP1", "PP1", "IG2", "IP2", "PP2", "OV1", "OM1", "OV2", "OM2"],
                  gains=("0.0", "15.0", "30.0", "45.0"))
