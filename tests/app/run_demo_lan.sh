#!/usr/bin/env bash
# The copies of scripts/demo-lan play the demo mission with the client under a network drag of
# 100 ms latency and 10 % loss, every copy recording its run ("/record"): beyond what the
# script checks, the client's recording holds the mission's frames, its journal of received
# data and its value checks, written while it played over the lossy link, and every object
# record the client read matches the host's record of that update's turn within one position
# step (KORVALEN_NET_POSITIONS, compare_net_positions.awk). Then the host's and
# the client's recordings are each played back alone ("/playback": no socket, the received
# datagrams come from the journal): each replay follows its recording through the shell's
# session search, join and lobby and the mission, stops where the recording ends, and reports
# no value-check mismatch. The client's player leaves the mission through the game's own quit
# request while the host plays on: the host drops him 5 s after his last packet.
#   run_demo_lan.sh PROGRAM DATA
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
program="$1"
data="$2"
work="$(mktemp -d "${TMPDIR:-/tmp}/korvalen-lan.XXXXXX")"
# Every copy records: the program is started through a wrapper that adds "/record" (or, with
# "/playback", replays), and writes the object records of its updates (KORVALEN_NET_POSITIONS)
# into its state folder. Each player says a line 3 s into the mission (KORVALEN_CHAT), every
# line a copy shows on its message displays goes to its log, and each player spawns through the
# session's spawn request and moves by scripted inputs (KORVALEN_PLAYER_MOVES). A replay gets the
# same inputs. 25 s into the mission (500 turns) the client's player leaves it as the pause
# menu's quit does: the quit bit rides in his move packets, the host accepts it, the client
# goes back to its shell and takes its leave (up to 10 s of leave reports while the host still
# sends him updates); its shell's countdown then ends the program. The host must drop him
# before its match ends: played this way the match ends by its rule from about 50 s on (the
# first side takes the second's posts), so he leaves that early. The host's player joins the
# first side ("/sideselect"): the second side's post where he would start is where the first
# side attacks, and when it falls his side has nowhere to spawn him again after the bots kill
# him there. Last, the host's player takes his own life as the pause menu's suicide does: one
# game message the host shows while the client still plays, whatever the bots did by then.
cat >"$work/korvalen" <<EOF
#!/usr/bin/env bash
export KORVALEN_NET_POSITIONS="\$XDG_STATE_HOME/positions"
case " \$* " in
  *" client "*) export KORVALEN_CHAT="90:hello from the client" KORVALEN_PLAYER_MOVES="spawn,walk:40,turn:20,jump:6,fire:40,quit:500" ;;
  *" demo demo "*) export KORVALEN_CHAT="90:hello from the host" KORVALEN_PLAYER_MOVES="spawn:1,walk:40,turn:20,jump:6,fire:40,suicide"; set -- "\$@" /sideselect ;;
esac
case " \$* " in
  *" /playback "*) exec "$program" "\$@" ;;
  *) exec "$program" "\$@" /record ;;
esac
EOF
chmod +x "$work/korvalen"
# The run ends once the host has dropped the client (about 15 s after he left) and the host's
# player has done his moves (one the bots kill spawns again and does the step over), or after
# 60 s of the mission, which fails below.
dropped="has quit; dropped at "
KORVALEN_LAN_WORK="$work" KORVALEN_LAN_CLIENT_OPTIONS="/loss 10" KORVALEN_LAN_PLAY="${KORVALEN_LAN_PLAY:-60}" \
  KORVALEN_LAN_DONE="$dropped" KORVALEN_LAN_DONE_TOO="player moves: done" KORVALEN_LAN_DONE_IN=host \
  KORVALEN_LAN_CLIENT_ENDS=1 \
  "$here/../../scripts/demo-lan" "$work/korvalen" "$data" || exit 1
# The mission is each copy's third journalled phase (start, shell, mission); a record file
# holds at least one 2,048-byte block, so an empty phase is one block.
for name in host client; do
  state="$work/$name/state/Korvalen"
  for file in journal_f_2.dat values_f_2.dat; do
    size=$(stat -c %s "$state/$file" 2>/dev/null || echo 0)
    [ "$size" -gt 2048 ] || { echo "run_demo_lan: the $name's recording lacks the mission in $file ($size bytes)"; exit 1; }
  done
