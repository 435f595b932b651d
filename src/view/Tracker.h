#pragma once
// Tracker: the camera that follows each player's object. Placeholder until cameras are built.

class Tracker {
 public:
  // Stores a player's wish for a first-person view of the followed object.
  static void SetFirstPersonView(int player, bool on);
};
