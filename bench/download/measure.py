#!/usr/bin/env python3
"""measure.py OUTFILE CMD...: runs CMD, then writes "wall cpu maxrss_kib status" to OUTFILE
(wall and CPU seconds; peak resident memory of the largest process it waited for)."""
import resource
import subprocess
import sys
import time

start = time.monotonic()
status = subprocess.call(sys.argv[2:])
wall = time.monotonic() - start
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
with open(sys.argv[1], "w") as f:
    f.write(f"{wall:.3f} {usage.ru_utime + usage.ru_stime:.3f} {usage.ru_maxrss} {status}\n")
sys.exit(status)
