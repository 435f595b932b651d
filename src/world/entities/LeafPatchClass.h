#pragma once
// LeafPatchClass: a leaf type ("leafpatch" and the types derived from it): a dome (tree crowns,
// bushes), a box (hedges) or a branching vine of camera-facing leaves. Like a grass type it
// generates one leaf set once, sways it in a frame task and owns the render data that sorts
// and writes it once per pass; every placed LeafPatch draws the set at its own matrix. Unlike
// grass, the set grows from the type's own seeded generator (a seed always gives the same
// leaves) and is shaded by the sun, and patches fade by alpha over the last 40 % of their
// range. Lists and lifetime as for grass (see GrassPatchClass). Main thread only.

#include <cstdint>

#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VekList.h"
#include "core/VekMatrix.h"
#include "core/VekRandom.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "entity/EntityClass.h"
#include "world/PropPatchType.h"

class LeafPatch;
class LeafPatchRenderable;

class LeafPatchClass : public Thread, public EntityClass, public PropPatchType {
 public:
  static constexpr uint32_t rttiHashLeafPatchClass = VekHash("LeafPatchClass").Get();
  static constexpr uint32_t kSeedMask = 0xC71C2830;
  static constexpr uint8_t kMaxFallingLeaves = 50;
  static constexpr uint8_t kMaxScatterBirds = 5;
  enum Shape : int32_t { kDome = 0, kBox = 2, kVine = 3 };

  // Property keys.
  static constexpr uint32_t kRadius = 0x0dba4cb3;
  static constexpr uint32_t kVerticalScale = 0xcaaa3778;
  static constexpr uint32_t kHeight = 0xd5bdbb42;
  static constexpr uint32_t kSeed = 0x5045bcac;
  static constexpr uint32_t kParticleCount = 0xd133f7da;
  static constexpr uint32_t kOffset = 0x14c8d3ca;
  static constexpr uint32_t kMinSize = 0xeaebcf6e;
  static constexpr uint32_t kMaxSize = 0x80ba1308;
  static constexpr uint32_t kAlpha = 0x5d8b6dab;
  static constexpr uint32_t kRenderDistance = 0xe6915cf6;
  static constexpr uint32_t kTaper = 0xeaaaa7a9;
  static constexpr uint32_t kArea = 0x35a4393b;
  static constexpr uint32_t kTexture = 0x3c6468f4;
  static constexpr uint32_t kMinBrightness = 0x13fac25e;
  static constexpr uint32_t kMaxBrightness = 0x25e5c3fc;
  static constexpr uint32_t kPatchType = 0x5ac02207;
  static constexpr uint32_t kVineWobble = 0xcdbc383d;
  static constexpr uint32_t kSegmentLength = 0xa8c0d41d;
  static constexpr uint32_t kLeafSpacing = 0x45328dc6;
  static constexpr uint32_t kSwaySpeed = 0xd4cbd35b;
  static constexpr uint32_t kSwayAmount = 0x7cbb796c;
  static constexpr uint32_t kFallingLeaves = 0xfd7fae90;
  static constexpr uint32_t kScatterBirds = 0x3b1948f3;

  // One leaf, in the type's frame.
  struct LeafParticle {
    VekVector3 mPosition;  // centre; vertical component divided by the vertical scale
    float mSwing;          // shift of the top edge, a fraction of the width
    float mSize;
    float mSwingPhase;     // radians
    uint8_t mVariant;      // texture variant 0..3
    VuvColorValue mColor;  // grey in r, g, b; the type's alpha in a
  };

  explicit LeafPatchClass(uint32_t typeId);
  ~LeafPatchClass() override;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashLeafPatchClass || EntityClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashLeafPatchClass; }
  const char* GetDerivedRttiName() const override { return "LeafPatchClass"; }
  EntityClass* Derive(uint32_t typeId) override;
  Entity* Build(const EntityDesc& desc) override;
  void SetProperty(uint32_t hash, const char* value) override;

  void Init();
  bool Update(float dt) override;
  // Draws the leaf set at a world matrix; true when the patch is within range (even when a
  // pass mismatch kept it from drawing). The float is not used.
  bool RenderMaxDist(const VekMatrix& matrix, float& unused, uint32_t renderFlags,
                     float maxDistance, const VuvColorValue& color) const;
  void CreateRenderData();
  void DestroyRenderData();

  // As a scattered prop's type.
  void PatchInit() override { Init(); }
  void PatchRender(const VekMatrix& matrix, float maxDistance, const VuvColorValue& colour,
                   uint32_t renderFlags) const override {
    float unused = 0.0f;
    RenderMaxDist(matrix, unused, renderFlags, maxDistance, colour);
  }
  VekVector3 PatchCenter() const override { return mCenter; }
  float PatchRadius() const override { return mRadius; }
  int32_t PatchParticleCount() const override { return mParticles != nullptr ? mNumParticles : 0; }
  void PatchParticle(int32_t i, VekVector3& position, float& size) const override {
    position = mParticles[i].mPosition;
    size = mParticles[i].mSize;
  }

  // State exit: every type's render data and leaf set go; both lists are forgotten.
  static void Reset();
  // A state that ended without its clean-up (the program quit from inside it) took its types
  // and patches with its heap: the lists start empty again without touching them.
  static void Forget() {
    sClasses.Forget();
    sObjects.Forget();
  }
  // The network client world was built: patches and frame tasks move into it.
  static void CreateClient();
  static const VekList<LeafPatchClass>& GetClasses() { return sClasses; }
  static VekList<LeafPatch>& GetObjects() { return sObjects; }

  float mRadius = 10.0f;
  VekVector3 mExtents{0.0f, 0.0f, 0.0f};
  VekVector3 mCenter{0.0f, 0.0f, 0.0f};
  uint8_t mFallingLeaves = 0;
  uint8_t mScatterBirds = 0;
  float mDomeRadius = 5.0f;
  float mVerticalScale = 1.0f;
  float mDomeHeight = 5.0f;
  uint32_t mSeed = 0;
  int32_t mShape = kDome;
  LeafParticle* mParticles = nullptr;  // owned; null until Init
  int32_t mNumParticles = 50;
  VekVector3 mOffset{0.0f, 0.0f, 0.0f};
  float mMinSize = 10.0f;
  float mMaxSize = 15.0f;
  float mAlpha = 0.5f;
  float mRenderDistance = 100.0f;  // stored only: patches draw out to the near scene's end
  float mTaper = 0.0f;
  VekVector3 mBoxSize{0.0f, 0.0f, 0.0f};
  uint32_t mTextureHash = VekHash("grass").Get();
  float mMinBrightness = 1.0f;
  float mMaxBrightness = 1.0f;
  float mSortThreshold = 6.0f;
  int32_t mPatchType = 4;
  float mWobbleX = 1.0f;
  float mWobbleZ = 0.0f;
  int32_t mMinSegment = 2;
  int32_t mMaxSegment = 4;
  float mLeafSpacing = 0.6f;
  float mSwaySpeed = 1.2f;
  float mSwayAmount = 0.11f;
  LeafPatchRenderable* mRenderData = nullptr;  // owned

 private:
  void Generate();
  void CreateVineBranch(VekVector3 position, VekVector3 direction, int32_t count,
                        VekRandom& random);
  // One leaf of the vine at the next record.
  void PlaceVineLeaf(const VekVector3& position, int32_t left, VekRandom& random);

  VekList<LeafPatchClass>::Node mClassNode;
  static VekList<LeafPatchClass> sClasses;
  static VekList<LeafPatch> sObjects;
  static int32_t sLeafParticleIndex;
};
