"""The four-input Caldor adapter: gain and phantom on IN 1-4, volume and mute on OUT 1-2."""
from .simpleio import Adapter, Table


class Model(Adapter):
    table = Table(["ID", "IG1", "PP1", "IG2", "PP2", "IG3", "PP3", "IG4", "PP4", "OV1", "OM1", "OV2", "OM2"])
