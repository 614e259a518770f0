"""The Yarvel+ adapter: gain and phantom on IN 1-2, pro/consumer level on IN 3-4, two outputs."""
from .simpleio import Adapter, Table


class Model(Adapter):
    table = Table(["ID", "IG1", "PP1", "IG2", "PP2", "IP3", "IP4", "OV1", "OM1", "OV2", "OM2"])
