#!/usr/bin/env bash
# The tests' hang guard (tests/support/guard.sh): a test that ends by itself ends with its own
# status and output, and the guard's clock holds no pipe of the test's output open after it (a
# reader of the output would wait for the whole guard); a test that hangs is killed at its
# guard with every process it started, named, and the last lines of each copy's log printed.
#   run_guard.sh GUARD_SH
set -uo pipefail
guard="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "run_guard: $*"; exit 1; }

# Ends by itself: its status and output pass through at once, whatever the guard.
out=$(KORVALEN_TEST_GUARD=100000 "$guard" quick sh -c 'echo said; exit 3')
status=$?
[ "$status" = 3 ] || fail "a test that ends with status 3 gave $status"
[ "$out" = said ] || fail "a test's output came out as \"$out\""

# Hangs: two copies of a program write their logs in the test's scratch folder and never end.
# The test says where its folder is and which process group it leads (the guard's setsid makes
# it the leader), once its copies run.
cat >"$work/hangs.sh" <<'TEST'
#!/usr/bin/env bash
folder="$(mktemp -d)"
mkdir -p "$folder/host" "$folder/client"
for name in host client; do
  (for ((i = 0; ; ++i)); do echo "$name line $i" >>"$folder/$name/log"; sleep 0.1; done) &
done
echo "$$" >"$MARK.group"
echo "$folder" >"$MARK"
sleep 100000
TEST
chmod +x "$work/hangs.sh"

# A group of the test's that is still there after its guard ended: killed here (by its id, so
# that this test leaves nothing behind either) and named.
left_running() {  # GROUP WHAT
  # The kill of a group is asynchronous: wait (for the group, not for a time) until it is gone.
  for ((i = 0; i < 600; ++i)); do
    kill -0 -- "-$1" 2>/dev/null || return 1
    sleep 0.1
  done
  kill -KILL -- "-$1" 2>/dev/null
  return 0
}

# The guard's output goes to a file, not a pipe: copies that a faulty guard left running would
# hold a pipe open, and this test would wait on it instead of failing.
MARK="$work/folder" KORVALEN_TEST_GUARD=2 "$guard" stuck "$work/hangs.sh" >"$work/out" 2>&1
status=$?
out="$(cat "$work/out")"
group="$(cat "$work/folder.group" 2>/dev/null)"
[ -n "$group" ] || fail "the hung test did not start: $out"
if left_running "$group"; then fail "the hung test or a copy of it still ran after its guard"; fi
[ "$status" = 124 ] || fail "a hung test ended with status $status instead of 124"
grep -q "the test stuck hangs" <<<"$out" || fail "the hung test is not named: $out"
folder="$(cat "$work/folder")"
for name in host client; do
  grep -q -- "---- last lines of $folder/$name/log" <<<"$out" || fail "no lines of the $name's log: $out"
  grep -q "^$name line [0-9]" <<<"$out" || fail "the $name's log lines are missing: $out"
done
rm -rf "$(dirname "$folder")"

# The guard itself stopped (SIGTERM, as CTest's own limit or a cancelled job sends it) once the
# test's copies run: it ends with 143, says so, and takes the test's whole group with it.
rm -f "$work/folder" "$work/folder.group"
MARK="$work/folder" KORVALEN_TEST_GUARD=100000 "$guard" stopped "$work/hangs.sh" >"$work/out" 2>&1 &
guard_pid=$!
i=0
while [ ! -s "$work/folder" ] && [ $i -lt 3000 ] && kill -0 "$guard_pid" 2>/dev/null; do
  sleep 0.1
  i=$((i + 1))
done
group="$(cat "$work/folder.group" 2>/dev/null)"
[ -n "$group" ] || { kill -KILL "$guard_pid"; fail "the test under a stopped guard did not start"; }
kill -TERM "$guard_pid"
wait "$guard_pid"
status=$?
if left_running "$group"; then fail "a stopped guard left its test or a copy of it running"; fi
[ "$status" = 143 ] || fail "a stopped guard ended with status $status instead of 143"
grep -q "the guard of the test stopped was stopped by SIGTERM" "$work/out" ||
  fail "a stopped guard does not say so: $(cat "$work/out")"
scratch="$(dirname "$(cat "$work/folder")")"
if [ -e "$scratch" ]; then rm -rf "$scratch"; fail "a stopped guard left its scratch folder $scratch"; fi
echo "run_guard: a quick test passes through, a hung one is killed and named with its logs, and a stopped guard takes its test and its scratch folder with it"
