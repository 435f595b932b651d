#!/usr/bin/env bash
# compare_net_positions.awk over small record files, a table of cases: each case is a host file
# and a client file beside one soldier on foot that matches (so that something is compared),
# the check's expected status, and how many seated soldiers it must count apart. A seated
# soldier is apart only where the update left out the record of the vehicle that seats him on
# one machine (boarding, leaving, or the client's vehicle its own prediction); a soldier seated
# on one machine only, or in another vehicle, while the update carried the vehicle's record
# differs, and so does one seated in the same vehicle at another place. A relay's records go
# through join_relay_positions.awk (beside AWK) first, as run_demo_relay.sh joins them.
#   run_compare_net_positions.sh AWK
set -uo pipefail
check="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/korvalen-compare.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# The host's hover (handle 900) at slot 11 and the bunker (handle 700) at static slot 66, both
# written in update 5 to destination 1; in update 6 neither is written.
hover='W 1 5 11 EntityHover 10 2 10 900'
bunker='W 1 5 66 EntityBuildingArmed 60 0 30 700'
# name | status | apart | host lines (;) | client lines (;)
cases=(
  "on foot within a step|0|0|W 1 5 8 EntitySoldier 3 0 3 500|R 1 5 8 EntitySoldier 3.005 0 3"
  "on foot beyond a step|1|0|W 1 5 8 EntitySoldier 3 0 3 500|R 1 5 8 EntitySoldier 3.5 0 3"
  "another class|1|0|W 1 5 8 EntitySoldier 3 0 3 500|R 1 5 8 EntityHover 3 0 3"
  "seated in the hover as read|0|0|$hover;W 1 5 8 EntitySoldier:seated@900 10 3 10 500|R 1 5 11 EntityHover 10 2 10;R 1 5 8 EntitySoldier:seated@11 10 3 10"
  "seated in the hover, another place|1|0|$hover;W 1 5 8 EntitySoldier:seated@900 10 3 10 500|R 1 5 11 EntityHover 10 2 10;R 1 5 8 EntitySoldier:seated@11 12 3 10"
  "seated in the bunker's turret as read|0|0|$bunker;W 1 5 8 EntitySoldier:seated@700 60 2 30 500|R 1 5 66 EntityBuildingArmed 60 0 30;R 1 5 8 EntitySoldier:seated@66 60 2 30"
  "boarded: the hover's record came, the client has him on foot|1|0|$hover;W 1 5 8 EntitySoldier:seated@900 10 3 10 500|R 1 5 11 EntityHover 10 2 10;R 1 5 8 EntitySoldier 8 0 8"
  "boarded: the hover's record left out|0|1|W 1 6 8 EntitySoldier:seated@900 10 3 10 500|R 1 6 8 EntitySoldier 8 0 8"
  "left: the hover's record came, the client still seats him|1|0|$hover;W 1 5 8 EntitySoldier 8 0 8 500|R 1 5 11 EntityHover 10 2 10;R 1 5 8 EntitySoldier:seated@11 10 3 10"
  "left: the hover's record left out|0|1|W 1 6 8 EntitySoldier 8 0 8 500|R 1 6 8 EntitySoldier:seated-unread@11 10 3 10"
  "seated, the hover's record left out|0|1|W 1 6 8 EntitySoldier:seated@900 10 3 10 500|R 1 6 8 EntitySoldier:seated-unread@11 11 3 10"
  "the host wrote the hover, the client says it did not read it|1|0|$hover;W 1 5 8 EntitySoldier:seated@900 10 3 10 500|R 1 5 8 EntitySoldier:seated-unread@11 10 3 10"
  "in the hover here, in the bunker there|1|0|$hover;$bunker;W 1 5 8 EntitySoldier:seated@700 60 2 30 500|R 1 5 11 EntityHover 10 2 10;R 1 5 66 EntityBuildingArmed 60 0 30;R 1 5 8 EntitySoldier:seated@11 60 2 30"
  "in the bunker there, in an unread hover here|1|0|$bunker;W 1 5 8 EntitySoldier:seated@700 60 2 30 500|R 1 5 66 EntityBuildingArmed 60 0 30;R 1 5 8 EntitySoldier:seated-unread@11 60 2 30"
)
failed=0
for row in "${cases[@]}"; do
  IFS='|' read -r name status apart host client <<<"$row"
  { echo "W 1 5 2 EntitySoldier 1 0 1 400"; tr ';' '\n' <<<"$host"; } >"$work/host"
  { echo "R 1 5 2 EntitySoldier 1 0 1"; tr ';' '\n' <<<"$client"; } >"$work/client"
  out=$(awk -v sxz=0.009765625 -v sy=0.0009765625 -f "$check" "$work/host" "$work/client")
  got=$?
  if [ "$got" -ne "$status" ] || ! grep -q "; $apart seated soldiers apart" <<<"$out"; then
    echo "run_compare_net_positions: $name: status $got (wanted $status), $apart apart wanted:"
    echo "$out"
    failed=1
  fi
