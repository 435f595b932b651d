#pragma once
// The test hook KORVALEN_NET_POSITIONS=path: the program writes every dynamic object record of
// the network game's updates to that file, one line each, as the host writes it and as the
// client has read and applied it:
//   W dest turn slot class x y z    host: the record for destination dest of the update of turn
//   R dest turn slot class x y z    client (dest: its own player slot): the copy after reading
// with the object's position at that moment (class "EntitySoldier:seated" for a soldier in a
// seat), so that a test can compare the two processes' objects at each update's turn. Nothing
// without the variable. Private to the app folder.

namespace app_detail {

// Installs the update's record hook when the variable is set (once, at start-up).
void InstallTestNetRecordHook();

}  // namespace app_detail