done
echo "run_demo_lan: the host and the client recorded the mission, the client under /latency 100 /loss 10"
# At each update's turn the client's copies stand where the host's objects stood: every record
# the client read matches the host's record of that turn within one step of the position codec
# (21 bits over 20,480 units across, over 2,048 up).
awk -v sxz=0.009765625 -v sy=0.0009765625 -f "$here/compare_net_positions.awk" \
  "$work/host/state/positions" "$work/client/state/positions" || exit 1

# Chat both ways: each player's line (said three times, as a line lost with its packet is not sent
# again) reached the other's chat display (type 1) at least once, through the
# host's queue to the client over the lossy link.
grep -q "message display 1: .*hello from the host" "$work/client/log" ||
  { echo "run_demo_lan: the host's chat line did not reach the client"; exit 1; }
grep -q "message display 1: .*hello from the client" "$work/host/log" ||
  { echo "run_demo_lan: the client's chat line did not reach the host"; exit 1; }
echo "run_demo_lan: chat went both ways"
# Each player: a character of his session's slot, spawned at his request (the client's through
# the spawn request of his move packets, answered by the host); then he walks, turns his aim,
# jumps and fires at least one round (the client's first class is a rifleman, the host's a
# grenadier, whose single-shot grenade throws once per press). The client's player is his copy
# in the client world, placed from the host's records of his soldier (held to one step of the
# host's above) and predicted between them.
said() {  # name, step: the number after "player moves: step: " in the copy's log (a step done over
           # after a death says so first, without a number)
  sed -n "s/.*player moves: $2: \([0-9][0-9.]*\).*/\1/p" "$work/$1/log" | head -n 1
}
for name in host client; do
  grep -q "player moves: spawned at" "$work/$name/log" &&
    awk -v w="$(said $name walk)" -v t="$(said $name turn)" -v j="$(said $name jump)" \
      -v f="$(said $name fire)" 'BEGIN { exit !(w > 1 && t > 20 && j > 0.5 && f >= 1) }' ||
    { echo "run_demo_lan: the $name's player did not spawn, walk, turn, jump and fire:"; grep "player moves" "$work/$name/log"; exit 1; }
  echo "run_demo_lan: the $name's player spawned, walked $(said $name walk) m, turned $(said $name turn) degrees, jumped $(said $name jump) m and fired $(said $name fire) rounds"
done
# The client sees and hears his own shots: his machine shows each as its own predicted shot with
# its muzzle flash (the host sends a shot to every machine but its shooter's).
shown=$(sed -n 's/.*player moves: fire: [0-9]* rounds, \([0-9]*\) shown.*/\1/p' "$work/client/log" | head -n 1)
[ "${shown:-0}" -ge 1 ] ||
  { echo "run_demo_lan: the client's player saw none of his own shots:"; grep "player moves: fire" "$work/client/log"; exit 1; }
echo "run_demo_lan: the client's player saw his $shown shots with their muzzle flash"
# The host counts each player's shots in its statistics as he fired them (the mission's end
# says them: "player stats"): each player's rounds, fired by the moves he sent, reach the host's
# statistics (the client is slot 1; the host's own player is slot 0) as many as his clip lost.
# The client's clip is the host's as the updates leave it: the host counted its rounds, or one
# more or fewer where the last update he read in his fire step was older than the host's last
# shot (the shots his machine showed are his own copy's, which fires on a phase of its own).
for slot in 0 1; do
  name=host
  [ "$slot" = 1 ] && name=client
  fired=$(said $name fire)
  shots=$(sed -n "s/.*player stats: player $slot: shots \([0-9]*\),.*/\1/p" "$work/host/log" | head -n 1)
  # A player killed while firing did his fire step over: the rounds he fired in the turns before
  # his death whose clip the host had not yet sent him back are counted by the host but never
  # seen leave his own clip, so the host may count more than his copy said, never fewer.
  same=eq
  grep -q "player moves: fire: the player was killed" "$work/$name/log" && same=ge
  if [ "$slot" = 1 ]; then
    [ -n "$shots" ] && [ "$shots" -ge 1 ] && [ "$shots" -ge $((fired - 1)) ] &&
      { [ "$same" = ge ] || [ "$shots" -le $((fired + 1)) ]; }
  else
    [ -n "$shots" ] && [ "$shots" -$same "$fired" ]
  fi ||
    { echo "run_demo_lan: the host counted \"${shots:-no}\" shots of the $name's player, who fired $fired:"; grep "player stats" "$work/host/log"; exit 1; }
  echo "run_demo_lan: the host's statistics hold the $shots shots of the $name's player"
