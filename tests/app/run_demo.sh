#!/bin/sh
# Runs the real program headless on the demo data: the shell enters the demo mission, the
# match ends by its own rule, the shell comes back and ends the program with status 0.
set -u
program="$1"
data="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_STATE_HOME="$work/state"
# The demo data holds the English level files: the language follows the locale.
export LC_ALL=C

KORVALEN_DATA="$data" timeout 120 "$program" /norender /nosound /fixedrate 30 /logfinalscore \
  /noframelock 2>"$work/err"
status=$?
if [ "$status" -ne 0 ]; then
  echo "the demo ended with status $status"; cat "$work/err"; exit 1
fi
for line in "shell: entering the demo mission" "demo: init" "shell: the demo is over"; do
  if ! grep -q "$line" "$work/err"; then
    echo "missing from the demo's log: $line"; cat "$work/err"; exit 1
  fi
done
# The match's result: one line, the first side out of reinforcements ("Kill"): it holds fewer
# posts, bleeds down to its bots in the field and loses them to the rules' cull, which starts
# after 15 minutes of game time.
score="$work/state/Korvalen/finalscore.log"
tab="$(printf '\t')"
pattern="^[0-9]+/[0-9]+/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}${tab}demo${tab}1[0-9]{3}${tab}Kill${tab}tam@[0-9][P ]${tab}0${tab}dru@[0-9][P ]${tab}[0-9]+\$"
if [ "$(wc -l <"$score" 2>/dev/null)" != "1" ] || ! grep -Eq "$pattern" "$score"; then
  echo "finalscore.log is not one line of a match the second side won:"; cat "$score"; exit 1
fi
echo "ok"