done
# A relay's (or replica's) records joined with the primary's positions (join_relay_positions.awk):
# the primary's updates carry other objects at a turn than the relay's, here a soldier seated in
# the parked flyer (handle 1020) but not the flyer, which the relay's update to its client
# (destination 2) carried under slot 30. He is held to the seat the relay's update gave him, at
# the primary's position of him.
# name | status | primary lines (;) | relay lines (;) | client lines (;)
relayed=(
  "seated in a vehicle the primary did not write at that turn|0|W 0 414 15 EntitySoldier:seated@1020 16 2 -16 1028|W 2 414 30 EntityFlyer 16 2 -16 1020;W 2 414 25 EntitySoldier:seated@1020 16 2 -16 1028|R 2 414 30 EntityFlyer 16 2 -16;R 2 414 25 EntitySoldier:seated@30 16 2 -16"
  "seated in another slot than the relay's update gave the vehicle|1|W 0 414 15 EntitySoldier:seated@1020 16 2 -16 1028|W 2 414 30 EntityFlyer 16 2 -16 1020;W 2 414 25 EntitySoldier:seated@1020 16 2 -16 1028|R 2 414 31 EntityFlyer 16 2 -16;R 2 414 25 EntitySoldier:seated@31 16 2 -16"
  "seated where the relay put him, not where the primary did|1|W 0 414 15 EntitySoldier:seated@1020 16 2 -16 1028|W 2 414 30 EntityFlyer 18 2 -16 1020;W 2 414 25 EntitySoldier:seated@1020 18 2 -16 1028|R 2 414 30 EntityFlyer 18 2 -16;R 2 414 25 EntitySoldier:seated@30 18 2 -16"
)
join="$(dirname "$check")/join_relay_positions.awk"
for row in "${relayed[@]}"; do
  IFS='|' read -r name status primary relay client <<<"$row"
  { echo "W 0 414 2 EntitySoldier 1 0 1 400"; tr ';' '\n' <<<"$primary"; } >"$work/primary"
  { echo "W 2 414 5 EntitySoldier 1 0 1 400"; tr ';' '\n' <<<"$relay"; } >"$work/relay"
  { echo "R 2 414 5 EntitySoldier 1 0 1"; tr ';' '\n' <<<"$client"; } >"$work/client"
  awk -v dest=2 -f "$join" "$work/primary" "$work/relay" >"$work/host"
  out=$(awk -v sxz=0.009765625 -v sy=0.0009765625 -f "$check" "$work/host" "$work/client")
  got=$?
  if [ "$got" -ne "$status" ]; then
    echo "run_compare_net_positions: relayed, $name: status $got (wanted $status):"
    echo "$out"
    failed=1
  fi
done
# Nothing compared (only a soldier apart) fails.
echo "W 1 6 8 EntitySoldier:seated@900 10 3 10 500" >"$work/host"
echo "R 1 6 8 EntitySoldier 8 0 8" >"$work/client"
awk -v sxz=0.009765625 -v sy=0.0009765625 -f "$check" "$work/host" "$work/client" >/dev/null &&
  { echo "run_compare_net_positions: a run with nothing compared passed"; failed=1; }
[ "$failed" -eq 0 ] && echo "run_compare_net_positions: $((${#cases[@]} + ${#relayed[@]})) cases as expected"
exit "$failed"
