/*
 * Turns a leaf type's properties into one generated set of leaves, keeps that set swaying and
 * draws it for each placed patch. Properties must be in place before the first Build, which runs
 * Init to generate the leaves, start the frame task and make the render data; later Builds reuse
 * them. Generate stores heights divided by the vertical scale, and RenderMaxDist puts the scale
 * back through the matrix, so code that mixes the two spaces must convert. The static lists let
 * Reset and CreateClient reach the types and patches.
 */
#include "world/entities/LeafPatchClass.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/VekError.h"
#include "core/VekMath.h"
#include "entity/PropertyValue.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "world/BirdParticleManager.h"
#include "world/ClientWorld.h"
#include "world/entities/GrassPatchClass.h"
#include "world/entities/LeafPatch.h"
#include "world/entities/LeafPatchRenderable.h"

VekList<LeafPatchClass> LeafPatchClass::sClasses;
VekList<LeafPatch> LeafPatchClass::sObjects;
// Next free record while a vine grows. All types share it, so Generate sets it to 0 before each
// vine.
int32_t LeafPatchClass::sLeafParticleIndex = 0;

namespace {

uint8_t ToByte(float v) { return PatchRenderable::LowByte(v); }

constexpr uint32_t kNearSceneFlag = 0x20000000;
constexpr uint32_t kReflectionFlag = 0x200000;

// "%i", cut to a limit.
void ReadCapped(const char* text, uint8_t& field, int limit) {
  // The clamp comes before the narrowing to a byte: with a limit of 50, 300 is stored as 50 and
  // not as its low byte 44, and -1 becomes 0.
  int n = 0;
  if (entity_detail::ReadInteger(text, n)) field = uint8_t(std::clamp(n, 0, limit));
}

}  // namespace

LeafPatchClass::LeafPatchClass(uint32_t typeId)
    : EntityClass(typeId), mSeed(VekRandom::_Global.GetUInt32()) {
  sClasses.Add(&mClassNode, this);
}

LeafPatchClass::~LeafPatchClass() {
  delete[] mParticles;
  DestroyRenderData();
}

EntityClass* LeafPatchClass::Derive(uint32_t typeId) {
  return new (std::nothrow) LeafPatchClass(typeId);
}

Entity* LeafPatchClass::Build(const EntityDesc& desc) {
  Init();
  return new (std::nothrow) LeafPatch(this, desc.matrix);
}

void LeafPatchClass::SetProperty(uint32_t hash, const char* value) {
  using entity_detail::ReadFloat;
  using entity_detail::ReadInteger;
  // Chained reads below take their numbers from text in turn. A failed read ends the chain, so the
  // components after it keep their former values.
  const char* text = value;
  switch (hash) {
    case kRadius: ReadFloat(text, mDomeRadius); break;
    case kVerticalScale: ReadFloat(text, mVerticalScale); break;
    case kHeight: ReadFloat(text, mDomeHeight); break;
    case kSeed: {
      int n = 0;
      if (ReadInteger(text, n)) mSeed = uint32_t(n);
      break;
    }
    case kParticleCount: {
      int n = 0;
      if (ReadInteger(text, n)) {
        mNumParticles =
            GrassPatchClass::ClampParticleCount(GrassPatchClass::PerView(n), "leaf type");
      }
      break;
    }
    case kOffset:
      if (ReadFloat(text, mOffset.x) && ReadFloat(text, mOffset.y)) ReadFloat(text, mOffset.z);
      break;
    case kMinSize: ReadFloat(text, mMinSize); break;
    case kMaxSize: ReadFloat(text, mMaxSize); break;
    case kAlpha: ReadFloat(text, mAlpha); break;
    case kRenderDistance: ReadFloat(text, mRenderDistance); break;
    case kTaper: ReadFloat(text, mTaper); break;
    case kArea:
      // The area also selects the box shape, as the wobble selects the vine. If a type sets both,
      // the later one wins.
      mShape = kBox;
      if (ReadFloat(text, mBoxSize.x) && ReadFloat(text, mBoxSize.y)) ReadFloat(text, mBoxSize.z);
      break;
    case kTexture: mTextureHash = VekHash(value).Get(); break;
    case kMinBrightness: ReadFloat(text, mMinBrightness); break;
    case kMaxBrightness: ReadFloat(text, mMaxBrightness); break;
    case kPatchType: ReadInteger(text, mPatchType); break;
    case kVineWobble:
      mShape = kVine;
      if (ReadFloat(text, mWobbleX)) ReadFloat(text, mWobbleZ);
      break;
    case kSegmentLength:
      if (ReadInteger(text, mMinSegment)) ReadInteger(text, mMaxSegment);
      break;
    case kLeafSpacing: ReadFloat(text, mLeafSpacing); break;
    case kSwaySpeed: ReadFloat(text, mSwaySpeed); break;
    case kSwayAmount: ReadFloat(text, mSwayAmount); break;
    case kFallingLeaves: ReadCapped(text, mFallingLeaves, kMaxFallingLeaves); break;
    case kScatterBirds: ReadCapped(text, mScatterBirds, kMaxScatterBirds); break;
    default: EntityClass::SetProperty(hash, value); break;
  }
}

