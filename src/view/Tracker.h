#pragma once
// Tracker: one record per player slot saying which object the player's camera follows and
// whether the player wants to see it in first person. The host and client worlds of a network
// game keep separate arrays, switched with the world. Changes reach the player's local view
// (its chase or death camera, its first-person view) only in the displaying world; in the host
// world of a network game only the records change.

class Character;
class Trackable;

class Tracker {
 public:
  static constexpr int kMaxPlayers = 50;

  // The record of a player slot in the current world; null outside 0 .. kMaxPlayers - 1.
  static Tracker* GetTracker(int player);
  // The player's camera follows the object (null: nothing, and the wish is forgotten).
  static void SetTrackable(Trackable* object, int player);
  // The player's object dies: the record follows it, the view's death camera shows it.
  static void SetDeathTrackable(Trackable* object, int player, Character* killer);
  // The object goes away: every record of the current world that follows it lets go.
  static void RemoveTrackable(Trackable* object);
  // Stores a player's first-person wish and passes it to the followed object, unless the
  // object's definition forces first or third person.
  static void SetFirstPersonView(int player, bool on);
  static void EnterClient();
  static void LeaveClient();
  static void Init() {}
  static void CreateClient() {}
  // End of a state: every record of both worlds follows nothing and forgets the wish.
  static void Cleanup();

  Trackable* GetFollowed() const { return mFollowed; }
  int GetPlayer() const;  // the player slot this record belongs to
  bool GetFirstPersonWish() const { return mWish; }
  // The followed object's mode decides (2 on, 1 off); otherwise the wish.
  bool IsFirstPerson() const;

 private:
  friend class Trackable;
  Trackable* mFollowed = nullptr;
  bool mWish = false;
};
