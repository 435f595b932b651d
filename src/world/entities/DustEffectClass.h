#pragma once
// DustEffectClass: a dust effect type ("dusteffect" and the types derived from it). A type runs
// one small particle simulation of camera-facing sprites drifting in a box (its frame task) and
// owns the render data that writes them as quads once per frame; every placed DustEffect of the
// type and every copy a cloud cluster scatters draws that very set at its own matrix and alpha.
// In follow mode (FollowCameraDistance > 0) the particles live ahead of the first view's camera
// and stay put in the world while it moves, unless it jumps more than 10 m.
//
// A type is inert until its first Build or its first use by a cloud cluster (Init). A derived
// type starts from the defaults, not from the type it derives from. Decoration: every draw is
// on the global generator, never on the simulation's. Types and effects live in the state's
// heap; Reset (state exit) drops every type's particles and render data and forgets the lists.
// Main thread only.

#include <cstdint>

#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VekList.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "entity/EntityClass.h"
#include "render/Renderable.h"
#include "sound/GameSound.h"

class DustEffect;
class DustEffectRenderData;

class DustEffectClass : public Thread, public EntityClass, public Renderable {
 public:
  static constexpr uint32_t rttiHashDustEffectClass = VekHash("DustEffectClass").Get();
  // Quads are drawn from 16-bit indices: 4 vertices per particle.
  static constexpr int32_t kMaxParticles = 16383;
  // A far limit the data never set.
  static constexpr float kDefaultMaxDistance = 1000.0f;

  // Property keys.
  static constexpr uint32_t kParticleCount = 0xd133f7da;
  static constexpr uint32_t kSpawnMin = 0x597c1bb7;
  static constexpr uint32_t kSpawnMax = 0x38b0b50d;
  static constexpr uint32_t kVelocityMin = 0xb10f20ca;
  static constexpr uint32_t kVelocityMax = 0xa7bcb86c;
  static constexpr uint32_t kMinSize = 0xeaebcf6e;
  static constexpr uint32_t kMaxSize = 0x80ba1308;
  static constexpr uint32_t kLifeMin = 0xbd9397ec;
  static constexpr uint32_t kLifeMax = 0x9d399b92;
  static constexpr uint32_t kAlpha = 0x5d8b6dab;
  static constexpr uint32_t kMinDistance = 0xb835cf50;
  static constexpr uint32_t kRenderDistance = 0xe6915cf6;
  static constexpr uint32_t kTexture = 0x3c6468f4;
  static constexpr uint32_t kInnerRadius = 0x80887a6f;
  static constexpr uint32_t kOuterRadius = 0x6e74d661;
  static constexpr uint32_t kVerticalScale = 0xcaaa3778;
  static constexpr uint32_t kFollowCameraDistance = 0x4e2c3b35;
  static constexpr uint32_t kSpawnSound = 0xb4368857;

  // One sprite, relative to the effect (to the camera in follow mode).
  struct DustParticle {
    VekVector3 mPosition;
    VekVector3 mVelocity;  // metres per second
    float mSize;           // metres
    float mRed, mGreen, mBlue;
    float mAlpha;
    float mLife;  // seconds left
    float mAge;   // seconds
  };

  explicit DustEffectClass(uint32_t typeId);
  ~DustEffectClass() override;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashDustEffectClass || EntityClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashDustEffectClass; }
  const char* GetDerivedRttiName() const override { return "DustEffectClass"; }
  EntityClass* Derive(uint32_t typeId) override;
  // Init, then a new effect at the description's matrix; null when Init fails.
  Entity* Build(const EntityDesc& desc) override;
  void SetProperty(uint32_t hash, const char* value) override;

  // Makes the particles (the first generation spread in time), the radius, the render data,
  // the frame task and the hook, once; false without particles.
  bool Init();
  // The frame task: every particle moves, fades, and respawns when it ends; always true.
  bool Update(float dt) override;
  // A fresh particle: place, velocity, size and life from the type's ranges; its spawn sound.
  void SpawnParticle(DustParticle& p) const;
  // One particle's step by dt and the camera's offset; false when it must respawn.
  bool UpdateParticle(DustParticle& p, float dt, const VekVector3& offset) const;
  // Draws the type's particles once at a world matrix with an alpha 0..1.
  void Render(const VekMatrix& matrix, float alpha, uint32_t renderFlags) const;
  // The hook's own draw: nothing (the render data and the instances draw).
  void Render(uint32_t) const override {}
  void CreateRenderData();
  void DestroyRenderData();

  bool IsFollowing() const { return mFollowCameraDistance > 0.0f; }

  // State exit: every type's render data and particles go; both lists are forgotten.
  static void Reset();
  // A state that ended without its clean-up took its types and effects with its heap: the
  // lists start empty again without touching them.
  static void Forget() {
    sDustEffectClasses.Forget();
    sDustEffects.Forget();
  }
  // The network client world was built: effects, hooks and frame tasks move into it.
  static void CreateClient();

  static const VekList<DustEffectClass>& GetClasses() { return sDustEffectClasses; }
  static VekList<DustEffect>& GetEffects() { return sDustEffects; }

  DustParticle* mParticles = nullptr;  // owned; null until Init
  int32_t mNumParticles = 50;
  float mRadius = 64.0f;
  VekVector3 mSpawnMin{-20.0f, -1.0f, -20.0f};
  VekVector3 mSpawnMax{20.0f, 1.0f, 20.0f};
  VekVector3 mVelocityMin{-3.0f, -1.0f, -3.0f};
  VekVector3 mVelocityMax{3.0f, 1.0f, 3.0f};
  float mSizeMin = 10.0f;
  float mSizeMax = 15.0f;
  float mLifeMin = 2.0f;
  float mLifeMax = 3.0f;
  float mMaxAlpha = 0.5f;
  float mMinDistance = 0.0f;
  float mMaxDistance = kDefaultMaxDistance;
  uint32_t mTexture = VekHash("whitesmoke").Get();
  float mFadeStartRadius = -1.0f;
  float mFadeEndRadius = -1.0f;
  float mVerticalScale = 0.2f;
  float mFollowCameraDistance = -1.0f;
  VekVector3 mPrevCameraPos{0.0f, 0.0f, 0.0f};
  GameSound mSpawnSound;
  DustEffectRenderData* mRenderData = nullptr;  // owned

 private:
  // Where a particle's spawn sound plays: through the first placed effect of the type (with
  // the camera's ground position in follow mode); false when nothing of the type is placed.
  bool SoundPosition(const VekVector3& particle, VekVector3& out) const;

  VekList<DustEffectClass>::Node mClassNode;
  static VekList<DustEffectClass> sDustEffectClasses;
  static VekList<DustEffect> sDustEffects;
};
