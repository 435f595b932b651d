#!/usr/bin/env python3
"""Compares two machines' recordings of one value-check stream (values_l_N.dat: the host turns'
moves, random state and soldier positions): a replica host simulates the primary's turns in
step, so its stream must hold the same bytes as the primary's as far as both reach (the copies
end on the quit signal at different turns). Fails when they part, saying at which byte, or
when the shorter one holds fewer than MINIMUM bytes.

Usage: compare_value_streams.py PRIMARY REPLICA MINIMUM
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from check_record_file import decode  # noqa: E402


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: compare_value_streams.py PRIMARY REPLICA MINIMUM")
    streams = []
    for path in sys.argv[1:3]:
        with open(path, "rb") as f:
            streams.append(decode(f.read())[0])
    primary, replica = streams
    common = min(len(primary), len(replica))
    if common < int(sys.argv[3]):
        sys.exit("compare_value_streams: only %d bytes in common (primary %d, replica %d)" %
                 (common, len(primary), len(replica)))
    for at in range(common):
        if primary[at] != replica[at]:
            sys.exit("compare_value_streams: the streams part at byte %d of %d" % (at, common))
    print("compare_value_streams: %d bytes alike (primary %d, replica %d)" % (common, len(primary), len(replica)))


if __name__ == "__main__":
    main()
