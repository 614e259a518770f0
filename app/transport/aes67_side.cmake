# Sources of the AES67, control-device and compromised-device side.
