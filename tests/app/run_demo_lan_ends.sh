#!/usr/bin/env bash
# The copies of scripts/demo-lan play the demo mission, and then the session ends in one of the
# ways other than the match's rule (KORVALEN_LAN_ENDS): the host killed ("kill"), the host sent
# the quit signal ("term", an orderly quit that tells the client), the client stopped 20 s and
# resumed after the host dropped him ("stop"), or the host's player leaving by the game's quit
# ("menu", his scripted moves). Each time the client's player sees the error in the mission's
# error box, comes back to the shell, which shows it again, and the client ends by itself with
# status 0; its log says why, in order. The run says how long the way back took.
# With "boot" a third copy plays too, and the host's and the client's players vote it out (their
# scripted moves): the host drops it, its player sees why in its box and its shell, and the host
# and the client play on, shown the booted player's leave and losing nothing.
#   run_demo_lan_ends.sh MODE PROGRAM DATA
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mode="$1"
program="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
data="$3"
work="$(mktemp -d "${TMPDIR:-/tmp}/korvalen-lan-ends.XXXXXX")"
# The host's player of "menu" leaves 15 s (300 turns) into the mission; with "boot" he votes
# the third player (slot 2) out 15 s into it, and the client's player votes yes 5 s later. A
# boot takes two yes votes and more than half of the other players of the booted player's side,
# so the three (whose host lets them choose their sides) all spawn on side one. The client's
# message displays go to its log (KORVALEN_CHAT).
cat >"$work/korvalen" <<WRAPPER
#!/usr/bin/env bash
case " \$* " in
  *"/autonet host "*"/gamename demo "*) [ "$mode" = menu ] && export KORVALEN_PLAYER_MOVES="quit:300"
    [ "$mode" = boot ] && export KORVALEN_PLAYER_MOVES="spawn:1,boot:2@300" ;;
  *" /latency "*) [ "$mode" = boot ] && export KORVALEN_PLAYER_MOVES="spawn:1,boot:2@400" KORVALEN_CHAT="60:hello" ;;
  *"/autonet client "*) [ "$mode" = boot ] && export KORVALEN_PLAYER_MOVES="spawn:1" ;;
esac
exec "$program" "\$@"
WRAPPER
chmod +x "$work/korvalen"
KORVALEN_LAN_WORK="$work" KORVALEN_LAN_ENDS="$mode" KORVALEN_LAN_PLAY="${KORVALEN_LAN_PLAY:-5}" \
  "$here/../../scripts/demo-lan" "$work/korvalen" "$data" || exit 1

# The client's log, in order: why the game ended, the mission's error box, the shell's.
in_order() {  # name, patterns...
  local name="$1" at=0 line
  shift
  for pattern in "$@"; do
    line=$(grep -n -m1 -F "$pattern" "$work/$name/log" | cut -d: -f1)
    [ -n "$line" ] || { echo "run_demo_lan_ends: the $name's log lacks \"$pattern\""; tail -n 30 "$work/$name/log"; exit 1; }
    [ "$line" -gt "$at" ] || { echo "run_demo_lan_ends: the $name's log has \"$pattern\" out of order"; exit 1; }
    at=$line
  done
}
case "$mode" in
  kill)
    in_order client "network: nothing from the host for 15 s; the game is lost" \
      'network: the error "ifs.mp.joinerrors.connectlost" is shown in its box' \
      "shell: network error: The connection to the host was lost." ;;
  stop)
    in_order host "is silent; dropped at"
    in_order client "network: nothing from the host for 15 s; the game is lost" \
      'network: the error "ifs.mp.joinerrors.connectlost" is shown in its box' \
      "shell: network error: The connection to the host was lost." ;;
  term | menu)
    if [ "$mode" = term ]; then
      in_order host "network: the quit leaves the network mission first"
    else
      in_order host "player moves: quit: he leaves the mission at turn"
    fi
    in_order client "network: the host has quit the game" \
      'network: the error "ifs.mp.joinerrors.hostquit" is shown in its box' \
      "shell: network error: The host has left the game." ;;
  boot)
    in_order host "player moves: boot: he nominates player 2" ") is booted; dropped at turn"
    in_order relayclient "network: the players have voted this machine's player out of the game" \
      'network: the error "ifs.mp.joinerrors.booted" is shown in its box' "shell: network error: "
    # The others played on: the client was shown the booted player's leave, and neither lost
    # the game or the other.
    name=$(sed -n 's/.*network: player 2 (\(.*\)) is booted; dropped at turn.*/\1/p' "$work/host/log" | head -n 1)
    grep -q "message display .*$name" "$work/client/log" ||
      { echo "run_demo_lan_ends: the client was not shown that $name left"; grep "message display" "$work/client/log"; exit 1; }
    for name in host client; do
      lost=$(grep -m1 -E "the game is lost|is silent; dropped|shell: network error|player 1 .* is booted" "$work/$name/log")
      [ -z "$lost" ] || { echo "run_demo_lan_ends: the $name after the boot: $lost"; exit 1; }
    done ;;
  *) echo "run_demo_lan_ends: the mode is kill, stop, term, menu or boot"; exit 1 ;;
esac
echo "run_demo_lan_ends: the client's player saw why the session ended ($mode) and came back to his shell"
rm -rf "$work"
