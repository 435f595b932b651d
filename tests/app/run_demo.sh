#!/bin/sh
# Runs the real program headless on the demo data: the shell enters the demo mission, its
# match ends by its own rule, the storm mission follows and ends the same way, the shell comes
# back and ends the program with status 0.
set -u
program="$1"
data="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_STATE_HOME="$work/state"
# The demo data holds the English level files: the language follows the locale.
export LC_ALL=C

KORVALEN_DATA="$data" timeout "${KORVALEN_RUN_GUARD:-3600}" "$program" /norender /nosound /fixedrate 30 /logfinalscore \
  /noframelock 2>"$work/err"
status=$?
if [ "$status" -ne 0 ]; then
  echo "the demo ended with status $status"; cat "$work/err"; exit 1
fi
# Debug builds name the hooks the program left unset at start and at each mission's set-up,
# and those it set though the hook table says it leaves them null.
"$(dirname "$0")/check_hooks.sh" "$work/err" || exit 1
for line in "shell: entering the demo mission" "demo: init" "storm: init" "shell: the demo is over"; do
  if ! grep -q "$line" "$work/err"; then
    echo "missing from the demo's log: $line"; cat "$work/err"; exit 1
  fi
done
# The matches' results: one line each, the demo's then the storm's, a side out of
# reinforcements ("Kill") or a side that held no post until its countdown ran out ("Cap"): the
# bots fight, kill, die and take posts. Which side wins and how follows the run (the global
# generator is seeded from the clock); the skill levels are the medium preference's.
score="$work/state/Korvalen/finalscore.log"
tab="$(printf '\t')"
result() {  # the line of mission $1 in the score file's line $2
  head="^[0-9]+/[0-9]+/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}${tab}$1${tab}[0-9]+${tab}"
  first="${head}Kill${tab}tam@[0-9]+[P ]${tab}0${tab}dru@[0-9]+[P ]${tab}[0-9]+\$"
  second="${head}Kill${tab}tam@[0-9]+[P ]${tab}[0-9]+${tab}dru@[0-9]+[P ]${tab}0\$"
  capture="${head}Cap${tab}tam@[0-9]+[P ]${tab}[0-9]+${tab}dru@[0-9]+[P ]${tab}[0-9]+\$"
  line="$(sed -n "$2p" "$score")"
  printf '%s\n' "$line" | grep -Eq "$first" || printf '%s\n' "$line" | grep -Eq "$second" ||
    printf '%s\n' "$line" | grep -Eq "$capture"
}
if [ "$(wc -l <"$score" 2>/dev/null)" != "2" ] || ! result demo 1 || ! result storm 2; then
  echo "finalscore.log is not the two lines of matches that ended by their rules:"; cat "$score"; exit 1
fi
echo "ok"
