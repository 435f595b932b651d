#!/bin/sh
# Runs the real program headless on the demo data and on broken copies of it:
#   run_program.sh PROGRAM DEMO_DATA LEVEL_TOOL
# The demo data runs 100 frames and ends with status 0, and so does a run that SIGTERM or
# SIGINT asks to quit (an orderly quit, as the quit event), and a recorded run and its replay
# on a locale whose language the data does not hold; a missing or empty data folder, no
# display without "/norender", a level file that is missing, empty, cut short or random, a
# level whose damage leaves a side without its unit classes, a language asked for that the
# data does not hold, a mission or shell script that is missing or does not load, and a script
# that fails or runs past its budget while it sets up, and "/record" or "/logfinalscore" without
# a state folder to write in, each end the program with status 1 and one message on standard
# error that names what was wrong (a recorded run that so ends replays to the same end); an
# automatic client that finds no session keeps looking until it is asked to quit. No run leaves
# its files in the data folder.
set -u
program="$1"
demo="$2"
level="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_STATE_HOME="$work/state"
# The demo data holds the English level files: the language follows the locale.
export LC_ALL=C

fail() {
  echo "$1"; [ -f "$work/err" ] && cat "$work/err"; exit 1
}

# A copy of the demo data to break.
fresh() {
  rm -rf "$work/data"
  cp -R "$demo" "$work/data"
}

# expect_fatal TITLE TEXT...: the last run ended with status 1 and its standard error holds
# every TEXT.
expect_fatal() {
  title="$1"; shift
  [ "$status" -eq 1 ] || fail "$title: status $status instead of 1"
  for text in "$@"; do
    grep -qF "$text" "$work/err" || fail "$title: \"$text\" is not on standard error"
  done
  # Said once, and the exit after it walks nothing freed (the sanitizer build would say so).
  [ "$(grep -c -e '\[FATAL\]' -e '^fatal: ' "$work/err")" -eq 1 ] ||
    fail "$title: the fatal message is not on standard error exactly once"
  if grep -q "Sanitizer" "$work/err"; then fail "$title: the sanitizer found a fault"; fi
}

# Every run, the failing ones too, starts with every hook its table expects (debug builds say
# otherwise on standard error).
hooks_checked() {  # what the last run was
  "$(dirname "$0")/check_hooks.sh" "$work/err" || fail "$1"
}

run() {
  KORVALEN_DATA="$work/data" timeout "${KORVALEN_RUN_GUARD:-3600}" "$program" /norender /nosound /fixedrate 30 "$@" \
    2>"$work/err"
  status=$?
  hooks_checked "a run with /norender /nosound /fixedrate 30 $*"
}

fresh
KORVALEN_QUIT_AFTER_FRAMES=100 run /record /foo /foo
[ "$status" -eq 0 ] || fail "headless run ended with status $status"
# An unknown option is said once, by name.
[ "$(grep -c '"/foo" is unknown' "$work/err")" = 1 ] || fail "the unknown option is not said once"
# Every operation the demo reaches is built: no placeholder is noted, in the log file or on
# standard error, and no closing line counts skipped operations.
if grep -q -e "is not built yet" -e "were skipped" "$work/err"; then fail "the demo run skipped an operation"; fi
if grep -q "is not built yet" "$work/state/Korvalen/log0.log"; then fail "the log file notes a skipped operation"; fi
if grep -q '"/record" has no effect yet' "$work/err"; then fail "/record is said not to work"; fi
ls "$work/state/Korvalen/" | grep -q '^journal_f_' || fail "/record wrote no frame journal"
KORVALEN_QUIT_AFTER_FRAMES=10 run /verbose
[ "$status" -eq 0 ] || fail "/verbose run ended with status $status"

# With sound but no sound device (the audio library's ALSA driver finds no card here, or is not
# there at all), standard error holds the program's own warnings only: the lines the audio
# library prints itself go to the log file.
rm -rf "$work/state"
(export SDL_AUDIODRIVER=alsa KORVALEN_QUIT_AFTER_FRAMES=10
 KORVALEN_DATA="$work/data" timeout "${KORVALEN_RUN_GUARD:-3600}" "$program" /norender 2>"$work/err")
status=$?
hooks_checked "a run with sound and no sound device"
[ "$status" -eq 0 ] || fail "a run with no sound device ended with status $status"
if grep -q "^ALSA lib" "$work/err"; then fail "the audio library's own lines are on standard error"; fi
# It says so plainly, without a device error code's text.
grep -q "no sound device was found: the game runs silent" "$work/err" || fail "a run with no sound device does not say it runs silent"
if grep -q "DirectSound Error" "$work/err"; then fail "a run with no sound device prints a device error's text"; fi

