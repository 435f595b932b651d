# Compares the object records of two copies of the program (KORVALEN_NET_POSITIONS): the
# host's file first (W dest turn slot class x y z handle, as written), then the client's (R dest
# turn slot class x y z, as read and applied). Each client record is matched with the host's
# record of the same destination, turn and net slot: the class must agree and the position must
# lie within one quantisation step of the update's position codec (sxz across, sy up; a network
# that sends raw floats matches exactly).
# A seated soldier's class carries his seat: "EntitySoldier:seated@H" from the host (H: the
# vehicle's handle id, which ends the vehicle's own record when the update carries it), and
# from the client "EntitySoldier:seated@S" (S: the vehicle's net slot; its record was read in
# that update) or "EntitySoldier:seated-unread@S" (the update left the vehicle's record out, so
# the client's vehicle stands where the client predicted it). A seated soldier's record carries
# no matrix, and the seat travels only in the vehicle's record: so the client writes him where
# his seat puts him on its copy of the vehicle as read, the host where the vehicle's turn seated
# him. Both seated in the same vehicle as read: held to the same step ("seated" in the summary).
# Apart, not held to the step, only where the update left the vehicle's record out: a soldier
# the host has seated in a vehicle whose record that update did not carry (he boarded and the
# client has not yet read his seat), and a soldier the client has seated in a vehicle it did
# not read in that update (he left, or his vehicle is the client's prediction). A soldier seated
# on one machine only, or in another vehicle, although the update carried the vehicle's record,
# differs. An "S dest turn slot handle" line among the host's (join_relay_positions.awk) says
# only that the update carried the record of that object under that slot, whose position is not
# compared. Fails when a record differs or when nothing was compared.
#   awk -v sxz=STEP -v sy=STEP -f compare_net_positions.awk HOST CLIENT
FNR == NR {
  if ($1 == "S") { slotOf[$2 " " $3 " " $5] = $4; next }
  if ($1 != "W") next
  written[$2 " " $3 " " $4] = $5 " " $6 " " $7 " " $8
  if (NF >= 9) slotOf[$2 " " $3 " " $9] = $4
  next
}
$1 != "R" { next }
{
  key = $2 " " $3 " " $4
  if (!(key in written)) { unmatched++; next }
  split(written[key], host, " ")
  kind = $5; other = host[1]
  # The client's seat: "" on foot, else the vehicle's slot and whether it was read.
  clientSeat = ""; unread = 0
  if (match(kind, /:seated(-unread)?@-?[0-9]+$/)) {
    mark = substr(kind, RSTART); kind = substr(kind, 1, RSTART - 1)
    unread = mark ~ /^:seated-unread/
    clientSeat = substr(mark, index(mark, "@") + 1)
  }
  # The host's seat: "" on foot, else the slot of its vehicle's record in this update ("-" when
  # the update left that record out).
  hostSeated = 0; hostSeat = ""
  if (match(other, /:seated@[0-9]+$/)) {
    handle = substr(other, RSTART + 8); other = substr(other, 1, RSTART - 1)
    hostSeated = 1
    hostSeat = ($2 " " $3 " " handle) in slotOf ? slotOf[$2 " " $3 " " handle] : "-"
  }
  clientSeated = clientSeat != ""
  dx = $6 - host[2]; dy = $7 - host[3]; dz = $8 - host[4]
  if (dx < 0) dx = -dx
  if (dy < 0) dy = -dy
  if (dz < 0) dz = -dz
  far = dx > dz ? dx : dz
  hostRead = hostSeated && hostSeat != "-"
  clientRead = clientSeated && !unread
  if ((hostSeated || clientSeated) && !hostRead && !clientRead) {
    # The update did not carry the vehicle's record that would seat or release him.
    ++apart; ++apartBy[hostSeated ? (clientSeated ? "in a vehicle not read" : "boarding") : "leaving"]
    if (far + dy > apartGap) apartGap = far + dy
    next
  }
  ++compared; ++count[kind (hostSeated ? ":seated" : "")]
  if (hostSeated) {
    ++pilots
    if (far + dy > pilotGap) pilotGap = far + dy
  }
  if (far > largest) largest = far
  if (dy > largestUp) largestUp = dy
  if (kind != other || hostSeated != clientSeated || hostSeat != clientSeat || unread || far > sxz || dy > sy) {
    if (++bad <= 5) print "compare_net_positions: differs: " $0 " (host: " written[key] ")"
  }
}
END {
  kinds = ""
  for (k in count) kinds = kinds " " k " " count[k]
  reasons = ""
  for (k in apartBy) reasons = reasons ", " apartBy[k] " " k
  printf "compare_net_positions: %d records compared (%s), %d beyond one step or in another seat (largest %g across, %g up); %d of them seated soldiers (largest %g); %d seated soldiers apart whose vehicle's record the update left out (largest %g%s); %d without a host record\n",
         compared, kinds, bad, largest, largestUp, pilots, pilotGap, apart, apartGap, reasons, unmatched
  exit (bad > 0 || compared == 0) ? 1 : 0
}