// A non-null mParticles marks the type as done, even with 0 leaves, since new[] of length 0 still
// gives a pointer. After a failed allocation nothing is started and the next call tries again. The
// render data comes after Generate because its constructor reads mNumParticles, which Generate can
// lower to 0.
void LeafPatchClass::Init() {
  if (mParticles != nullptr) return;
  Generate();
  if (mParticles == nullptr) return;
  ActivateThread(0, kThreadFrame);
  CreateRenderData();
}

// left is the number of leaves the branch and its forks still have to place after this one. Sizes
// shrink toward a tip: left 3 or more gives full size, 2 gives 3/4, 1 gives 1/2 and 0 gives 1/4.
void LeafPatchClass::PlaceVineLeaf(const VekVector3& position, int32_t left, VekRandom& random) {
  const float size = (mMinSize + (mMaxSize - mMinSize) * random.GetFloat()) *
                     std::min(1.0f, float(left + 1) / 4.0f);
  if (sLeafParticleIndex >= mNumParticles) return;
  LeafParticle& leaf = mParticles[sLeafParticleIndex++];
  leaf.mPosition = position;
  leaf.mSize = size;
}

// Spends exactly count leaves: one at the start, k along the segment and the rest on two forks.
// With count 10 and a segment of 3.2, m is 9, k is 3 and 6 remain; a random value of 0.5 makes a =
// 3, and 1 + 3 + 3 + 3 = 10. Each call places a leaf before it forks, so the recursion ends.
void LeafPatchClass::CreateVineBranch(VekVector3 position, VekVector3 direction, int32_t count,
                                      VekRandom& random) {
  if (count <= 0) return;
  int32_t m = count - 1;
  PlaceVineLeaf(position, m, random);
  float lastSize = mParticles[sLeafParticleIndex - 1].mSize;
  // In floats and held to m before the truncation: segment lengths at the ends of the int
  // range neither overflow their difference nor make a count no int holds.
  const float segment =
      float(mMinSegment) + (float(mMaxSegment) - float(mMinSegment)) * random.GetFloat();
  const int32_t k = segment < float(m) ? int32_t(segment) : m;
  for (int32_t j = 0; j < k; ++j) {
    const float r1 = random.GetFloat();
    const float r2 = random.GetFloat();
    const float r3 = random.GetFloat();
    const float r4 = random.GetFloat();
    // The 0.2 added to y at each step bends the branch upward while the wobble pushes it sideways.
    direction = Normalize(direction + VekVector3(0.5f * mWobbleX * (r4 - r3), 0.2f,
                                                 0.5f * mWobbleZ * (r2 - r1)));
    position = position + direction * (lastSize * mLeafSpacing);
    PlaceVineLeaf(position, m, random);
    lastSize = mParticles[sLeafParticleIndex - 1].mSize;
    --m;
  }
  if (m <= 0) return;
  auto forkDirection = [&] {
    const float r1 = random.GetFloat();
    const float r2 = random.GetFloat();
    const float r3 = random.GetFloat();
    const float r4 = random.GetFloat();
    const VekVector3 side(mWobbleX * (r4 - r3), 0.0f, mWobbleZ * (r2 - r1));
    return Normalize(Interpolate(direction, side, 0.8f));
  };
  const VekVector3 d1 = forkDirection();
  const int32_t a = int32_t(float(m) * (0.25f + 0.5f * random.GetFloat()));
  CreateVineBranch(position + d1 * (lastSize * mLeafSpacing), d1, a, random);
  const VekVector3 d2 = forkDirection();
  CreateVineBranch(position + d2 * (lastSize * mLeafSpacing), d2, m - a, random);
}

