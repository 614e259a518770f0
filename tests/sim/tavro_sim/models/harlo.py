"""A ceiling microphone; its command set is microphones.py's ("harlo" variant)."""
from .microphones import Microphone


class Model(Microphone):
    def __init__(self, device, kind="harlo"):
        super().__init__(device, kind)
