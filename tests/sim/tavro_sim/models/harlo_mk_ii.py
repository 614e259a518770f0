"""A ceiling microphone; its command set is microphones.py's ("mk2" variant)."""
from .microphones import Microphone


class Model(Microphone):
    def __init__(self, device, kind="mk2"):
        super().__init__(device, kind)
