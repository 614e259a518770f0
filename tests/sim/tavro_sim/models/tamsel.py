"""The Tamsel adapter: gain and phantom on IN 1-2, 0 or +10 dB output gain on OUT 1-2."""
from .simpleio import Adapter, Table


class Model(Adapter):
    table = Table(["ID", "IG1", "PP1", "IG2", "PP2", "OG1", "OG2"], gains=("0.0", "25.0", "40.0"),
                  out_gains=("0.0", "10.0"))
