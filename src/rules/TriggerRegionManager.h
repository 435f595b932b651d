#pragma once
// TriggerRegionManager: the level's death regions. Up to 32 named regions kill every game
// object inside them once per turn; a sink region that names a plane instead sets the sink
// height that the unit updates compare heights with. Regions are only added outside network
// clients, so a client's table stays empty. A command post whose carrier is destroyed applies
// a one-time death region (ApplyTempDeathRegion).
//
// One instance lives between Create and Destroy (a state), its task in the turn list at
// priority -10. Main thread only.

#include "core/Thread.h"

class GameObject;
class VuvRegion;

class TriggerRegionManager : public Thread {
 public:
  static constexpr int kMaxRegions = 32;
  static constexpr int kMaxVictims = 64;  // objects killed per region and turn
  static constexpr int kPriority = -10;
  static constexpr float kPlaneReach = 10000.0f;

  enum TriggerType : int { kDeath = 0, kSink = 1 };

  // Makes the instance and starts its task; false when one exists.
  static bool Create();
  // Deletes the instance; false when there was none.
  static bool Destroy();
  static TriggerRegionManager* Get();  // null when none exists
  // Nothing to look at after loading.
  static void InitialUpdate() {}

  // The script's death regions and the water's sink regions, by name; nothing on a network
  // client, without an instance, for a name that names no region, or with a full table.
  static void AddDeathRegion(const char* name);
  static void AddSinkRegion(const char* name);
  void AddRegion(const char* name, TriggerType type);
  // Kills, once, up to 64 objects inside the region now (nothing on a network client).
  void ApplyTempDeathRegion(const VuvRegion* region);
  // The objects whose position lies inside the region, in the order found; the count written.
  int GetObjectsInRegion(const VuvRegion* region, GameObject** out, int max) const;
  // The height below which units sink; the lowest float until a sink plane sets it.
  float GetSinkHeight() const { return mSinkHeight; }
  int GetRegionCount() const;

  // Every used entry kills what stands inside it, whatever its type; always true.
  bool Update(float dt) override;

 private:
  struct Entry {
    const VuvRegion* region = nullptr;
    TriggerType type = kDeath;
  };
  void KillInside(const VuvRegion* region);

  Entry mRegions[kMaxRegions];
  float mSinkHeight = -3.4028235e38f;
};
