# The records a relay or replica host wrote for its own client (destination DEST) with the primary
# host's positions, for compare_net_positions.awk: the primary's file first, then the relay's
# (both "W dest turn slot class x y z handle", as written). The relay's objects bear the primary's
# handle ids, so each of its records stands where the primary's object of that id stood at that
# update's turn (in the primary's record of any destination at that turn). A static object's
# record (slot 64 and up) keeps the relay's own position and id: the relay's level object stands
# for the primary's. The primary's updates carry other objects at each turn than the relay's
# (a parked vehicle only now and then): a record of an object the primary wrote nothing of at
# that turn has no position to hold the client to and is left out (its read record counts as
# without a host record), but its slot stays known as an "S dest turn slot handle" line, so that
# a soldier seated in that vehicle is held to the seat the relay's update gave him.
#   awk -v dest=DEST -f join_relay_positions.awk PRIMARY RELAY
FNR == NR {
  if ($1 == "W" && NF >= 9) at[$3 " " $9] = $6 " " $7 " " $8
  next
}
$1 != "W" || $2 != dest || NF < 9 { next }
$4 >= 64 { print; next }
($3 " " $9) in at { print "W", $2, $3, $4, $5, at[$3 " " $9], $9; next }
{ print "S", $2, $3, $4, $9 }