void LeafPatchClass::Generate() {
  int32_t count = mNumParticles;
  // Both values are divisors further down. The radius test is a negation so that NaN is caught
  // too; boxes and vines do not use the radius.
  if (count > 0 && (mVerticalScale == 0.0f || (mShape != kBox && mShape != kVine &&
                                               !(mDomeRadius > 0.0f)))) {
    VEK_WARN("leaf type 0x%08x has a zero radius or vertical scale: no leaves", GetTypeId());
    count = 0;
  }
  mParticles = new (std::nothrow) LeafParticle[size_t(count)]();
  if (mParticles == nullptr) return;
  mNumParticles = count;
  VekRandom random(mSeed ^ kSeedMask);
  random.Step();
  random.Step();
  if (mShape == kVine) {
    for (int32_t i = 0; i < count; ++i) mParticles[i] = LeafParticle{};
    sLeafParticleIndex = 0;
    CreateVineBranch(VekVector3(0.0f, 0.0f, 0.0f), VekVector3(0.0f, 1.0f, 0.0f), count, random);
  }
  const VekVector3 sun = VuvRenderer::GetSunlightDirection();
  const float R = mDomeRadius;
  int q = 0;
  VekVector3 boxMin(100.0f, 100.0f, 100.0f);
  VekVector3 boxMax(-100.0f, -100.0f, -100.0f);
  for (int32_t i = 0; i < count; ++i) {
    LeafParticle& leaf = mParticles[i];
    if (mShape == kBox) {
      // Named locals fix the order of the draws. C++ leaves the evaluation order of constructor
      // arguments open, and another order would give other leaves for the same seed.
      const float r1 = random.GetFloat();
      const float r2 = random.GetFloat();
      const float r3 = random.GetFloat();
      leaf.mPosition = VekVector3((r3 - 0.5f) * mBoxSize.x, (r2 - 0.5f) * mBoxSize.y,
                                  (r1 - 0.5f) * mBoxSize.z);
    } else if (mShape != kVine) {
      VekVector3 p;
      // Draws points until one lies within the sphere of radius R. q advances on rejected tries
      // too and picks the quarter: 0 negates x, 1 negates both, 2 negates z, 3 neither.
      do {
        const float r1 = random.GetFloat();
        const float r2 = random.GetFloat();
        const float r3 = random.GetFloat();
        p = VekVector3(1.5f * R * r3, R * r2, 1.5f * R * r1);
        if (q == 0 || q == 1) p.x = -p.x;
        if (q == 1 || q == 2) p.z = -p.z;
        q = (q + 1) % 4;
      } while (SquaredLength(p) > R * R);
      // Maps 0..R to the dome height in stored units. With R 5, height 10 and vertical scale 2, y
      // 4 stays 4 and is drawn at 8, four fifths of the height.
      p.y *= (mDomeHeight / mVerticalScale) / R;
      if (mTaper > 0.0f && p.y > mDomeHeight - mTaper) {
        const float narrow = (mDomeHeight - p.y) / mTaper;
        p.x *= narrow;
        p.z *= narrow;
      }
      leaf.mPosition = p;
    }
    if (mShape != kVine) leaf.mSize = mMinSize + (mMaxSize - mMinSize) * random.GetFloat();
    // A leaf at the origin has no direction: it shades as if facing up.
    const VekVector3 facing = SquaredLength(leaf.mPosition) > 0.0f ? Normalize(leaf.mPosition)
                                                                    : VekVector3(0.0f, 1.0f, 0.0f);
    // The smaller the dot product with the sun direction, the brighter the leaf. With brightness
    // 0.4 to 1.0 and r 0.5, d = -1 gives 0.4 + 0.3 * 1.5 = 0.85 and d = 0 gives 0.55.
    const float r = random.GetFloat();
    const float d = DotProduct(facing, sun);
    const float g = mMinBrightness + 0.5f * (mMaxBrightness - mMinBrightness) * (r - d);
    leaf.mColor = VuvColorValue{g, g, g, mAlpha};
    leaf.mSwingPhase = 100.0f * random.GetFloat();
    leaf.mSwing = 0.0f;
    leaf.mVariant = uint8_t(i % 4);
    // The offset is added after shading, so moving the set does not change its light. Its y is
    // divided because drawing multiplies it again: 3 at scale 2 is stored as 1.5.
    leaf.mPosition = leaf.mPosition +
                     VekVector3(mOffset.x, mOffset.y / mVerticalScale, mOffset.z);
    const float y = leaf.mPosition.y;
    const float half = 0.5f * leaf.mSize;
    boxMin.x = std::min(boxMin.x, leaf.mPosition.x - half);
    boxMin.y = std::min(boxMin.y, mVerticalScale * (y - half));
    boxMin.z = std::min(boxMin.z, leaf.mPosition.z - half);
    boxMax.x = std::max(boxMax.x, leaf.mPosition.x + half);
    boxMax.y = std::max(boxMax.y, mVerticalScale * (y + half));
    boxMax.z = std::max(boxMax.z, leaf.mPosition.z + half);
  }
  mCenter = (boxMin + boxMax) * 0.5f;
  mExtents = boxMax - mCenter;
  mRadius = 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    const LeafParticle& leaf = mParticles[i];
    const VekVector3 v(leaf.mPosition.x - mCenter.x,
                       mVerticalScale * leaf.mPosition.y - mCenter.y,
                       leaf.mPosition.z - mCenter.z);
    // The larger of the plain and the stretched half size keeps the leaf inside the sphere whether
    // the scale stretches or flattens it.
    mRadius = std::max(mRadius, Length(v) + std::max(0.5f * leaf.mSize,
                                                     mVerticalScale * 0.5f * leaf.mSize));
  }
}

