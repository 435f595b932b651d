#!/usr/bin/env bash
# The two copies of scripts/demo-lan play the demo mission with the client under a network
# drag of 100 ms latency and 10 % loss, recording its run ("/record"): beyond what the script
# checks, the client's recording holds the mission's frames, its journal of received data and
# its value checks, written while it played over the lossy link.
#   run_demo_lan.sh PROGRAM DATA
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/korvalen-lan.XXXXXX")"
KORVALEN_LAN_WORK="$work" KORVALEN_LAN_CLIENT_OPTIONS="/loss 10 /record" \
  "$here/../../scripts/demo-lan" "$1" "$2" || exit 1
# The mission is the client's third journalled phase (start, shell, mission); a record file
# holds at least one 2,048-byte block, so an empty phase is one block.
state="$work/client/state/Korvalen"
for file in journal_f_2.dat values_f_2.dat; do
  size=$(stat -c %s "$state/$file" 2>/dev/null || echo 0)
  [ "$size" -gt 2048 ] || { echo "run_demo_lan: the client's recording lacks the mission in $file ($size bytes)"; exit 1; }
done
echo "run_demo_lan: the client recorded the mission under /latency 100 /loss 10 ($work)"
rm -rf "$work"
