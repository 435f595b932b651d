#pragma once
// BirdParticleManager: the ambient birds of a game state, a frame task owning a fixed pool of
// 15 birds. Up to three birds walk small circles 60 m ahead of a camera and run off, then fly
// away, when a soldier or vehicle comes within 20 m (every 35 s); every 25 s a V of five birds
// crosses 30 m to 50 m ahead of a camera; every 30 s a few birds burst from one of five foliage
// points that drawn leaf patches offer. The mission script chooses up to three types (a
// texture and a size) during its start-up, before PlatformInit makes their shaders.
//
// Decoration only: draws on the global generator, no collision of their own, not replicated.
// A launch takes the bird at the cursor even when it is busy (a full pool recycles it). One
// singleton per game state (Create at entry, Destroy at exit). Main thread only.

#include <cstdint>

#include "core/Thread.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "render/VuvSceneObject.h"
#include "sound/GameSound.h"
#include "sound/GameSoundControllable.h"
#include "world/AmbientLife.h"

class pcVuvPrimitive;
class pcVuvShader;

struct BirdParticleType {
  uint32_t mTextureHash = 0;
  float mSize = 0.0f;
  pcVuvShader* mShader = nullptr;  // one reference held by the type table
};

class BirdParticle : public VuvSceneObject {
 public:
  enum BirdState : int32_t { kScatter = 0, kFlock = 1, kWalking = 2, kStartled = 3 };

  BirdParticle();
  ~BirdParticle() override;

  // (Re)start the bird, whatever it was doing.
  void RespawnScatterBird(const VekVector3& point, const BirdParticleType& type,
                          const VekVector3& direction);
  void RespawnFlockBird(const VekVector3& point, const VekVector3& velocity,
                        const BirdParticleType& type);
  void RespawnGroundBird(const VekVector3& centre, const BirdParticleType& type);
  // Walking and startled birds; frees the bird itself.
  void UpdateStandingBird(float dt);
  void UpdateWalkingCircleBird(float dt);
  // Scatter and flock flight.
  void UpdateFlying(float dt);
  // Inactive, silent and out of the scene.
  void Free();

  // Marks the bird drawn and draws it with its type's shader (none: nothing drawn).
  void Render(uint8_t level, float fade, uint32_t flags) override;

  // The mesh in the bird's frame: a side-on body and two wings of an inner and an outer
  // segment following the wing matrices; ten triangles, size from the type.
  static constexpr int kMeshVertices = 30;
  // In the compressed order vertices 18 and 19 trade places.
  void BuildMesh(AmbientLife::MeshVertex (&out)[kMeshVertices], bool compressed = false) const;
  // The mesh in the renderer's vertex form; the caller receives the one reference.
  pcVuvPrimitive* CreateGeometry() const;

  bool IsActive() const { return mActive; }
  BirdState GetState() const { return mState; }
  const VekMatrix& GetMatrix() const { return mMatrix; }
  const VekVector3& GetVelocity() const { return mVelocity; }
  const BirdParticleType& GetType() const { return mType; }
  float GetStateTimer() const { return mStateTimer; }
  float GetTimeSinceDrawn() const { return mTimeSinceDrawn; }
  float GetPhase() const { return mPhase; }
  const VekMatrix& GetInnerWingMatrix() const { return mInnerWingMatrix; }
  const VekMatrix& GetOuterWingMatrix() const { return mOuterWingMatrix; }
  const GameSoundControllable& GetSound() const { return mSound; }
  void AddTimeSinceDrawn(float dt) { mTimeSinceDrawn += dt; }
  // The flight phase (radians); a launch draws it at random.
  void SetPhase(float phase) { mPhase = phase; }

 private:
  friend class BirdParticleManager;
  // The common start and end of every launch.
  void BeginLaunch();
  void EndLaunch(const VekVector3& position, const BirdParticleType& type);
  // Timer, phase, sound and the 10 s unseen rule of walking and startled birds.
  void StandingTail(float dt);
  void AdvancePhase(float dt);

