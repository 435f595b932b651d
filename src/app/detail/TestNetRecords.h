#pragma once
// The test hook KORVALEN_NET_POSITIONS=path: the program writes every object record of the
// network game's updates to that file, one line each, as the host writes it and as the client
// has read and applied it:
//   W dest turn slot class x y z handle  host: the record for destination dest of the update of
//                                        turn, ending with the object's handle id
//   R dest turn slot class x y z         client (dest: its own player slot): the copy after reading
// with the object's position at that moment (a static object's slot is 64 + its static index),
// so that a test can compare the two processes' objects at each update's turn. A seated
// soldier's class carries his vehicle: "EntitySoldier:seated@H" from the host (H: the vehicle's
// handle id); from the client "EntitySoldier:seated@S" (S: the slot of the vehicle's record in
// that update; he stands where his seat puts him on it as read) or
// "EntitySoldier:seated-unread@S" (the update left the vehicle's record out). Nothing without
// the variable. Private to the app folder.

namespace app_detail {

// Installs the update's record hook when the variable is set (once, at start-up).
void InstallTestNetRecordHook();

}  // namespace app_detail
