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
cat >"$work/hangs.sh" <<'TEST'
#!/usr/bin/env bash
folder="$(mktemp -d)"
mkdir -p "$folder/host" "$folder/client"
for name in host client; do
  (for ((i = 0; ; ++i)); do echo "$name line $i" >>"$folder/$name/log"; sleep 0.1; done) &
done
echo "$folder" >"$MARK"
sleep 100000
TEST
chmod +x "$work/hangs.sh"
out=$(MARK="$work/folder" KORVALEN_TEST_GUARD=2 "$guard" stuck "$work/hangs.sh")
status=$?
[ "$status" = 124 ] || fail "a hung test ended with status $status instead of 124"
grep -q "the test stuck hangs" <<<"$out" || fail "the hung test is not named: $out"
folder="$(cat "$work/folder")"
for name in host client; do
  grep -q -- "---- last lines of $folder/$name/log" <<<"$out" || fail "no lines of the $name's log: $out"
  grep -q "^$name line [0-9]" <<<"$out" || fail "the $name's log lines are missing: $out"
done
# Nothing of the test is left running.
sleep 0.5
if pgrep -f "$work/hangs.sh" >/dev/null; then fail "the hung test or a copy of it still runs"; fi
rm -rf "$(dirname "$folder")"
echo "run_guard: a quick test passes through, a hung one is killed and named with its logs"