# An automatic client that finds no session keeps looking until it is asked to quit, and
# then ends as any run does.
fresh
ports=$("$(dirname "$0")/../../scripts/free-ports" 4) || fail "no free ports for the client"
(export KORVALEN_NET_LOOPBACK_ONLY=1 KORVALEN_NET_OWN_ADDR=127.0.0.1 \
   KORVALEN_NET_BROADCAST_ADDR=127.255.255.255 KORVALEN_NET_BROADCAST_PORT="$ports" \
   KORVALEN_NET_DIRECT_PORT=$((ports + 1)) HOME="$work/home" XDG_DATA_HOME="$work/save" \
   KORVALEN_QUIT_AFTER_FRAMES=300
 run /autonet client /lan /gamename nobody; exit "$status")
status=$?
[ "$status" -eq 0 ] || fail "a client without a session: status $status instead of 0"
if grep -q "Sanitizer" "$work/err"; then fail "a client without a session: the sanitizer found a fault"; fi

# A state folder that cannot be written (a file) gives way to the home folder's; the data
# folder, the working directory, is never written.
fresh
: >"$work/not-a-folder"
(export XDG_STATE_HOME="$work/not-a-folder" HOME="$work/home" KORVALEN_QUIT_AFTER_FRAMES=10
 run; exit "$status")
status=$?
[ "$status" -eq 0 ] || fail "unusable state folder: status $status"
[ -s "$work/home/.local/state/Korvalen/log0.log" ] || fail "no log in the home's state folder"
if ls "$work/data" | grep -q '\.log$'; then fail "a log file in the data folder"; fi
# With no state folder at all there is no log file, and the closing line names none.
fresh
(export XDG_STATE_HOME="$work/not-a-folder" HOME="$work/not-a-folder" KORVALEN_QUIT_AFTER_FRAMES=10
 run; exit "$status")
status=$?
[ "$status" -eq 0 ] || fail "no state folder: status $status"
if grep -q "the log file" "$work/err"; then fail "no state folder: standard error names a log file"; fi
if ls "$work/data" | grep -q '\.log$'; then fail "a log file in the data folder"; fi
# A run asked to record or to score, whose state folder cannot be made (it is a file) or which
# has none, could keep nothing: it ends at once with status 1 and one message saying so.
mkdir -p "$work/st" && : >"$work/st/Korvalen"
for case in "/record|$work/st|Korvalen/ cannot be made" "/logfinalscore|$work/st|Korvalen/ cannot be made" \
            "/record|$work/not-a-folder|none can be written"; do
  asked="${case%%|*}"; rest="${case#*|}"
  (export XDG_STATE_HOME="${rest%%|*}" HOME="$work/not-a-folder" KORVALEN_QUIT_AFTER_FRAMES=10
   run "$asked"; exit "$status")
  status=$?
  expect_fatal "$asked without a state folder" "$asked writes into the state folder" "${rest#*|}"
  if grep -q "cannot create the folder" "$work/err"; then fail "$asked without a state folder: said twice"; fi
done

# SIGTERM and SIGINT ask the program to quit as the quit event does: it ends its loop and
# returns the loop's status, 0. Measured frame time keeps the demo mission running for some
# seconds of wall time.
# The third case quits in the middle of the mission: its clean-up still runs, and the
# sanitizer build ends without a fault in the program's static lists. The fourth is a headless
# "/noai" run, whose matches have no one to play them and never end by themselves: the quit
# signal is how it ends, with status 0, as the README says.
program_path="$(readlink -f "$program")"
for case in "TERM 0 0x4000" "INT 0 0x2" "TERM 0 0x4000 mission" "TERM 0 0x4000 mission /noai"; do
  set -- $case
  KORVALEN_DATA="$work/data" "$program" /norender /nosound ${5:-} 2>"$work/err" &
  pid=$!
  # Wait until the program catches the signal (its bit in the caught-signal mask), and for the
  # mission case until the mission's script has run. A background job of a script starts with
  # SIGINT ignored: sent before the program installs its handler, it would be lost and the run
  # would play to its end, so the wait allows a slow start on a loaded machine. Until the job
  # has become the program it is the shell's fork, whose mask is the shell's: a signal then
  # would end the fork, not test the program.
  i=0
  while [ $i -lt 1200 ]; do
    mask="$(awk '/^SigCgt:/ {print $2}' "/proc/$pid/status" 2>/dev/null)"
    exe="$(readlink "/proc/$pid/exe" 2>/dev/null)"
    if [ "$exe" = "$program_path" ] && [ -n "$mask" ] && [ $(( 0x$mask & $3 )) -ne 0 ]; then
      if [ -z "${4:-}" ] || grep -q "demo: init" "$work/err"; then break; fi
    fi
    sleep 0.1
    i=$((i + 1))
  done
  kill -"$1" "$pid"
  wait "$pid"
  status=$?
  [ "$status" -eq "$2" ] || fail "SIG$1 ended the program with status $status ${4:-}"
  hooks_checked "a run ended by SIG$1 ${4:-}"
  # The log says why the run ended.
  grep -q "quit: a quit signal (Ctrl-C or SIGTERM) asks the program to quit" "$work/err" ||
    fail "SIG$1 left no line saying the run was asked to quit ${4:-}"
