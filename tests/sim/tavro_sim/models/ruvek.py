"""The Ruvek adapter: gain and phantom on IN 1-2, source A, B or A+B on IN 3-4, two outputs."""
from .simpleio import Adapter, Table


class Model(Adapter):
    table = Table(["ID", "IG1", "PP1", "IG2", "PP2", "IS3", "IS4", "OV1", "OM1", "OV2", "OM2"])
