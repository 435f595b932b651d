#!/usr/bin/env bash
# The copies of scripts/demo-lan play the demo mission, the client under a network drag of 100 ms
# latency and 10 % loss, and the client's player tours the vehicles by scripted inputs
# (KORVALEN_PLAYER_MOVES) through the program's own controls: he spawns on the second side (the host
# lets the players choose their sides, "/sideselect"), walks to the bunker, mans its turret with the
# enter/exit control, turns it and fires, leaves it, then walks to a hover, boards it, turns it,
# drives it and leaves it, does the same with the walker, and last walks to the flyer standing
# landed, boards it, takes off, lands it again and leaves it. The run ends once his tour is done.
# Checked from the logs: he sat in the turret, the walker, the hover and the flyer (the client's own
# copy of his seat, from the host's seat records), and his flyer flew and landed again; every object
# record the client read, the vehicles' among them, matches the host's record of that update's turn
# within one position step (KORVALEN_NET_POSITIONS, compare_net_positions.awk; seated soldiers where
# their seat puts them on the vehicle as read); the turret's rounds reached the host's statistics of
# his slot (said at the mission's end: "player stats"); and the host's and the client's recordings
# each play back alone to their end without a value-check mismatch.
#   run_demo_lan_vehicles.sh PROGRAM DATA
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
program="$1"
data="$2"
work="$(mktemp -d "${TMPDIR:-/tmp}/korvalen-lan-vehicles.XXXXXX")"
# The walker and the hover stand far east of the posts, where the client's world holds them only
# once the host's updates bring them near: the to steps head for their places meanwhile.
# A keyboard player turns the turret at its full rate from the first turn (no pad ramp): three
# turns turn the gun clearly (ten take it to the end of its arc, 30 degrees from the bunker's
# front, as far as its gun can follow).
tour="spawn:2,to:turret,enter,turn:3,fire:40,exit"
# The hover before the walker: bots board a parked hover too, and the later he comes to it the
# likelier one has driven it off. In the hover he turns first: ahead of it stands the walker.
tour="$tour,to:hover@150/0,enter,turn:20,walk:40,exit"
tour="$tour,to:walker@150/14,enter,walk:40,turn:20,exit"
# The flyer climbs straight up from where it stands and gains its speed on the way; it flies on
# while it lands. The whole tour must fit in the first match: with sixteen bots a side it ended
# 60-78 s into the mission (a side's reinforcements gone), at times while he was still in the
# flyer; the host keeps eight bots a side alive at once ("/bots 8"), so the match lasts longer.
tour="$tour,to:flyer@150/-60,enter,takeoff,land,exit"
cat >"$work/korvalen" <<EOF
#!/usr/bin/env bash
export KORVALEN_NET_POSITIONS="\$XDG_STATE_HOME/positions"
case " \$* " in
  *" client "*) export KORVALEN_PLAYER_MOVES="$tour" ;;
  *" demo demo "*) export KORVALEN_PLAYER_MOVES="spawn"; set -- "\$@" /sideselect /bots 8 ;;
esac
case " \$* " in
  *" /playback "*) exec "$program" "\$@" ;;
  *) exec "$program" "\$@" /record ;;
esac
EOF
chmod +x "$work/korvalen"
KORVALEN_LAN_WORK="$work" KORVALEN_LAN_CLIENT_OPTIONS="/loss 10" KORVALEN_LAN_PLAY=165 \
  KORVALEN_LAN_DONE="player moves: done" "$here/../../scripts/demo-lan" "$work/korvalen" "$data" || exit 1

fail() {
  echo "run_demo_lan_vehicles: $*"
  grep "player moves" "$work/client/log"
  exit 1
}
log="$work/client/log"
grep -q "player moves: done" "$log" || fail "the client's player did not end his tour"
for seat in "EntityBuildingArmed (MountedTurret)" "EntityWalker" "EntityHover" "EntityFlyer"; do
  grep -qF "player moves: enter: seated in $seat" "$log" || fail "the client's player was not seated in $seat"
done
grep -q "player moves: takeoff: flying" "$log" || fail "the client's player did not take the flyer up"
grep -q "player moves: land: landed" "$log" || fail "the client's player did not land the flyer"
[ "$(grep -c "player moves: exit: on foot" "$log")" -eq 4 ] || fail "the client's player did not leave each seat"
rounds=$(sed -n 's/.*player moves: fire: \([0-9]*\) rounds.*/\1/p' "$log" | head -n 1)
[ "${rounds:-0}" -ge 1 ] || fail "the turret fired no round"
echo "run_demo_lan_vehicles: the client's player manned the turret (fired $rounds rounds), drove the walker and the hover, flew the flyer and left each"

# At each update's turn the client's copies stand where the host's objects stood, the vehicles
# he drove among them (one step of the position codec: 21 bits over 20,480 units across, over
# 2,048 up).
compared=$(awk -v sxz=0.009765625 -v sy=0.0009765625 -f "$here/compare_net_positions.awk" \
  "$work/host/state/positions" "$work/client/state/positions") || { echo "$compared"; exit 1; }