bool LeafPatchClass::Update(float dt) {
  for (int32_t i = 0; i < mNumParticles && mParticles != nullptr; ++i) {
    LeafParticle& leaf = mParticles[i];
    leaf.mSwingPhase += dt * mSwaySpeed;
    leaf.mSwing = mSwayAmount * VekMath::Sin(leaf.mSwingPhase);
  }
  return true;
}

bool LeafPatchClass::RenderMaxDist(const VekMatrix& matrix, float&, uint32_t renderFlags,
                                   float maxDistance, const VuvColorValue& color) const {
  const VuvCamera* camera = VuvRenderer::GetCamera();
  if (camera == nullptr) return false;
  const float zoom = camera->GetZoom();
  const float D = maxDistance * zoom;
  const VekMatrix& view = camera->GetMatrix();
  // Depth of the patch origin along the view axis, positive in front of the camera. Patches wholly
  // behind the camera plane or beyond the zoomed range are dropped.
  const float d = DotProduct(view.GetZAxis(), view.GetTranslation() - matrix.GetTranslation());
  if (d < -mRadius || d > D) return false;
  const bool reflection = (renderFlags & kReflectionFlag) != 0;
  if (mScatterBirds != 0 && !reflection) {
    // Comes before the near scene cut below, so a patch that the cut drops has still offered its
    // scatter point.
    BirdParticleManager::SetPotentialScatterPoint(matrix.GetTranslation(), mScatterBirds);
  }
  float f = 1.0f;
  if ((renderFlags & kNearSceneFlag) != 0) {
    // The near scene's end can only shorten the range. The division below cannot be by zero: it is
    // reached only with start < d <= end.
    const float end = std::min(zoom * VuvRenderer::pcGetNearSceneEnd() + mRadius, D);
    const float start = std::min(zoom * VuvRenderer::pcGetNearSceneStart(), 0.6f * D);
    if (d > end) return false;
    if (d > start) f = (end - d) / (end - start);
  } else if (d > 0.6f * D) {
    // With D 100 the fade runs from 60 to 100, so a patch at 80 gets (100 - 80) / 40 = 0.5.
    f = (D - d) / (D - 0.6f * D);
  }
  VekMatrix stretched = matrix;
  stretched.SetYAxis(matrix.GetYAxis() * mVerticalScale);
  const VuvColor draw(ToByte(color.r * 255.0f), ToByte(color.g * 255.0f),
                      ToByte(color.b * 255.0f), ToByte(f * color.a * 255.0f));
  // The single vertex buffer is sorted and turned for the camera of its last fill, so it cannot
  // serve the other pass.
  if (mRenderData == nullptr || mRenderData->IsReflectionPass() != reflection) return true;
  pcVuvPrimitive* frontToBack = mRenderData->GetFrontToBack();
  pcVuvPrimitive* backToFront = mRenderData->GetBackToFront();
  const float s = -d;
  bool opaque = false;
  if (reflection) {
    opaque = frontToBack != nullptr && draw.a == 255;
  } else if (s >= mRenderData->GetSortThreshold() && draw.a == 255) {
    if (frontToBack == nullptr) return true;
    opaque = true;
  }
  // Blended leaves must be drawn far to near to mix correctly; the opaque shader gets the reverse
  // order.
  if (opaque) {
    PatchRenderable::Draw(frontToBack, mRenderData->GetShaderOpaque(), stretched, draw,
                                   renderFlags);
  } else if (backToFront != nullptr) {
    PatchRenderable::Draw(backToFront, mRenderData->GetShaderBlend(), stretched, draw,
                                   renderFlags);
  }
  return true;
}

