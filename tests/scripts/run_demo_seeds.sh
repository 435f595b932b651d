#!/usr/bin/env bash
# scripts/demo-seeds over a stand-in for the program that logs in and saves as the program does
# (its profile in $XDG_DATA_HOME/Korvalen, else ~/.local/share/Korvalen; its log and match record
# in $XDG_STATE_HOME/Korvalen): every run keeps its files in its own folders, none in the user's
# home, state or save folder, and the summary counts the runs' records.
#   run_demo_seeds.sh DEMO_SEEDS
set -uo pipefail
seeds="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "run_demo_seeds: $*"; exit 1; }

mkdir -p "$work/bin/Resources" "$work/user"
cat >"$work/bin/korvalen" <<'PROGRAM'
#!/usr/bin/env bash
save="${XDG_DATA_HOME:-$HOME/.local/share}/Korvalen"
state="${XDG_STATE_HOME:-$HOME/.local/state}/Korvalen"
mkdir -p "$save" "$state"
echo profile >"$save/Player 2.profile"
echo log >"$state/log0.log"
seed="$KORVALEN_SEED_TIME"
printf '2024-01-01 10:00\tdemo\t%d\tKill\tall@2\t%d\timp@1\t%d\n' $((60 + seed % 7)) \
  $((seed % 2 * 5)) $(((1 - seed % 2) * 5)) >>"$state/finalscore.log"
PROGRAM
chmod +x "$work/bin/korvalen"

# The user's own folders, which the runs must leave alone.
out=$(HOME="$work/user" XDG_STATE_HOME="$work/user/state" XDG_DATA_HOME="$work/user/save" \
  "$seeds" 2 1000 "$work/bin/korvalen" 2>&1) || fail "status $?: $out"
left=$(find "$work/user" -mindepth 1 | head -n 5)
[ -z "$left" ] || fail "the runs wrote into the user's folders: $left"
# Seed 1000 ends 5 to 0 for the second side after 66 s, seed 1001 5 to 0 for the first after 60 s.
grep -qxF "demo: first side won 1 of 2 (0 undecided), 60-66 s, 0 over 120 s" <<<"$out" ||
  fail "the summary is not the runs' records: $out"
echo "run_demo_seeds: the runs kept to their own folders"
