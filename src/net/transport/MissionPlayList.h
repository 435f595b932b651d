#pragma once
// MissionPlayList: the rotation of missions a session plays. Placeholder until the session
// layer is built: the list is empty, so a finished mission has no next entry.

class MissionPlayList {
 public:
  // Moves to the next entry and names it the next mission; false when there is none.
  static bool SelectNextEntry();
};
