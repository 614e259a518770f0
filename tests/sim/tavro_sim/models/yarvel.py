"""The Yarvel adapter: gain and phantom on IN 1-2; the outputs have no settings."""
from .simpleio import Adapter, Table


class Model(Adapter):
    table = Table(["ID", "IG1", "PP1", "IG2", "PP2"], gains=("0.0", "25.0", "40.0"))
