"""Device side of the firmware updates: the control requests with which the local conmon
server has a simulated Dante device fetch its image or restart (see firmware.py)."""
from .. import firmware


class FirmwareDevice:
    def stop(self):
        pass


CONTROL_OPS = firmware.CONTROL_OPS


def start(sim):
    if not sim.enabled("firmware_device"):
        return None
    return FirmwareDevice()