void LeafPatchClass::CreateRenderData() {
  mRenderData = new (std::nothrow) LeafPatchRenderable(this);
}

void LeafPatchClass::DestroyRenderData() {
  delete mRenderData;
  mRenderData = nullptr;
}

void LeafPatchClass::Reset() {
  // Types and patches go with the state's heap; what they hold of the global one goes here.
  for (LeafPatchClass* type : sClasses) {
    type->DestroyRenderData();
    delete[] type->mParticles;
    type->mParticles = nullptr;
  }
  // The lists are cleared last because the loop above walks sClasses to find what to free.
  sClasses.Clear();
  sObjects.Clear();
}

// Everything is taken out of its present world first and activated again between Enter and Leave,
// which puts it into the client world. Types without leaves are skipped, since Init never started
// their task.
void LeafPatchClass::CreateClient() {
  for (LeafPatch* patch : sObjects) patch->Deactivate();
  ClientWorld::Enter();
  for (LeafPatch* patch : sObjects) patch->Activate();
  ClientWorld::Leave();
  for (LeafPatchClass* type : sClasses) {
    if (type->mParticles != nullptr) type->DeactivateThread();
  }
  ClientWorld::Enter();
  for (LeafPatchClass* type : sClasses) {
    if (type->mParticles != nullptr) type->ActivateThread(0, kThreadFrame);
  }
  ClientWorld::Leave();
}