done

KORVALEN_DATA="$work/missing" "$program" /norender /nosound 2>"$work/err"
status=$?
hooks_checked "a run without its data folder"
expect_fatal "missing data folder" "cannot be opened"

rm -rf "$work/data" && mkdir "$work/data"
run
expect_fatal "empty data folder" '"core.lvl" is missing'

# Without a display and without "/norender" there is no window: fatal, with the hint.
fresh
(unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
 KORVALEN_DATA="$work/data" timeout "${KORVALEN_RUN_GUARD:-3600}" "$program" /nosound 2>"$work/err")
status=$?
hooks_checked "a run without a display"
expect_fatal "no display" "The window could not be opened" "/norender"

lvl="$work/data/data/_lvl_pc"
fresh
: >"$lvl/shell/eng/shell.lvl"
run
expect_fatal "zero-byte shell level" '"shell/eng/shell.lvl" cannot be read whole'

fresh
rm "$lvl/common/eng/common.lvl"
run
expect_fatal "missing common level" '"common/eng/common.lvl" is missing'

# A locale whose language the data holds no level files of: the program takes the language it
# has, with a warning, and the README's record and playback lines (which give no "/lang") run
# there, the replay ending where the recording did (both quit at one frame, in the mission).
# Asked for with "/lang", such a language ends the program with a message naming one it has.
fresh
for mode in record playback; do
  (unset LC_ALL LC_MESSAGES LANGUAGE
   export LANG=de_DE.UTF-8 XDG_STATE_HOME="$work/locale" KORVALEN_QUIT_AFTER_FRAMES=400
   run /logfinalscore "/$mode"; exit "$status")
  status=$?
  [ "$status" -eq 0 ] || fail "a German locale: /$mode ended with status $status"
  grep -q "no level files of the locale's language \"german\"; the program uses \"english\"" "$work/err" ||
    fail "a German locale: /$mode does not say which language it uses"
  grep -q "demo: init" "$work/err" || fail "a German locale: /$mode did not reach the mission"
done
grep -q "playback: the replay ends; no value check parted from its recording" "$work/err" ||
  fail "a German locale: the replay parted from its recording"
run /lang 4
expect_fatal '"/lang 4"' 'The level file "common/ger/common.lvl" is missing' '"/lang 0" chooses "english"'

fresh
head -c 20 "$demo/data/_lvl_pc/MISSION.lvl" >"$lvl/MISSION.lvl"
run
expect_fatal "cut MISSION.lvl" "MISSION.lvl cannot be read whole" "MISSION.lvl: a damaged chunk"

fresh
head -c 4096 /dev/urandom >"$lvl/MISSION.lvl"
run
expect_fatal "random MISSION.lvl" "MISSION.lvl cannot be read whole"

fresh
rm "$lvl/MISSION.lvl"
run
expect_fatal "missing MISSION.lvl" "Could not open mission.lvl"

# A level the mission script reads, cut short.
fresh
head -c 20000 "$demo/data/_lvl_pc/demo/demo.lvl" >"$lvl/demo/demo.lvl"
run
expect_fatal "cut mission level" '"demo/demo.lvl" cannot be read whole' "demo/demo.lvl: a damaged chunk"

# A level the mission script reads, missing: it is left out with a warning, and the mission,
# whose sides' unit classes that level held, cannot be played.
fresh
rm "$lvl/demo/demo.lvl"
run
expect_fatal "missing mission level" 'demo.lvl" is missing or cannot be opened' 'cannot be played'

