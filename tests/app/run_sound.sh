#!/bin/sh
# Runs the real program headless with and without "/nosound": without it the sound engine
# opens the output at start in mix configuration 2 and plays through it to the end (SDL's disk
# driver writes what was played to a file); with it no audio device is opened at all.
# Both runs use the demo data (its English levels: the language follows the locale).
set -u
program="$1"
data="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk XDG_STATE_HOME="$work/state" LC_ALL=C

SDL_DISKAUDIOFILE="$work/played.raw" KORVALEN_DATA="$data" KORVALEN_QUIT_AFTER_FRAMES=30 \
  "$program" /norender /fixedrate 30 2>"$work/err1"
status=$?
if [ "$status" -ne 0 ]; then
  echo "the run with sound ended with status $status"; cat "$work/err1"; exit 1
fi
if ! grep -q "sound output open: 44100 Hz, 2 channels, mix configuration 2" "$work/err1"; then
  echo "the sound output was not opened:"; cat "$work/err1"; exit 1
fi
if [ ! -s "$work/played.raw" ]; then
  echo "nothing was played through the output"; exit 1
fi

SDL_DISKAUDIOFILE="$work/nosound.raw" KORVALEN_DATA="$data" KORVALEN_QUIT_AFTER_FRAMES=30 \
  "$program" /norender /nosound /fixedrate 30 2>"$work/err2"
status=$?
if [ "$status" -ne 0 ]; then
  echo "the run without sound ended with status $status"; cat "$work/err2"; exit 1
fi
if [ -e "$work/nosound.raw" ] || grep -q "sound output open" "$work/err2"; then
  echo "/nosound opened an audio device"; exit 1
fi
# Both ran with the hooks their table expects (debug builds say otherwise on standard error).
"$(dirname "$0")/check_hooks.sh" "$work/err1" "$work/err2" || exit 1
echo "ok"
