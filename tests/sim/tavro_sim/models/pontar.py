"""The eight-channel multi-I/O AES67 interface: brevik.py with eight inputs and outputs."""
from . import brevik


class Model(brevik.Model):
    channels = 8
