#pragma once
// Tracker: the camera that follows each player's object: the followed camera target, the
// player's first-person wish and the first-person flag in force. The followed object may force
// first person (mode 2) or third person (mode 1); otherwise the wish decides. Placeholder until
// the cameras are built: it keeps only that bookkeeping, one tracker per player slot.

class Trackable;

class Tracker {
 public:
  static constexpr int kMaxPlayers = 64;

  // The tracker of a player slot; null outside 0..kMaxPlayers - 1.
  static Tracker* GetTracker(int player);
  // Stores a player's wish for a first-person view and passes it on unless the followed object
  // forces first or third person.
  static void SetFirstPersonView(int player, bool on);
  // End of a state: every tracker lets go of its object and forgets the wish.
  static void Cleanup();

  Trackable* GetFollowed() const { return mFollowed; }
  int GetPlayer() const;  // the player slot this tracker belongs to
  bool GetFirstPersonWish() const { return mWish; }
  bool IsFirstPerson() const { return mFirstPerson; }

 private:
  friend class Trackable;
  Trackable* mFollowed = nullptr;
  bool mWish = false;
  bool mFirstPerson = false;
};
