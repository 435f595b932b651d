#!/usr/bin/env python3
"""The port block scripts/free-ports hands the LAN tests' copies: always wholly outside the
system's ephemeral range and above the privileged ports, never a block with a port bound now,
and a clear failure when no block is left.

usage: free_ports_test.py FREE_PORTS
"""

import os
import socket
import subprocess
import sys

SCRIPT = sys.argv[1]
failures = []


def draw(ephemeral, count=16):
    env = dict(os.environ, KORVALEN_PORT_RANGE=ephemeral)
    out = subprocess.run([SCRIPT, str(count)], env=env, capture_output=True, text=True)
    return out.returncode, out.stdout.strip(), out.stderr.strip()


def check(name, ok, detail=""):
    if not ok:
        failures.append(f"{name}: {detail}")


# name, ephemeral range, block size, the blocks that may come out (None: any outside the range)
CASES = [
    ("this machine's usual range", "32768 60999", 16, None),
    ("a range up to the top leaves the blocks below it", "20000 65535", 16, None),
    ("one block above the range", "1024 65519", 16, {65520}),
    ("blocks of five", "1024 65529", 5, {65530}),
    ("one block below the range", "1040 65535", 16, {1024}),
    # A range whose top is a block's first port: that block overlaps it, the next is the one.
    ("a range top on a block's first port", "1024 65504", 16, {65520}),
    ("a range top on a block's first port, blocks of five", "1024 65525", 5, {65530}),
    # A range whose bottom is a block's first port: the block before it is the one.
    ("a range bottom on a block's first port", "1040 65535", 8, {1024, 1032}),
]
for name, ephemeral, count, allowed in CASES:
    low, high = map(int, ephemeral.split())
    seen = set()
    for _ in range(12):
        status, out, err = draw(ephemeral, count)
        if status != 0 or not out.isdigit():
            check(name, False, f"status {status}, output {out!r}, {err!r}")
            break
        base = int(out)
        seen.add(base)
        check(name, base >= 1024 and base + count - 1 <= 65535 and base % count == 0,
              f"block {base} of {count}")
        check(name, base + count - 1 < low or base > high, f"block {base} overlaps {ephemeral}")
        if allowed is not None:
            check(name, base in allowed, f"block {base} instead of {sorted(allowed)}")
    # Drawn, not fixed: runs side by side get different blocks.
    if allowed is None:
        check(name, len(seen) > 6, f"only {len(seen)} different blocks in 12 draws")

# A block with a port bound now is passed over: with two blocks left, a socket on the upper one
# leaves the lower.
holder = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
try:
    holder.bind(("127.0.0.1", 65530))
except OSError:
    holder = None  # someone else holds it: the case cannot be set up here
if holder is not None:
    for _ in range(6):
        status, out, err = draw("1024 65503")
        check("a bound port's block", status == 0 and out == "65504", f"{status} {out!r} {err!r}")
    # With that block the only one, nothing is free: a message and status 1.
    status, out, err = draw("1024 65519")
    check("no free block", status == 1 and out == "" and "no block of 16 free ports" in err,
          f"{status} {out!r} {err!r}")
    holder.close()

status, out, err = draw("1024 65535")
check("a range over every unprivileged port", status == 1 and "outside the ephemeral range" in err,
      f"{status} {out!r} {err!r}")
for bad in ("32768", "a b"):
    status, out, err = draw(bad)
    check(f"range {bad!r}", status == 1 and "is not two numbers" in err, f"{status} {err!r}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("free-ports: every case holds")