  BirdState mState = kScatter;
  float mFlapRate = 0.0f;
  float mStateTimer = 0.0f;
  float mPhase = 0.0f;
  float mTimeSinceDrawn = 0.0f;
  float mCircleRadius = 0.0f;
  float mCircleTime = 0.0f;
  float mCirclePeriod = 0.0f;
  VekVector3 mCircleCentre{0.0f, 0.0f, 0.0f};
  VekMatrix mLaunchMatrix;
  VekMatrix mMatrix;
  VekVector3 mVelocity{0.0f, 0.0f, 0.0f};
  VekMatrix mInnerWingMatrix;
  VekMatrix mOuterWingMatrix;
  bool mActive = false;
  GameSoundControllable mSound;
  BirdParticleType mType;
};

class BirdParticleManager : public Thread {
 public:
  static constexpr int kPoolSize = 15;
  static constexpr int kMaxTypes = 3;
  static constexpr int kScatterSlots = 5;
  static constexpr float kFlockMinHeightUnset = -1025.0f;
  static constexpr float kScatterInterval = 30.0f;
  static constexpr float kFlockInterval = 25.0f;
  static constexpr float kGroundInterval = 35.0f;

  // False when the singleton exists; clears the type table.
  static bool Create();
  // False when there is none; releases the type shaders.
  static bool Destroy();
  // Nothing to do for the client world; true.
  static bool CreateClient();
  static BirdParticleManager* GetInstance() { return sInstance; }

  // Script settings; none needs a singleton.
  static void SetNumBirdTypes(int n);
  // Ignored outside 0 .. count - 1.
  static void SetBirdType(int index, float size, const char* texture);
  static void SetFlockMinHeight(float height) { sFlockMinHeight = height; }
  static int GetNumBirdTypes() { return sNumBirdTypes; }
  static const BirdParticleType& GetBirdType(int i) { return sBirdTypes[i]; }
  static float GetFlockMinHeight() { return sFlockMinHeight; }

  // A drawn foliage patch with birds offers its place; nothing without a singleton.
  static void SetPotentialScatterPoint(const VekVector3& point, int count);

  // The type shaders ("Particle" kind, the type's texture); a type set later has none.
  static void PlatformInit();
  static void PlatformCleanup();

  bool Update(float dt) override;
  void SpawnGroundBirds();
  void FlockRandomBirds(const VekVector3& point, const VekVector3& velocity);
  void ScatterRandomBirds(int count, const VekVector3& point);
  // A launch: the bird at the cursor (busy or not); the cursor moves to the last other free
  // bird.
  BirdParticle& TakeBird();

  BirdParticle& GetBird(int i) { return mBirds[i]; }
  int GetBirdIndex(const BirdParticle* bird) const { return int(bird - mBirds); }
  int GetActiveCount() const;
  const VekVector3& GetScatterPoint(int k) const { return mScatterPoints[k]; }
  int GetScatterCount(int k) const { return mScatterCounts[k]; }
  float GetScatterTimer() const { return mScatterTimer; }
  float GetFlockTimer() const { return mFlockTimer; }
  float GetGroundTimer() const { return mGroundTimer; }
  void SetTimers(float scatter, float flock, float ground) {
    mScatterTimer = scatter;
    mFlockTimer = flock;
    mGroundTimer = ground;
  }
  // Empty (silent) until the mission script binds them.
  GameSound& GetScatterSound() { return mScatterSound; }
  GameSound& GetBirdSound() { return mBirdSound; }

 private:
  BirdParticleManager();
  ~BirdParticleManager() override;
  void LaunchFlock();

  GameSound mScatterSound;
  GameSound mBirdSound;
  VekVector3 mScatterPoints[kScatterSlots] = {};
  uint8_t mScatterCounts[kScatterSlots] = {};
  BirdParticle* mNextFree;
  BirdParticle mBirds[kPoolSize];
  float mScatterTimer = 0.0f;
  float mFlockTimer = 0.0f;
  float mGroundTimer = 0.0f;

  static BirdParticleManager* sInstance;
  static BirdParticleType sBirdTypes[kMaxTypes];
  static int sNumBirdTypes;
  static float sFlockMinHeight;
};
