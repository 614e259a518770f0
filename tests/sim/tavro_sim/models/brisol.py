"""The Brisol adapter: gain and phantom on IN 1, source A, B or A+B on IN 2; QUERY names
its keys IG, IS and PP unless the device is set to number them."""
from .simpleio import Adapter, Table


class Model(Adapter):
    table = Table(["ID", "IG1", "IS2", "PP1"], gains=("0.0", "25.0", "40.0"), unnumbered=True)