# A level whose chunk claims the chunks after it as its own reads whole, as the file's walk
# sees it, but the classes in those chunks are never defined. A side whose unit classes are all
# lost cannot spawn a soldier and its match could never end: the mission is refused at load.
# A side that keeps one of its classes plays without the others (a medic lost is warned about).
chunks() {  # the top-level chunks of a level file, one a line: byte offset, tag and size
  total=$(stat -c %s "$1")
  pos=8
  while [ $((pos + 8)) -le "$total" ]; do
    pos=$(( (pos + 3) / 4 * 4 ))
    size=$(od -An -tu4 -j $((pos + 4)) -N4 "$1" | tr -d ' ')
    echo "$pos $(dd if="$1" bs=1 skip="$pos" count=4 2>/dev/null) $size"
    pos=$((pos + 8 + size))
  done
}
swallow() {  # FILE AT UNTIL: the chunk at byte AT claims every byte up to UNTIL as its data
  size=$(($3 - $2 - 8))
  printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $((size & 255)) $((size >> 8 & 255)) $((size >> 16 & 255)) \
    $((size >> 24 & 255)))" | dd of="$1" bs=1 seek=$(($2 + 4)) conv=notrunc 2>/dev/null
}
chunks "$demo/data/_lvl_pc/demo/demo.lvl" >"$work/chunks"
fresh
# The rifle's class chunk, the first weapon class, claims everything up to the last chunk.
swallow "$lvl/demo/demo.lvl" "$(grep -m1 ' wpnc ' "$work/chunks" | cut -d' ' -f1)" \
  "$(tail -n1 "$work/chunks" | cut -d' ' -f1)"
run
expect_fatal "a weapon class claiming the chunks after it" \
  'The mission "demo" cannot be played: side 1 ("tam") has none of the unit classes its script names; "demo_trooper" is not known'
fresh
# The repair tool's class chunk, the last weapon class, claims the first medic's class after it.
at="$(grep ' wpnc ' "$work/chunks" | tail -n1 | cut -d' ' -f1)"
swallow "$lvl/demo/demo.lvl" "$at" "$(awk -v at="$at" 'f == 2 {print $1; exit} f == 1 {f = 2} $1 == at {f = 1}' \
  "$work/chunks")"
KORVALEN_QUIT_AFTER_FRAMES=600 run
[ "$status" -eq 0 ] || fail "a lost medic class: status $status"
grep -q "demo: init" "$work/err" || fail "a lost medic class: the mission did not start"
grep -q 'unit class "demo_tam_medic" is not known' "$work/err" || fail "a lost medic class is not said"

# A model chunk that claims 100,000 bytes more than it holds takes the classes after it as its
# own children, the last of them running past its new end: the level cannot be read whole.
fresh
at="$(grep -m1 ' modl ' "$work/chunks" | cut -d' ' -f1)"
size="$(grep -m1 ' modl ' "$work/chunks" | cut -d' ' -f3)"
[ $((at + 8 + size + 100000)) -lt "$(tail -n1 "$work/chunks" | cut -d' ' -f1)" ] ||
  fail "the demo level is too short for a model claiming 100,000 bytes more"
swallow "$lvl/demo/demo.lvl" "$at" $((at + 8 + size + 100000))
run
expect_fatal "a model claiming 100,000 bytes more than it holds" '"demo/demo.lvl" cannot be read whole' \
  "demo/demo.lvl: a damaged chunk"

# A vehicle class whose collision hull is placed at no number (the hover's "prim" chunk, its
# first "XFRM" starting with NaN) is refused, said once, and the mission plays, its collision
# step's warnings bounded.
fresh
prim_at="$(grep -m1 ' prim ' "$work/chunks" | cut -d' ' -f1)"
prim_size="$(grep -m1 ' prim ' "$work/chunks" | cut -d' ' -f3)"
xfrm=$(grep -boa XFRM "$lvl/demo/demo.lvl" | cut -d: -f1 |
  awk -v a="$prim_at" -v b=$((prim_at + 8 + prim_size)) '$1 > a && $1 < b { print; exit }')
[ -n "$xfrm" ] || fail "the demo level's first collision hull has no XFRM"
printf '\000\000\300\177' | dd of="$lvl/demo/demo.lvl" bs=1 seek=$((xfrm + 8)) conv=notrunc 2>/dev/null
KORVALEN_QUIT_AFTER_FRAMES=600 run
[ "$status" -eq 0 ] || fail "a hull at no number: status $status"
grep -q "demo: init" "$work/err" || fail "a hull at no number: the mission did not start"
[ "$(grep -c 'XFRM holds a value that is not a finite number; chunk refused' "$work/err")" = 1 ] ||
  fail "a hull at no number is not said once"
