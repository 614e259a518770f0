"""A ceiling microphone; its command set is microphones.py's ("jesko" variant)."""
from .microphones import Microphone


class Model(Microphone):
    def __init__(self, device, kind="jesko"):
        super().__init__(device, kind)