done
# The host's game messages (kills, captures and losses of posts, his player's suicide: message
# display 0) reach the client through the update's events: the first the host showed before it
# dropped the client, the client shows too.
first=$(sed -n "/$dropped/q; s/.*message display 0: //p" "$work/host/log" | head -n 1)
[ -n "$first" ] && grep -qF "message display 0: $first" "$work/client/log" ||
  { echo "run_demo_lan: the host's game message \"$first\" did not reach the client"; exit 1; }
echo "run_demo_lan: the host's game messages reach the client (\"$first\")"

# The client's player left through the game's quit request, and the host dropped him for that
# (never for silence) 5 s after his last packet reached it, by the host's own clock (its drop
# line gives both times), while it played on.
grep -q "player moves: quit: he leaves the mission at turn " "$work/client/log" ||
  { echo "run_demo_lan: the client's player did not leave the mission:"; grep "player moves" "$work/client/log"; exit 1; }
drop=$(grep -m1 -F "network: player 1 (" "$work/host/log")
delay=$(sed -n 's/.*) has quit; dropped at \([0-9.]*\) s, [0-9.]* s after his last packet at \([0-9.]*\) s$/\1 \2/p' <<<"$drop" |
  awk '{ printf "%.2f", $1 - $2 }')
[ -n "$delay" ] && awk -v d="$delay" 'BEGIN { exit !(d >= 5 && d <= 6) }' ||
  { echo "run_demo_lan: the host did not drop the client 5 s after his last packet: ${drop:-no drop}"; exit 1; }
echo "run_demo_lan: the client left the mission ($(sed -n 's/.*player moves: quit: he leaves the mission at //p' "$work/client/log")); the host dropped him $delay s after his last packet: $drop"

# Each replay runs with its copy's options and state folder, from the save data its recording
# started with (none: the run made it), in the background; its log in replay.log, and its
# status in $replayed once replay_wait has waited for it. The host's and the client's replays
# share nothing, so they run at once.
replayed=0
declare -A replay_pid
replay() {  # name, options...
  local name="$1"
  shift
  rm -rf "$work/$name/replay-home"
  mkdir -p "$work/$name/replay-home"
  LC_ALL=C SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KORVALEN_DATA="$data" \
    XDG_STATE_HOME="$work/$name/state" HOME="$work/$name/replay-home" \
    timeout "${KORVALEN_RUN_GUARD:-3600}" "$work/korvalen" /norender /nosound /fixedrate 30 /logfinalscore "$@" /playback \
    >"$work/$name/replay.log" 2>&1 &
  replay_pid[$name]=$!
}
replay_wait() {  # name
  wait "${replay_pid[$1]}"
  replayed=$?
}
replay_fails() {  # name, what
  echo "run_demo_lan: the $1's replay $2 (status $replayed, log $work/$1/replay.log):"
  grep -E "playback:|value check|journal|record file" "$work/$1/replay.log" | head -n 20
  tail -n 20 "$work/$1/replay.log"
  kill "${replay_pid[@]}" 2>/dev/null  # a replay still running
  exit 1
}
replay host /autonet host /lan /playercount 2 /gamename demo demo
replay client /autonet client /lan /gamename demo /latency 100 /loss 10
for name in host client; do
  replay_wait "$name"
  [ "$replayed" -eq 0 ] && grep -q "playback: the replay ends; no value check parted from its recording" "$work/$name/replay.log" &&
    ! grep -q "first mismatch" "$work/$name/replay.log" || replay_fails "$name" "did not follow its recording"
  "$here/check_hooks.sh" "$work/$name/replay.log" || exit 1
  echo "run_demo_lan: the $name's recording played back to its end without a value-check mismatch"
done
# A replay that departs (here the client's frames step at 24 Hz where the recording's stepped
# at 30: the session's settings, its name among them, come from the recording, the frame rate
# does not) ends by itself with the departure said, never by the limit.
replay client /autonet client /lan /gamename demo /latency 100 /loss 10 /fixedrate 24
replay_wait client
[ "$replayed" -eq 1 ] && grep -q "playback: the replay ends; it departed from its recording" "$work/client/replay.log" ||
  replay_fails client "that departs did not end with the departure said"
echo "run_demo_lan: a replay that departs from its recording ends with status 1 and says so"
rm -rf "$work"