[ "$(grep -c 'collision step: ' "$work/err")" -le 10 ] || fail "a hull at no number: the collision step's warnings are not bounded"

# A shell script that reads a level cut short once its screens are made ends the program with
# status 1 and the message, whatever the screens, world objects and threads hold. (A level that
# is not there at all is left out with a warning, as for a mission script.)
here_demo="$(cd "$(dirname "$0")/../../demo/shell" && pwd)"
{ cat "$here_demo/shell_interface.lua"; printf 'ReadDataFile("shell\\\\cut.lvl")\n'; } >"$work/shell.lua"
fresh
"$level" "$lvl/shell/eng/shell.lvl" "script:shell_interface=$work/shell.lua" \
  "script:shell_multiplayer=$here_demo/shell_multiplayer.lua" "script:shell_options=$here_demo/shell_options.lua" ||
  fail "the level tool failed"
head -c 20000 "$demo/data/_lvl_pc/demo/demo.lvl" >"$lvl/shell/cut.lvl"
run
expect_fatal "a shell script reading a level cut short" '"shell/cut.lvl" cannot be read whole'

# A mission whose script does not load, or is not in its sub-level, has nothing to play.
printf 'x = = 1\n' >"$work/demo.lua"
fresh
"$level" "$lvl/MISSION.lvl" sublevels sublevel:demo "script:demo=$work/demo.lua" end end ||
  fail "the level tool failed"
run
expect_fatal "syntax error in the mission script" 'The mission script "demo" did not load' \
  "unexpected symbol"
fresh
"$level" "$lvl/MISSION.lvl" sublevels sublevel:demo end end || fail "the level tool failed"
run
expect_fatal "no mission script" 'The mission script "demo" is in neither MISSION.lvl'
# The shell is nothing but its script.
fresh
"$level" "$lvl/shell/eng/shell.lvl" || fail "the level tool failed"
run
expect_fatal "no shell script" '"shell_interface" is not in shell/eng/shell.lvl'

# Mission scripts that fail while they set the mission up.
for case in "ScriptInit|no sides here|function ScriptInit() error('no sides here') end" \
            "ScriptPreInit|attempt to index|function ScriptPreInit() local t = nil; t.x = 1 end" \
            "ScriptInit|demo.lua:1: ScriptInit ran past its budget|function ScriptInit() while true do end end"; do
  name="${case%%|*}"
  rest="${case#*|}"
  message="${rest%%|*}"
  printf '%s\n' "${rest#*|}" >"$work/demo.lua"
  fresh
  "$level" "$lvl/MISSION.lvl" sublevels sublevel:demo "script:demo=$work/demo.lua" end end ||
    fail "the level tool failed"
  run
  expect_fatal "error in $name" "failed in $name" "$message"
done

# A recorded run that ends fatally writes out its journals and value checks on the way out,
# those of the mission it ended in too, and its replay plays to the same end, with the same
# message.
printf 'function ScriptInit() error("no sides here") end\n' >"$work/demo.lua"
fresh
"$level" "$lvl/MISSION.lvl" sublevels sublevel:demo "script:demo=$work/demo.lua" end end ||
  fail "the level tool failed"
for mode in record playback; do
  (export XDG_STATE_HOME="$work/fatal"; run "/$mode"; exit "$status")
  status=$?
  expect_fatal "a fatal run's /$mode" "failed in ScriptInit" "no sides here"
  [ "$mode" = playback ] && break
  ls "$work/fatal/Korvalen/" | grep -q '^journal_f_2' || fail "a fatal run's /record made no journal of its mission"
  for file in "$work/fatal/Korvalen/"journal_* "$work/fatal/Korvalen/"values_*; do
    [ -s "$file" ] || fail "a fatal run's /record left $(basename "$file") empty"
  done
done

# A shell script that fails ends the program with the script's message.
printf 'ScriptCB_NoSuchFunction()\n' >"$work/shell.lua"
fresh
"$level" "$lvl/shell/eng/shell.lvl" "script:shell_interface=$work/shell.lua" ||
  fail "the level tool failed"
run
expect_fatal "error in the shell script" 'shell script "shell_interface" failed' \
  "ScriptCB_NoSuchFunction"
echo "ok"
