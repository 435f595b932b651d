#!/usr/bin/env bash
# Voice chat between two copies of scripts/demo-lan on loopback, both with their sound output
# (SDL's disk driver): the host's microphone is a file of speech (KORVALEN_VOICE_CAPTURE: spurts
# of a 125 Hz voice, 1.5 s each with 1.5 s of silence between), the client has none and
# listens. Once the two have told each other who talks and who listens, the host's spurts
# travel as voice packets to the client, whose decoder and mixer play them into its output.
# The client's copy of what it played (KORVALEN_VOICE_HEARD, what went into its output's mix)
# must hold talk spurts of about the speech's length with the speech's pitch, and its log the
# spurts it heard; its disk driver's output must have run.
#   run_demo_lan_voice.sh PROGRAM DATA
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
program="$1"
data="$2"
work="$(mktemp -d "${TMPDIR:-/tmp}/korvalen-voice.XXXXXX")"
# 60 s of speech: raw 16-bit little-endian mono samples at 8 kHz.
python3 - "$work/speech.raw" <<'PY'
import math, struct, sys
rate, spurt, gap = 8000, 1.5, 1.5
out = bytearray()
while len(out) < 60 * rate * 2:
    for i in range(int(spurt * rate)):
        x = i / rate
        v = math.sin(2 * math.pi * 125 * x) + 0.5 * math.sin(2 * math.pi * 250 * x) + 0.25 * math.sin(2 * math.pi * 375 * x)
        out += struct.pack("<h", int(round(6000 * v / 1.75)))
    out += bytes(int(gap * rate) * 2)
open(sys.argv[1], "wb").write(out)
PY
# The host and the client play with sound (their "/nosound" dropped) through the disk driver;
# the second host ("alpha") stays silent.
cat >"$work/korvalen" <<WRAPPER
#!/usr/bin/env bash
case " \$* " in
  *" client "*) export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/client-output.raw" \
                  SDL_DISKAUDIOFILEIN="$work/no-microphone.raw" KORVALEN_VOICE_HEARD="$work/heard.f32" ;;
  *" demo demo "*) export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/host-output.raw" \
                     KORVALEN_VOICE_CAPTURE="$work/speech.raw" ;;
  *) exec "$program" "\$@" ;;
esac
args=()
for a in "\$@"; do [ "\$a" = /nosound ] || args+=("\$a"); done
exec "$program" "\${args[@]}"
WRAPPER
chmod +x "$work/korvalen"
KORVALEN_LAN_WORK="$work" KORVALEN_LAN_PLAY="${KORVALEN_LAN_PLAY:-40}" \
  "$here/../../scripts/demo-lan" "$work/korvalen" "$data" || exit 1
for name in host client; do
  grep -q "sound output open" "$work/$name/log" ||
    { echo "run_demo_lan_voice: the $name opened no sound output:"; tail -n 20 "$work/$name/log"; exit 1; }
done
[ -s "$work/client-output.raw" ] || { echo "run_demo_lan_voice: the client's output played nothing"; exit 1; }
# The client's copy of the voice it played: talk spurts (runs of sound between silences of at
# least 0.2 s) of 1.2 to 2.2 s (1.5 s of speech, up to 0.3 s of the detector's hangover and a
# frame's padding), with the speech's pitch; at least three of them.
python3 - "$work/heard.f32" <<'PY' || { echo "run_demo_lan_voice: the client did not play the host's speech (logs in $work)"; exit 1; }
import array, math, sys
rate = 44100
try:
    data = array.array("f", open(sys.argv[1], "rb").read())
except OSError:
    sys.exit("run_demo_lan_voice: no voice was played")
left = data[0::2]
spurts, start, quiet = [], None, 0
for i, v in enumerate(left):
    if abs(v) > 0.01:
        if start is None:
            start = i
        quiet = 0
    elif start is not None:
        quiet += 1
        if quiet >= rate // 5:
            spurts.append((start, i - quiet))
            start, quiet = None, 0
if start is not None:
    spurts.append((start, len(left)))
def pitch(x, rate):
    # The lag of the highest normalised autocorrelation between 60 and 400 Hz.
    best, best_lag = -1.0, 0
    for lag in range(int(rate / 400), int(rate / 60) + 1):
        s = sum(x[i] * x[i + lag] for i in range(len(x) - lag))
        e0 = sum(v * v for v in x[:len(x) - lag])
        e1 = sum(v * v for v in x[lag:])
        r = s / math.sqrt(e0 * e1) if e0 > 0 and e1 > 0 else 0.0
        if r > best:
            best, best_lag = r, lag
    return rate / best_lag if best_lag else 0.0
good = 0
for a, b in spurts:
    seconds = (b - a) / rate
    if not 1.2 <= seconds <= 2.2:
        print(f"run_demo_lan_voice: a spurt of {seconds:.2f} s")
        continue
    # 0.1 s from 0.4 s into the spurt, at a quarter of the rate (averaged by fours).
    window = left[a + int(0.4 * rate): a + int(0.5 * rate)]
    quarter = [sum(window[i:i + 4]) / 4 for i in range(0, len(window) - 3, 4)]
    hz = pitch(quarter, rate / 4)
    rms = math.sqrt(sum(v * v for v in window) / len(window))
    print(f"run_demo_lan_voice: a spurt of {seconds:.2f} s, pitch {hz:.1f} Hz, rms {rms:.3f}")
    if abs(hz - 125) <= 12.5 and rms > 0.02:
        good += 1
        if good == 3:
            break
print(f"run_demo_lan_voice: {good} spurts of {len(spurts)} found are the host's speech")
sys.exit(0 if good >= 3 else 1)
PY
grep -q "voice chat: player 1 heard" "$work/client/log" ||
  { echo "run_demo_lan_voice: the client's log tells of no voice heard"; exit 1; }
echo "run_demo_lan_voice: the host's speech reached the client's output"
rm -rf "$work"
