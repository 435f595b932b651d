#pragma once
// FishParticleManager: the ambient fish of a game state, a frame task owning a fixed pool of 20
// fish. While more than half the pool is free it places one swimming fish per frame over deep
// enough water in a disc 35 m ahead of a random view's camera; explosions in water bring up
// floating dead fish that rise, bob, drift with the flow and vanish on reaching the shore. A
// fish undrawn for more than 5 s returns to the pool. The mission script chooses up to three
// types (a texture and a size) during its start-up, before PlatformInit makes their shaders.
//
// Decoration only: draws on the global generator, no collision, no sound, not replicated.
// Handing out takes the fish at the cursor, busy or not (a full pool restarts the one handed
// out last). One singleton per game state (Create at entry, Destroy at exit). Main thread only.

#include <cstdint>

#include "core/Thread.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "render/VuvSceneObject.h"
#include "world/AmbientLife.h"

class pcVuvShader;

struct FishParticleType {
  uint32_t mTextureHash = 0;
  float mSize = 0.0f;
  pcVuvShader* mShader = nullptr;  // one reference held by the type table
};

class FishParticle : public VuvSceneObject {
 public:
  enum FishState : int32_t { kSwimming = 0, kFloating = 1 };

  FishParticle();

  // (Re)starts the fish at the position.
  void RespawnFish(const VekVector3& position, const FishParticleType& type, FishState state);
  bool UpdateSwimmingFish(float dt);
  bool UpdateFloatingFish(float dt);
  void Free();

  // Marks the fish drawn; a type without shader draws nothing.
  void Render(uint8_t level, float fade, uint32_t flags) override;
  // The thin two-sided body in the drawn frame: a strip of 40 vertices over a grid of four
  // columns (head to tail, the tail bent by the wiggle) and three rows, bulging 0.1 h sideways.
  static constexpr int kStripVertices = 40;
  void BuildStrip(AmbientLife::MeshVertex (&out)[kStripVertices]) const;

  bool IsActive() const { return mActive; }
  bool IsRising() const { return mRising; }
  FishState GetState() const { return mState; }
  const VekMatrix& GetMatrix() const { return mMatrix; }
  const VekMatrix& GetSwimMatrix() const { return mSwimMatrix; }
  const VekVector3& GetVelocity() const { return mVelocity; }
  const FishParticleType& GetType() const { return mType; }
  float GetTurnAngle() const { return mTurnAngle; }
  float GetTimeSinceDrawn() const { return mTimeSinceDrawn; }

 private:
  friend class FishParticleManager;
  FishState mState = kSwimming;
  float mTimeSinceDrawn = 0.0f;
  VekMatrix mMatrix;
  VekMatrix mSwimMatrix;
  VekVector3 mVelocity{0.0f, 0.0f, 0.0f};
  VekVector3 mSpin{0.0f, 0.0f, 0.0f};
  float mPhase = 0.0f;
  float mTurnAngle = 0.0f;
  float mTurnTimer = 0.0f;
  bool mActive = false;
  bool mRising = false;
  FishParticleType mType;
};

class FishParticleManager : public Thread {
 public:
  static constexpr int kPoolSize = 20;
  static constexpr int kMaxTypes = 3;
  static constexpr float kMaxUnseenTime = 5.0f;

  // False when the singleton exists; clears the type table.
  static bool Create();
  // False when there is none; releases the type shaders.
  static bool Destroy();
  // Fish live once per process, not per world: true.
  static bool CreateClient();
  static FishParticleManager* GetInstance() { return sInstance; }

  // Script settings; none needs a singleton.
  static void SetNumFishTypes(int n);
  // Ignored outside 0 .. count - 1.
  static void SetFishType(int index, float size, const char* texture);
  static int GetNumFishTypes() { return sNumFishTypes; }
  static const FishParticleType& GetFishType(int i) { return sFishTypes[i]; }

  // Up to count fish around the centre: swimming ones only over water deeper than the ground,
  // floating ones anywhere. Nothing without a singleton or without types.
  static void SpawnSwimmingFish(const VekVector3& centre, float radius, int count);
  static void SpawnFloatingFish(const VekVector3& centre, float radius, int count);

  // The type shaders ("Particle" kind, the type's texture); a type set later has none.
  static void PlatformInit();
  static void PlatformCleanup();

  bool Update(float dt) override;

  FishParticle& GetFish(int i) { return mFish[i]; }
  int GetFishIndex(const FishParticle* fish) const { return int(fish - mFish); }
  int GetActiveCount() const;

 private:
  FishParticleManager();
  ~FishParticleManager() override;
  FishParticle* TakeFish();
  void Spawn(const VekVector3& centre, float radius, int count, FishParticle::FishState state);

  FishParticle* mNextFree;
  FishParticle mFish[kPoolSize];

  static FishParticleManager* sInstance;
  static FishParticleType sFishTypes[kMaxTypes];
  static int sNumFishTypes;
};
