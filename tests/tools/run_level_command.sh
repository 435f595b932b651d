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
# Instance properties after a placement: "+KEY=VALUE" with a hexadecimal key, nothing else.
"$level" props.lvl "wrld:w:prop:a@1/2/3/90/1+0x0dba4cb3=3+0xa4f267b8=pad" ||
  { echo "instance properties were refused"; exit 1; }
# A height over the demo's ground ("~H") for placements and graph nodes; a bare "~" is refused.
"$level" ground.lvl "wrld:w:prop:a@28/~1/-12/0/1" "plan:28/~0/-14/4:28/~0/0/4:0-1" ||
  { echo "heights over the ground were refused"; exit 1; }
"$level" bad.lvl "wrld:w:prop:a@28/~/-12" 2>err && { echo "a bare ~ was taken"; exit 1; }
grep -q "expected wrld" err || { echo "a bare ~ said nothing"; cat err; exit 1; }
for bad in "+3" "+zz=3" "+=3" "+0x10=3+"; do
  "$level" bad.lvl "wrld:w:prop:a@1/2/3$bad" 2>err && { echo "\"$bad\" was taken"; exit 1; }
  grep -q "expected wrld" err || { echo "\"$bad\" said nothing"; cat err; exit 1; }
done
# Two-coloured textures with alpha (halves side by side, or one above the other), a round spot
# over a clear surround, and panel models of quads with their own render types.
"$level" panel.lvl "tex:t:4:00000000:FF00FFFF" "tex:u:4:FF0000" "tex:s:8:FF303030:00808080:spot" \
  "tex:r:8:FFFFFF:808080:rows" \
  "modl:p:panel:Scroll/11/0.5/0/t:foliage/3/0/0/t/u" ||
  { echo "a panel was refused"; exit 1; }
for bad in "tex:t:4:FF00" "tex:t:4:FF0000:00FF00:0000FF" "tex:t:4:-FF0000" "tex:s:8:FF303030:spot" \
           "tex:s:8:FF303030:00808080:spots" "tex:r:8:FFFFFF:rows" "modl:p:panel" \
           "modl:p:panel:Scroll/11/0.5/0" "modl:p:panel:Scroll/1x/0/0/t" "modl:p:panel:Scroll/1/0/0/t//u"; do
  "$level" bad.lvl "$bad" 2>err && { echo "\"$bad\" was taken"; exit 1; }
  grep -q "expected" err || { echo "\"$bad\" said nothing"; cat err; exit 1; }
done
# A sky of the sun's angles: one or two numbers.
"$level" sky.lvl "sky:sun:215" "sky:sun:215/25" || { echo "a sky was refused"; exit 1; }
for bad in "sky:sun:" "sky:sun:215/" "sky:sun:215x" "sky:sun:1/2/3"; do
  "$level" bad.lvl "$bad" 2>err && { echo "\"$bad\" was taken"; exit 1; }
  grep -q "expected sky" err || { echo "\"$bad\" said nothing"; cat err; exit 1; }
done
# Effect chunks of a ready-made particle definition; other presets and shapes are refused.
"$level" fx.lvl "fx:flash:flash" "fx:boom:blast" || { echo "an effect was refused"; exit 1; }
for bad in "fx:" "fx:a" "fx::flash" "fx:a:spark" "fx:a:flash:x"; do
  "$level" bad.lvl "$bad" 2>err && { echo "\"$bad\" was taken"; exit 1; }
  grep -q "expected fx" err || { echo "\"$bad\" said nothing"; cat err; exit 1; }
done
# A manager's settings: hexadecimal keys with float values; a missing manager or a bad item is refused.
"$level" fx.lvl "fxmanager:Godray:0xaf8bb8ce=1:0x74e6240d=16" || { echo "manager settings were refused"; exit 1; }
for bad in "fxmanager:" "fxmanager:Godray:0xzz=1" "fxmanager:Godray:0x74e6240d=" "fxmanager:Godray:0x74e6240d=a"; do
  "$level" bad.lvl "$bad" 2>err && { echo "\"$bad\" was taken"; exit 1; }
  grep -q "expected fxmanager" err || { echo "\"$bad\" said nothing"; cat err; exit 1; }
done
# A modder's typo gets a message and status 1, never a crash, a wrapped number or a value that
# is not a number in the file: items without their fields, sizes out of range or with a sign or
# a tail, keys that do not fit 32 bits, and coordinates, sizes and angles that are not finite.
for bad in "wrld:" "wrld::" "font:f:-16" "font:f:0" "font:f:129" "font:f:16px" "font::16" "font:f:" \
           "tex:t:4294967312" "tex:t:16x" "tex:t:-16:FF0000" "locl:" "locl::k=v" \
           "prim:m:b/-1/1/1/1/0/0/0" "prim:m:b/nan/1/1/1/0/0/0" "prim:m:b/0/1/1/1/0/inf/0" "prim:m:b/0/x/1/1/0/0/0" \
           "regn:w:n:t:nan/1/1@0/0/0" "regn:w:n:t:1/1/1@0/inf/0" "wrld:w:prop:a@1/2/3/nan" \
           "wrld:w:prop:a@1/2/3+1FFFFFFFF=3" "wrld:w:prop:a@1/2/3+-1=3" "wrld:w:barrier:inf/1@0/0/0" \
           "wrld:w:region:r/1/nan/1@0/0/0" "entc:prop:p:0x1FFFFFFFF=3" "entc:prop:p:-1=3" \
           "sky:sun:nan" "sky:sun:1/inf" "decal:d:t:inf" "path:p:nan/0/0" "plan:0/0/0/nan:0/0/5/1:0-1" \
           "coll:c:pad:inf" "modl:m:pad:nan:t" "bonedbox:b:t:1/inf/1" "modl:m:box:0/0/0/inf/1/1:Normal/1/0/0/t" \
           "mappic:t:0/nan/10:5" "mappic:t:0/0/10:inf" "modl:p:panel:Scroll/11/nan/0/t" \
           "fxmanager:Godray:0xaf8bb8ce=inf" "fxmanager:Godray:0x1FFFFFFFF=1"; do
  "$level" bad.lvl "$bad" 2>err
  status=$?
  [ "$status" -eq 1 ] || { echo "\"$bad\" ended with status $status"; cat err; exit 1; }
  grep -q "expected" err || { echo "\"$bad\" said nothing"; cat err; exit 1; }
done
# The same sizes written right are taken.
"$level" good.lvl "font:f:16" "tex:t:16" "locl:english:k=v" "prim:m:b/0/1/1/1/0/0.5/0" ||
  { echo "good sizes were refused"; exit 1; }
echo "ok"
