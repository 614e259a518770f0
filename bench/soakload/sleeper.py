#!/usr/bin/python3
"""A bare 10 ms sleeper beside the program, on the same cores: how late the machine itself
wakes a timer. Appends "UNIX_TIME LATENESS_MS" for every wake-up more than 20 ms late to FILE.

    sleeper.py FILE
"""
import sys
import time

with open(sys.argv[1], "a", buffering=1) as out:
    last = time.monotonic()
    while True:
        time.sleep(0.01)
        now = time.monotonic()
        late = (now - last - 0.01) * 1000
        if late > 20:
            out.write(f"{time.time():.3f} {late:.1f}\n")
        last = now
