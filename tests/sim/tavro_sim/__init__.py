"""The device simulator: simulated devices and the local services the program talks to.

Written from the devices' byte layouts, independently of the program's own code.
"""
