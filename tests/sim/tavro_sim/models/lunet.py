"""The Lunet adapter: eight-step gain and phantom on IN 1-4, no outputs."""
from .simpleio import Adapter, Table


class Model(Adapter):
    table = Table(["ID", "IG1", "PP1", "IG2", "PP2", "IG3", "PP3", "IG4", "PP4"],
                  gains=("-12.0", "0.0", "3.0", "15.0", "18.0", "30.0", "33.0", "45.0"))
