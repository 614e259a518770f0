"""Each module here is one service of the simulator: it defines start(sim) -> object with stop().

A module may also define CONTROL_OPS, a dict of op name -> handler(sim, request) -> reply dict,
for the control socket.
"""
