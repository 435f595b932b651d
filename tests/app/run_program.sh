#!/bin/sh
# Runs the real program headless: 100 frames on an empty data folder must end with status
# 0, SIGTERM ends it with status 0, and a missing data folder must end non-zero with its message on standard error.
set -u
program="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/data"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_STATE_HOME="$work/state"

KORVALEN_DATA="$work/data" KORVALEN_QUIT_AFTER_FRAMES=100 \
  "$program" /norender /nosound /fixedrate 30 2>"$work/err1"
status=$?
if [ "$status" -ne 0 ]; then
  echo "headless run ended with status $status"; cat "$work/err1"; exit 1
fi

# SIGTERM asks the program to quit: it ends its loop and returns status 0.
KORVALEN_DATA="$work/data" "$program" /norender /nosound 2>"$work/err3" &
pid=$!
# Wait until the program catches SIGTERM (bit 15 of its caught-signal mask).
i=0
while [ $i -lt 300 ]; do
  mask="$(awk '/^SigCgt:/ {print $2}' "/proc/$pid/status" 2>/dev/null)"
  if [ -n "$mask" ] && [ $(( 0x$mask & 0x4000 )) -ne 0 ]; then break; fi
  sleep 0.1
  i=$((i + 1))
done
kill -TERM "$pid"
wait "$pid"
status=$?
if [ "$status" -ne 0 ]; then
  echo "SIGTERM ended the program with status $status"; cat "$work/err3"; exit 1
fi

KORVALEN_DATA="$work/missing" "$program" /norender /nosound 2>"$work/err2"
status=$?
if [ "$status" -eq 0 ]; then
  echo "a missing data folder was not fatal"; exit 1
fi
if ! grep -q "cannot be opened" "$work/err2"; then
  echo "the fatal message is not on standard error:"; cat "$work/err2"; exit 1
fi
echo "ok"
