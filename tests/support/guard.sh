#!/usr/bin/env bash
# Runs one test under its hang guard (tests/CMakeLists.txt sets KORVALEN_TEST_GUARD, in
# seconds): the test's command in a process group of its own, its scratch folders (TMPDIR)
# under one of the guard's. A test still running when its guard runs out hangs: the guard names
# it, prints the last lines of every log its runs of the program left there (each copy's "log"
# or "err", a replay's log), then kills the whole group, every copy of the program with it, and
# ends with status 124. A test that ends by itself ends with its own status. A guard stopped by
# SIGTERM, SIGINT or SIGHUP kills the test's whole group as well, removes the scratch folders
# (only a hung test's are kept, to be read) and ends with 128 + the signal.
#   guard.sh NAME COMMAND [ARGUMENT...]
set -u
name="$1"
shift
limit="${KORVALEN_TEST_GUARD:-0}"
case "$limit" in
  '' | *[!0-9]*) echo "guard: KORVALEN_TEST_GUARD is a number of seconds, not \"$limit\""; exit 2 ;;
esac
scratch="$(mktemp -d "${TMPDIR:-/tmp}/korvalen-guard.XXXXXX")" || exit 2
export TMPDIR="$scratch"

# setsid: the test leads a process group of its own, which the guard can kill whole (a
# background job of a script is no group leader, so setsid makes its group in place).
# A guard that is itself stopped (CTest's own limit, a CI job cancelled, Ctrl-C) takes the test's
# group with it: nothing the test started outlives it.
test_pid=""
clock_pid=""
stopped() {  # SIGNAL NUMBER
  trap - TERM INT HUP
  [ -n "$clock_pid" ] && kill "$clock_pid" 2>/dev/null
  if [ -n "$test_pid" ]; then
    kill -KILL -- "-$test_pid" 2>/dev/null
    wait "$test_pid" 2>/dev/null
  fi
  echo "guard: the guard of the test $name was stopped by SIG$1; the test is killed with every process it started"
  rm -rf "$scratch"
  exit $((128 + $2))
}
trap 'stopped TERM 15' TERM
trap 'stopped INT 2' INT
trap 'stopped HUP 1' HUP
setsid "$@" &
test_pid=$!
# The guard's clock writes nowhere: no pipe of the test's output stays open after the test.
waiting=("$test_pid")
if [ "$limit" -gt 0 ]; then
  sleep "$limit" >/dev/null 2>&1 </dev/null &
  clock_pid=$!
  waiting+=("$clock_pid")
fi
ended=""
wait -n -p ended "${waiting[@]}"
status=$?
hung=0
[ "$ended" = "$test_pid" ] || hung=1
[ -n "$clock_pid" ] && kill "$clock_pid" 2>/dev/null
clock_pid=""

if [ "$hung" = 1 ]; then
  echo "guard: the test $name hangs: still running after its guard of $limit s; it is killed"
  # The logs, the most recently written last.
  find "$scratch" -type f \( -name log -o -name err -o -name out.txt -o -name 'replay*.log' \) \
    -printf '%T@ %p\n' 2>/dev/null | sort -n | tail -n 12 | cut -d' ' -f2- |
    while IFS= read -r file; do
      echo "---- last lines of $file"
      tail -n 25 "$file"
    done
  kill -KILL -- "-$test_pid" 2>/dev/null
  wait "$test_pid" 2>/dev/null
  echo "guard: the test $name was killed after $limit s (its files: $scratch)"
  exit 124
fi
rm -rf "$scratch"
exit "$status"
