#!/usr/bin/env python3
# Runs a command and appends its wall-clock seconds and the CPU seconds (user +
# system) of it and its threads and children to LOG, as "wall cpu" on one line.
# Usage: timed.py LOG COMMAND [ARGUMENT...]   (exits with the command's status)
import os, subprocess, sys, time

log, command = sys.argv[1], sys.argv[2:]
start = time.monotonic()
child = subprocess.Popen(command)
_, status, usage = os.wait4(child.pid, 0)
wall = time.monotonic() - start
with open(log, "a") as out:
    out.write("%.4f %.4f\n" % (wall, usage.ru_utime + usage.ru_stime))
sys.exit(os.waitstatus_to_exitcode(status))