echo "$compared"
for kind in EntityHover EntityWalker EntityFlyer EntitySoldier; do
  [[ "$compared" =~ " $kind "[1-9] ]] || fail "no record of a $kind was compared"
done
# Among them the walker, the hover and the flyer on the move: records of each more than 2 m
# from where its first record had it.
for kind in EntityHover EntityWalker EntityFlyer; do
  moved=$(awk -v kind="$kind" '$1 == "R" && $5 == kind {
      key = $4
      if (!(key in x)) { x[key] = $6; z[key] = $8 }
      if (($6 - x[key]) ^ 2 + ($8 - z[key]) ^ 2 > 4) ++moved
    } END { print moved + 0 }' "$work/client/state/positions")
  [ "$moved" -ge 1 ] || fail "no record of a driven $kind was compared"
  echo "run_demo_lan_vehicles: $moved records of a $kind on the move matched the host's"
done
# Among the flyers' the one he flew: records above where it took off (it stands landed 2 m up at
# (150, -60) and climbs straight up) more than 3 m up.
flown=$(awk '$1 == "R" && $5 == "EntityFlyer" && ($6 - 150) ^ 2 + ($8 + 60) ^ 2 < 100 && $7 > 5 {
    ++flown
  } END { print flown + 0 }' "$work/client/state/positions")
[ "$flown" -ge 1 ] || fail "no record of his flyer in the air was compared"
echo "run_demo_lan_vehicles: $flown records of his flyer in the air matched the host's"

# The turret's rounds reached the host's statistics (said at the mission's end, "player stats")
# for his slot 1 (the host's own player, who only spawns, is slot 0): the host counted the rounds
# his turret's clip lost as the host's updates left it (his only rounds), or one more or fewer
# where the last update he read in his fire step was older than the host's last shot. The shots
# his machine showed with their muzzle flash are his own copy's: his weapon runs in his local
# turns only, from the state each update gives it, so it fires on a phase of its own (9 to 13
# shown for the host's 10 on a loaded machine); he saw at least one.
shown=$(sed -n 's/.*player moves: fire: [0-9]* rounds, \([0-9]*\) shown.*/\1/p' "$log" | head -n 1)
[ "${shown:-0}" -ge 1 ] || fail "the client's player saw none of his turret's shots"
shots=$(sed -n 's/.*player stats: player 1: shots \([0-9]*\),.*/\1/p' "$work/host/log" | head -n 1)
[ -n "$shots" ] && [ "$shots" -ge 1 ] && [ "$shots" -ge $((rounds - 1)) ] && [ "$shots" -le $((rounds + 1)) ] ||
  fail "the host counted \"${shots:-no}\" shots of the client's player, whose turret's clip lost $rounds rounds"
echo "run_demo_lan_vehicles: the host's statistics hold $shots shots of the client's player"

# Each recording plays back alone, with its copy's options and state folder, to its end; the
# two replays share nothing, so they run at once.
declare -A replay_pid
for name in host client; do
  if [ "$name" = host ]; then
    options=(/autonet host /lan /playercount 2 /gamename demo demo)
  else
    options=(/autonet client /lan /gamename demo /latency 100 /loss 10)
  fi
  rm -rf "$work/$name/replay-home"
  mkdir -p "$work/$name/replay-home"
  LC_ALL=C SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KORVALEN_DATA="$data" \
    XDG_STATE_HOME="$work/$name/state" HOME="$work/$name/replay-home" \
    timeout "${KORVALEN_RUN_GUARD:-3600}" "$work/korvalen" /norender /nosound /fixedrate 30 /logfinalscore "${options[@]}" /playback \
    >"$work/$name/replay.log" 2>&1 &
  replay_pid[$name]=$!
done
for name in host client; do
  wait "${replay_pid[$name]}"
  replayed=$?
  if [ "$replayed" -ne 0 ] || grep -q "first mismatch" "$work/$name/replay.log" ||
     ! grep -q "playback: the replay ends; no value check parted from its recording" "$work/$name/replay.log"; then
    echo "run_demo_lan_vehicles: the $name's replay did not follow its recording (status $replayed):"
    grep -E "playback:|value check|journal|record file" "$work/$name/replay.log" | head -n 20
    tail -n 20 "$work/$name/replay.log"
    kill "${replay_pid[@]}" 2>/dev/null  # a replay still running
    exit 1
  fi
  "$here/check_hooks.sh" "$work/$name/replay.log" || exit 1
  echo "run_demo_lan_vehicles: the $name's recording played back to its end without a value-check mismatch"
done
# The client's replay went through his whole tour again.
grep -q "player moves: done" "$work/client/replay.log" ||
  { echo "run_demo_lan_vehicles: the client's replay did not go through his tour:"; grep "player moves" "$work/client/replay.log"; exit 1; }
rm -rf "$work"
