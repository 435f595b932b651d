#pragma once
// LeafParticleManager: the falling leaves of a game state, a frame task owning a fixed pool of
// 100 leaves. Leaf patches that are drawn keep their falling leaves coming through GetFreeLeaf;
// bullets that hit a leaf patch knock leaves loose; every 30 s each view with a leaf patch
// ahead of it gets a gust of 20 leaves blowing along the ground with the fog cloud's wind.
//
// GetFreeLeaf hands out the leaf under a cursor and moves the cursor to the last other free
// leaf; with none free it hands out a leaf in flight, which the caller restarts (its previous
// spawner is told). The update moves the cursor to the last inactive leaf. One singleton per
// game state (Create at entry, Destroy at exit). Main thread only.

#include <cstdint>

#include "core/Thread.h"
#include "core/VekVector3.h"
#include "sound/GameSound.h"
#include "world/FallingLeafParticle.h"

class LeafParticleManager : public Thread {
 public:
  static constexpr int kPoolSize = 100;
  static constexpr int kGustLeaves = 20;
  static constexpr float kGustInterval = 30.0f;

  // False when the singleton exists.
  static bool Create();
  // False when there is none.
  static bool Destroy();
  // The client world was built: active leaves and the task move into it. True.
  static bool CreateClient();
  // The leaf to restart; null only without a singleton.
  static FallingLeafParticle* GetFreeLeaf();
  // Hover vehicles stir the leaves: accepted, no effect.
  static void AddWind(const VekVector3& position, const VekVector3& velocity, float a, float b);
  static LeafParticleManager* GetInstance() { return sInstance; }

  bool Update(float dt) override;

  FallingLeafParticle& GetLeaf(int i) { return mLeaves[i]; }
  int GetLeafIndex(const FallingLeafParticle* leaf) const { return int(leaf - mLeaves); }
  float GetGustTimer() const { return mGustTimer; }
  // Played where a leaf restarts; empty (silent) until the mission script binds it.
  GameSound& GetSound() { return mSound; }
  void SetGustTimer(float t) { mGustTimer = t; }

 private:
  LeafParticleManager();
  ~LeafParticleManager() override;
  // A gust for one view; true when one was sent.
  bool SendGust(int view);

  float mGustTimer = 0.0f;
  GameSound mSound;
  FallingLeafParticle* mNextFree;
  FallingLeafParticle mLeaves[kPoolSize];

  static LeafParticleManager* sInstance;
};
