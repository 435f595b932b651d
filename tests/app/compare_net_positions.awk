# Compares the object records of two copies of the program (KORVALEN_NET_POSITIONS): the
# host's file first (W dest turn slot class x y z, as written), then the client's (R dest turn
# slot class x y z, as read and applied). Each client record is matched with the host's record
# of the same destination, turn and net slot: the class must agree and the position must lie
# within one quantisation step of the update's position codec (sxz across, sy up; a network
# that sends raw floats matches exactly). A seated soldier's record carries no matrix: the client
# writes him where his seat puts him on its copy of the vehicle as read in that update, the host
# where the vehicle's turn seated him; he is held to the same step and counted in the summary
# under his class with ":seated". Apart, not held to the step: a soldier whose vehicle's record
# the update left out (":seated-unread", the vehicle stands where the client predicted it) and
# one seated on one side only (the client has not yet read his boarding or leaving). Fails when a record differs or when nothing was compared.
#   awk -v sxz=STEP -v sy=STEP -f compare_net_positions.awk HOST CLIENT
FNR == NR { if ($1 == "W") written[$2 " " $3 " " $4] = $5 " " $6 " " $7 " " $8; next }
$1 != "R" { next }
{
  key = $2 " " $3 " " $4
  if (!(key in written)) { unmatched++; next }
  split(written[key], host, " ")
  kind = $5; other = host[1]
  unread = sub(/:seated-unread$/, "", kind)
  seated = sub(/:seated$/, "", kind) + sub(/:seated$/, "", other)
  dx = $6 - host[2]; dy = $7 - host[3]; dz = $8 - host[4]
  if (dx < 0) dx = -dx
  if (dy < 0) dy = -dy
  if (dz < 0) dz = -dz
  far = dx > dz ? dx : dz
  if (unread || seated == 1) {
    ++apart
    if (far + dy > apartGap) apartGap = far + dy
    next
  }
  if (seated > 0) {
    ++pilots
    if (far + dy > pilotGap) pilotGap = far + dy
  }
  ++compared; ++count[kind (seated > 0 ? ":seated" : "")]
  if (far > largest) largest = far
  if (dy > largestUp) largestUp = dy
  if (kind != other || far > sxz || dy > sy) {
    if (++bad <= 5) print "compare_net_positions: differs: " $0 " (host: " written[key] ")"
  }
}
END {
  kinds = ""
  for (k in count) kinds = kinds " " k " " count[k]
  printf "compare_net_positions: %d records compared (%s), %d beyond one step (largest %g across, %g up); %d of them seated soldiers (largest %g); %d seated on one side only or in a vehicle the update left out apart (largest %g); %d without a host record\n",
         compared, kinds, bad, largest, largestUp, pilots, pilotGap, apart, apartGap, unmatched
  exit (bad > 0 || compared == 0) ? 1 : 0
}
