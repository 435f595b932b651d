#pragma once
// Character: the participant slot of a player or bot (who occupies a controllable, scores and
// respawns). Placeholder until the match rules are built: the fields the game objects read,
// set by the spawning code (and by tests); the operations do the least.

#include <cstdint>

class Controllable;
class GameObject;

class Character {
 public:
  // The player slot: 0 or more for a human player, below 0 for a bot.
  int GetPlayerIndex() const { return mPlayerIndex; }
  void SetPlayerIndex(int index) { mPlayerIndex = index; }
  bool IsBot() const { return mPlayerIndex < 0; }
  // Network time (whole seconds) of the last spawn.
  int GetSpawnTime() const { return mSpawnTime; }
  void SetSpawnTime(int seconds) { mSpawnTime = seconds; }
  // The vehicle position the character sits in, and the remote unit it drives; null for none.
  Controllable* GetVehicle() const { return mVehicle; }
  void SetVehicle(Controllable* vehicle) { mVehicle = vehicle; }
  GameObject* GetRemote() const { return mRemote; }
  void SetRemote(GameObject* remote) { mRemote = remote; }
  // Whether this character has seen through the other character's disguise.
  bool HasSeenThroughDisguise(const Character* other) const { return mSeenThrough == other; }
  void SetSeenThroughDisguise(const Character* other) { mSeenThrough = other; }

  // The character's death; the rules credit the last damage owner once built.
  void Died();
  // The hit marker of a hit on an object of that team.
  void RegisterHit(int team);

  // Hits counted by the statistics (PlayerStats::AddHit).
  int GetHitCount() const { return mHits; }
  void AddHit() { ++mHits; }
  // Head shots counted by the statistics (PlayerStats::AddHeadShot).
  int GetHeadShotCount() const { return mHeadShots; }
  void AddHeadShot() { ++mHeadShots; }

 private:
  int mPlayerIndex = -1;
  int mSpawnTime = 0;
  Controllable* mVehicle = nullptr;
  GameObject* mRemote = nullptr;
  const Character* mSeenThrough = nullptr;
  int mHits = 0;
  int mHeadShots = 0;
};
