#pragma once
// The test hook KORVALEN_CHAT="n:text": after the n-th frame of each mission, and again 30 and
// 60 frames later, the local player says the text to everyone, as the chat input sends a line
// (the network game's chat queue; a line lost with its packet is not repeated).
// With the variable set, every line any message display of the program shows (chat lines and
// the game's messages alike) is said on the trace channel as "message display T: text" (T the
// display's type), so that a test of two copies can tell what each player was shown. Nothing
// without the variable. Private to the app folder.

namespace app_detail {

// Once per mission frame (counted from 1 in each mission).
void PostTestChat(long missionFrame);

}  // namespace app_detail
