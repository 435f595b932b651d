# Compares the object records of two copies of the program (KORVALEN_NET_POSITIONS): the
# host's file first (W dest turn slot class x y z, as written), then the client's (R dest turn
# slot class x y z, as read and applied). Each client record is matched with the host's record
# of the same destination, turn and net slot: the class must agree and the position must lie
# within one quantisation step of the update's position codec (sxz across, sy up; a network
# that sends raw floats matches exactly). A soldier seated on either side stands where his
# vehicle puts him: counted apart and not held to the step (the client places him from its copy
# of the vehicle, the host from the vehicle as it stood when he was written). Fails when a record
# differs or when nothing was compared.
#   awk -v sxz=STEP -v sy=STEP -f compare_net_positions.awk HOST CLIENT
FNR == NR { if ($1 == "W") written[$2 " " $3 " " $4] = $5 " " $6 " " $7 " " $8; next }
$1 != "R" { next }
{
  key = $2 " " $3 " " $4
  if (!(key in written)) { unmatched++; next }
  split(written[key], host, " ")
  kind = $5; other = host[1]
  seated = sub(/:seated$/, "", kind) + sub(/:seated$/, "", other)
  dx = $6 - host[2]; dy = $7 - host[3]; dz = $8 - host[4]
  if (dx < 0) dx = -dx
  if (dy < 0) dy = -dy
  if (dz < 0) dz = -dz
  far = dx > dz ? dx : dz
  if (seated > 0 && kind == other) {
    ++pilots
    if (far + dy > pilotGap) pilotGap = far + dy
    next
  }
  ++compared; ++count[kind]
  if (far > largest) largest = far
  if (dy > largestUp) largestUp = dy
  if (kind != other || far > sxz || dy > sy) {
    if (++bad <= 5) print "compare_net_positions: differs: " $0 " (host: " written[key] ")"
  }
}
END {
  kinds = ""
  for (k in count) kinds = kinds " " k " " count[k]
  printf "compare_net_positions: %d records compared (%s), %d beyond one step (largest %g across, %g up); %d of seated soldiers apart (largest %g); %d without a host record\n",
         compared, kinds, bad, largest, largestUp, pilots, pilotGap, unmatched
  exit (bad > 0 || compared == 0) ? 1 : 0
}
