#!/bin/sh
# Debug builds of the program warn, on standard error and in their log, of every hook left unset
# at start or at a game state's set-up ("hooks: not installed: ...") and of every hook set though
# its row in the hook table says the program leaves it null ("hooks: installed though ..."). A
# run whose output holds such a line fails, whatever else it did: prints the lines, status 1.
#   check_hooks.sh OUTPUT...   (files that do not exist are passed over)
status=0
for output in "$@"; do
  [ -f "$output" ] || continue
  if grep -q -e "hooks: not installed" -e "hooks: installed though" "$output"; then
    echo "the program ran with hooks its table does not expect ($output):"
    grep -e "hooks: not installed" -e "hooks: installed though" "$output"
    status=1
  fi
done
exit $status
