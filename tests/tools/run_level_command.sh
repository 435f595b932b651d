#!/bin/sh
# The level command given "--help" or another name starting with "-" prints its usage and
# exits 1 without writing a file; a plain name still becomes a level file.
set -u
level="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
for arg in --help -h -x; do
  "$level" "$arg" 2>err
  status=$?
  [ "$status" -eq 1 ] || { echo "\"$arg\" ended with status $status"; exit 1; }
  grep -q "^usage: korvalen_level" err || { echo "\"$arg\" printed no usage"; cat err; exit 1; }
  [ -z "$(ls -A | grep -v '^err$')" ] || { echo "\"$arg\" wrote a file:"; ls -A; exit 1; }
done
"$level" plain.lvl || { echo "a plain name was refused"; exit 1; }
[ -s plain.lvl ] || { echo "no level file written"; exit 1; }
echo "ok"
