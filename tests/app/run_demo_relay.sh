#!/usr/bin/env bash
# Three copies of scripts/demo-lan play the demo mission through a relay host
# (KORVALEN_LAN_RELAY=1): the host's upstream feeds one remote machine, so its launch makes the
# client a relay host, which serves the third copy ("relayclient") from the host's full states.
# Beyond what the script checks (the relay took its slot, each copy played and ended with status
# 0, nobody was dropped), the third copy plays on the relay's updates: every object record it
# read matches, within one step of the position codec, where the host's own object stood at that
# update's turn. The relay rebuilds the host's objects under the host's handle ids, so its
# records name the host's objects: the host's record of the same turn and handle gives the
# position (KORVALEN_NET_POSITIONS, compare_net_positions.awk).
# With "replica" the client's Join says it may not relay (KORVALEN_LAN_RELAY=2), so the launch
# makes it a replica host, which simulates the host's turns from the moves the host feeds it and
# serves the third copy from its own host world, whose objects bear the host's handle ids as it
# makes them in the same order. Beyond the same checks, the host and the replica record their
# value checks ("/record"): the host-turn stream (the turns' moves, random state and soldier
# positions) of the replica holds the same values as the host's as far as both reach.
#   run_demo_relay.sh PROGRAM DATA [replica]
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
program="$1"
data="$2"
mode=1
record=""
if [ "${3:-}" = replica ]; then
  mode=2
  record=/record
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/korvalen-relay.XXXXXX")"
# Every copy writes the object records of its updates into its state folder, and each player
# spawns and walks by scripted inputs.
cat >"$work/korvalen" <<EOF
#!/usr/bin/env bash
export KORVALEN_NET_POSITIONS="\$XDG_STATE_HOME/positions"
export KORVALEN_PLAYER_MOVES="spawn,walk:40,turn:20"
exec "$program" "\$@" $record
EOF
chmod +x "$work/korvalen"
KORVALEN_LAN_WORK="$work" KORVALEN_LAN_RELAY=$mode KORVALEN_LAN_PLAY="${KORVALEN_LAN_PLAY:-12}" \
  "$here/../../scripts/demo-lan" "$work/korvalen" "$data" || exit 1
# The relay's records for the third copy (its slot: the destination of its read records), each
# with the host's position of that object at that turn (join_relay_positions.awk).
dest=$(awk '$1 == "R" { print $2; exit }' "$work/relayclient/state/positions")
[ -n "$dest" ] || { echo "run_demo_relay: the relay's client read no object record"; exit 1; }
awk -v dest="$dest" -f "$here/join_relay_positions.awk" \
  "$work/host/state/positions" "$work/client/state/positions" >"$work/joined"
awk -v sxz=0.009765625 -v sy=0.0009765625 -f "$here/compare_net_positions.awk" \
  "$work/joined" "$work/relayclient/state/positions" || exit 1
# The third player spawned at his request (in his move packets to the host) and walked, his
# soldier placed from the relay's records.
grep -q "player moves: spawned at" "$work/relayclient/log" ||
  { echo "run_demo_relay: the relay's client's player did not spawn"; grep "player moves" "$work/relayclient/log"; exit 1; }
soldiers=$(awk '$1 == "W" && $5 ~ /Soldier/' "$work/joined" | wc -l)
[ "$soldiers" -gt 0 ] || { echo "run_demo_relay: no soldier's record was compared"; exit 1; }
echo "run_demo_relay: the relay's client played on the relay's updates, at the host's positions ($soldiers soldier records)"
# The mission is each copy's third value cycle (start, shell, mission); its host-turn stream
# takes about 112 bytes a turn with three soldiers, so 20,000 bytes hold the players' spawns
# and walks.
if [ $mode = 2 ]; then
  python3 "$here/compare_value_streams.py" "$work/host/state/Korvalen/values_l_2.dat" \
    "$work/client/state/Korvalen/values_l_2.dat" 20000 || exit 1
fi
rm -rf "$work"
