#pragma once
// GrassPatchClass: a grass type ("grasspatch" and the types derived from it). A type generates
// one blade set in its own frame, once (Init, on its first Build), from the global generator;
// sways it in a frame task; and owns the render data that sorts and writes the set once per
// pass. Every placed GrassPatch of the type draws the very same set at its own matrix
// (RenderMaxDist), fading by growing in near the end of its range.
//
// A derived type starts from the defaults, not from the type it derives from. Types, blades
// and patches live in the state's heap; Reset (state exit) drops every type's render data and
// forgets the lists. Main thread only.

#include <cstdint>

#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VekList.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "entity/EntityClass.h"
#include "world/PropPatchType.h"

class GrassPatch;
class GrassPatchRenderable;

class GrassPatchClass : public Thread, public EntityClass, public PropPatchType {
 public:
  static constexpr uint32_t rttiHashGrassPatchClass = VekHash("GrassPatchClass").Get();
  // Quads are drawn from 16-bit indices: 4 vertices per blade.
  static constexpr int32_t kMaxParticles = 16383;
  static constexpr float kSwingSpeed = 0.8f;

  // Property keys.
  static constexpr uint32_t kParticleCount = 0xd133f7da;
  static constexpr uint32_t kMinSize = 0xeaebcf6e;
  static constexpr uint32_t kMaxSize = 0x80ba1308;
  static constexpr uint32_t kGroundOffset = 0x3d5d0aef;
  static constexpr uint32_t kAlpha = 0x5d8b6dab;
  static constexpr uint32_t kRenderDistance = 0xe6915cf6;
  static constexpr uint32_t kTexture = 0x3c6468f4;
  static constexpr uint32_t kInnerRadius = 0x80887a6f;
  static constexpr uint32_t kOuterRadius = 0x6e74d661;
  static constexpr uint32_t kMinBrightness = 0x13fac25e;
  static constexpr uint32_t kMaxBrightness = 0x25e5c3fc;
  static constexpr uint32_t kPatchType = 0x5ac02207;
  static constexpr uint32_t kArea = 0x35a4393b;
  static constexpr uint32_t kRaiseRange = 0x231fcc79;
  static constexpr uint32_t kBentScale = 0xa9b14958;
  static constexpr uint32_t kBentLean = 0xf6582b9c;
  static constexpr uint32_t kBentCount = 0x4b6d5171;
  static constexpr uint32_t kUprightScale = 0xff7bb39a;
  static constexpr uint32_t kWindBend = 0x604db82e;
  static constexpr uint32_t kTransparent = 0x9c3f7a19;

  // One blade, in the type's frame.
  struct GrassParticle {
    VekVector3 mPosition;  // base of the blade
    VekVector3 mBendDir;   // unit direction a bent blade lies in
    float mSize;           // width scale
    float mSwingPhase;     // radians
    float mSwing;          // sine of the phase
    uint8_t mVariant;      // texture variant 0..5
    VuvColorValue mColor;  // grey in r, g, b; the type's alpha in a
    float mHeight;         // height of a standing blade
    float mUprightness;    // 0..1: 1 faces the view-tilted up vector
    bool mBent;
  };

  explicit GrassPatchClass(uint32_t typeId);
  ~GrassPatchClass() override;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashGrassPatchClass || EntityClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashGrassPatchClass; }
  const char* GetDerivedRttiName() const override { return "GrassPatchClass"; }
  EntityClass* Derive(uint32_t typeId) override;
  Entity* Build(const EntityDesc& desc) override;
  void SetProperty(uint32_t hash, const char* value) override;

  // Generates the blades, starts the sway and makes the render data, once.
  void Init();
  // The sway; always true.
  bool Update(float dt) override;
  // Draws the blade set at a world matrix, fading toward maxDistance (Parts of the scene
  // manager's transparent pass and prop models call it).
  void RenderMaxDist(const VekMatrix& matrix, float maxDistance, const VuvColorValue& color,
                     uint32_t renderFlags) const;
  void CreateRenderData();
  void DestroyRenderData();

  // As a scattered prop's type.
  void PatchInit() override { Init(); }
  void PatchRender(const VekMatrix& matrix, float maxDistance, const VuvColorValue& colour,
                   uint32_t renderFlags) const override {
    RenderMaxDist(matrix, maxDistance, colour, renderFlags);
  }
  VekVector3 PatchCenter() const override { return mCenter; }
  float PatchRadius() const override { return mRadius; }
  int32_t PatchParticleCount() const override { return mParticles != nullptr ? mNumParticles : 0; }
  void PatchParticle(int32_t i, VekVector3& position, float& size) const override {
    position = mParticles[i].mPosition;
    size = mParticles[i].mSize;
  }

  // State exit: every type's render data and blade set go; both lists are forgotten.
  static void Reset();
  // A state that ended without its clean-up (the program quit from inside it) took its types
  // and patches with its heap: the lists start empty again without touching them.
  static void Forget() {
    sClasses.Forget();
    sObjects.Forget();
  }
  // The network client world was built: patches and frame tasks move into it.
  static void CreateClient();
  // A count read from data for every view (split screen halves it; 0 views count as one),
  // and a count cut to what 16-bit indices hold (negative: 0; above the limit: a warning).
  static int32_t PerView(int32_t count);
  static int32_t ClampParticleCount(int32_t count, const char* what);

  static const VekList<GrassPatchClass>& GetClasses() { return sClasses; }
  static VekList<GrassPatch>& GetObjects() { return sObjects; }

  float mRadius = 64.0f;
  VekVector3 mCenter{0.0f, 0.0f, 0.0f};
  VekVector3 mExtents{0.0f, 0.0f, 0.0f};
  GrassParticle* mParticles = nullptr;  // owned; null until Init
  int32_t mNumParticles = 50;
  float mMinSize = 10.0f;
  float mMaxSize = 15.0f;
  float mGroundOffset = 0.0f;
  float mAlpha = 0.5f;
  float mRenderDistance = 100.0f;
  uint32_t mTextureHash = VekHash("grass").Get();
  float mInnerRadius = -1.0f;
  float mOuterRadius = -1.0f;
  float mMinBrightness = 1.0f;
  float mMaxBrightness = 1.0f;
  int32_t mPatchType = 4;
  float mAreaX = -1.0f;
  float mAreaZ = -1.0f;
  float mMinRaise = 0.2f;
  float mMaxRaise = 0.2f;
  float mBentScale = 2.0f;
  float mBentLean = 0.5f;
  int32_t mBentCount = 6;
  float mUprightScale = 0.3f;
  bool mWindBend = false;
  GrassPatchRenderable* mRenderData = nullptr;  // owned
  bool mTransparent = false;

 private:
  void Generate();

  VekList<GrassPatchClass>::Node mClassNode;
  static VekList<GrassPatchClass> sClasses;
  static VekList<GrassPatch> sObjects;
};
