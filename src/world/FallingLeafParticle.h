#pragma once
// FallingLeafParticle: one falling leaf of the LeafParticleManager's pool, drawn as a small
// textured square (0.34 m) in its own XZ plane. A restart (RespawnLeaf) puts it in the scene
// at a point with a random heading and a state: it flutters (rocks and sways while it sinks at
// 0.5 m/s), spins (turns about its own X axis, sinks and drifts) or moves along the ground
// with a gust's wind. A push (AddWindVelocity) decays; push and wind turn and carry it. It
// ends 0.5 m below the ground height it knows, or after 3 s without being drawn; then it
// leaves the scene and tells its spawner once.
//
// Decoration only: global random draws, no collision, not replicated. Main thread only.

#include <cstdint>

#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "render/VuvSceneObject.h"

class LeafSpawner;
class pcVuvPrimitive;
class pcVuvShader;

class FallingLeafParticle : public VuvSceneObject {
 public:
  enum LeafState : int32_t { kFlutter = 0, kSpin = 1, kGround = 3, kRandom = 4 };
  static constexpr float kMaxOffscreenTime = 3.0f;
  static constexpr float kAngleMultiplier = 0.7853982f;  // largest rocking angle, radians
  static constexpr float kHalfSize = 0.17f;
  static constexpr uint32_t kFloatFormat = 0x282;
  static constexpr uint32_t kCompressedFormat = 0x9282;
  static constexpr uint32_t kParticleShader = VekHash("Particle").Get();

  FallingLeafParticle();
  ~FallingLeafParticle() override;

  // (Re)starts the leaf at a point, active or not. A leaf still in flight for another spawner
  // tells that spawner first, so no spawner counts a leaf it lost.
  void RespawnLeaf(const VekVector3& position, LeafSpawner* spawner, LeafState state);
  // A push: velocity += 0.9 w, then up by 0.4 |w|.
  void AddWindVelocity(const VekVector3& w);
  void SetWind(const VekVector3& wind) { mWind = wind; }
  // One frame; always true.
  bool Update(float dt);
  void DoFlutterUpdate(float dt);

  // Draws the square at once with the leaf's matrix and marks the leaf seen.
  void Render(uint8_t level, float fade, uint32_t flags) override;
  // The square of half-size s in float (0x282) or compressed (0x9282) vertices.
  static pcVuvPrimitive* CreateGeometry(float s, VuvColor color);
  static pcVuvPrimitive* CreateCompressedGeometry(float s, VuvColor color);
  // Grey of a leaf's variation: 255 x (0.4 + 0.6 v), truncated.
  static uint8_t GreyOf(float variation);

  bool IsActive() const { return mActive; }
  // Leaves in flight now, over every leaf there is.
  static int InFlight() { return sInFlight; }
  LeafState GetState() const { return mState; }
  const VekMatrix& GetMatrix() const { return mMatrix; }
  const VekMatrix& GetBaseMatrix() const { return mBaseMatrix; }
  const VekVector3& GetVelocity() const { return mVelocity; }
  const VekVector3& GetWind() const { return mWind; }
  float GetPhase() const { return mPhase; }
  float GetVariation() const { return mVariation; }
  float GetGroundHeight() const { return mGroundHeight; }
  float GetTimeSinceDrawn() const { return mTimeSinceDrawn; }
  LeafSpawner* GetSpawner() const { return mSpawner; }
  pcVuvShader* GetShader() const { return mShader; }
  // For tests of the motion rules.
  void SetMotion(float phase, float variation) {
    mPhase = phase;
    mVariation = variation;
  }
  void SetVelocity(const VekVector3& v) { mVelocity = v; }

 private:
  void PlatformInit();
  void PlatformCleanup();
  void End();

  static int sInFlight;

  LeafState mState = kFlutter;
  VekMatrix mMatrix;
  VekVector3 mFlutterVelocity{0.0f, 0.0f, 0.0f};
  VekMatrix mBaseMatrix;
  float mPhase = 0.0f;
  bool mActive = false;
  float mGroundHeight = 0.0f;
  uint32_t mTextureHash = VekHash("leaf").Get();
  float mVariation = 0.0f;
  LeafSpawner* mSpawner = nullptr;
  VekVector3 mVelocity{0.0f, 0.0f, 0.0f};
  VekVector3 mWind{0.0f, 0.0f, 0.0f};
  float mTimeSinceDrawn = 0.0f;
  pcVuvShader* mShader = nullptr;
};
