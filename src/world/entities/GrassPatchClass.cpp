/*
 * Builds a grass type's blades from its properties, sways them and draws them for its patches. The
 * properties come first; the first Build then runs Init, which scatters the blades, starts the
 * frame task and creates the render data from the final count. From then on Update changes the
 * sway values in the shared blades, and RenderMaxDist picks the buffer, the shader and the fade
 * for a patch. Reset and CreateClient reach types and patches through the static lists that their
 * constructors fill.
 */
#include "world/entities/GrassPatchClass.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/VekError.h"
#include "core/VekMath.h"
#include "core/VekRandom.h"
#include "entity/PropertyValue.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "view/CameraManager.h"
#include "world/ClientWorld.h"
#include "world/entities/GrassPatch.h"
#include "world/entities/GrassPatchRenderable.h"

VekList<GrassPatchClass> GrassPatchClass::sClasses;
VekList<GrassPatch> GrassPatchClass::sObjects;

namespace {

uint8_t ToByte(float v) { return PatchRenderable::LowByte(v); }

constexpr uint32_t kNearSceneFlag = 0x20000000;
constexpr uint32_t kReflectionFlag = 0x200000;
constexpr uint32_t kTransparentQueue = 0x8;

float Roll() { return VekRandom::GetGlobalFloat(); }

}  // namespace

int32_t GrassPatchClass::ClampParticleCount(int32_t count, const char* what) {
  if (count < 0) return 0;
  if (count > kMaxParticles) {
    VEK_WARN("%s: ParticleCount %d cut to %d", what, count, kMaxParticles);
    return kMaxParticles;
  }
  return count;
}

// The remainder is dropped: 51 blades over two views become 25.
int32_t GrassPatchClass::PerView(int32_t count) {
  const int views = std::max(1, CameraManager::Instance().GetNumCameras());
  return count / views;
}

GrassPatchClass::GrassPatchClass(uint32_t typeId) : EntityClass(typeId) {
  sClasses.Add(&mClassNode, this);
}

GrassPatchClass::~GrassPatchClass() {
  delete[] mParticles;
  DestroyRenderData();
}

EntityClass* GrassPatchClass::Derive(uint32_t typeId) {
  return new (std::nothrow) GrassPatchClass(typeId);
}

Entity* GrassPatchClass::Build(const EntityDesc& desc) {
  // Must run before the patch is constructed, because the patch copies mCenter and mRadius, which
  // Generate works out.
  Init();
  return new (std::nothrow) GrassPatch(this, desc.matrix);
}

// Sizes, radii, brightness and alpha are baked into the blades by Generate, so those keys count
// only before the first Build. Render distance, lean, wind bend and transparency are read again at
// each draw or fill.
void GrassPatchClass::SetProperty(uint32_t hash, const char* value) {
  using entity_detail::ReadFloat;
  using entity_detail::ReadInteger;
  const char* text = value;
  switch (hash) {
    case kParticleCount: {
      int n = 0;
      // Divided first, then cut: 30000 blades on two views become 15000 and pass whole, where
      // cutting first would leave 8191.
      if (ReadInteger(text, n)) mNumParticles = ClampParticleCount(PerView(n), "grass type");
      break;
    }
    case kMinSize: ReadFloat(text, mMinSize); break;
    case kMaxSize: ReadFloat(text, mMaxSize); break;
    case kGroundOffset: ReadFloat(text, mGroundOffset); break;
    case kAlpha: ReadFloat(text, mAlpha); break;
    case kRenderDistance: ReadFloat(text, mRenderDistance); break;
    case kTexture: mTextureHash = VekHash(value).Get(); break;
    case kInnerRadius: ReadFloat(text, mInnerRadius); break;
    case kOuterRadius: ReadFloat(text, mOuterRadius); break;
    case kMinBrightness: ReadFloat(text, mMinBrightness); break;
    case kMaxBrightness: ReadFloat(text, mMaxBrightness); break;
    case kPatchType: ReadInteger(text, mPatchType); break;
    case kArea:
      if (ReadFloat(text, mAreaX)) ReadFloat(text, mAreaZ);
      break;
    case kRaiseRange:
      if (ReadFloat(text, mMinRaise)) ReadFloat(text, mMaxRaise);
      break;
    case kBentScale: ReadFloat(text, mBentScale); break;
    case kBentLean: ReadFloat(text, mBentLean); break;
    case kBentCount: ReadInteger(text, mBentCount); break;
    case kUprightScale: ReadFloat(text, mUprightScale); break;
    // The key alone switches this on; its value is not read.
    case kWindBend: mWindBend = true; break;
    case kTransparent: mTransparent = true; break;
    default: EntityClass::SetProperty(hash, value); break;
  }
}

void GrassPatchClass::Init() {
  // The array doubles as the "done" mark. A type with no blades still gets a non-null, zero-length
  // array and is not generated again, while a failed allocation leaves null and the next Build
  // tries once more.
  if (mParticles != nullptr) return;
  Generate();
  if (mParticles == nullptr) return;
  ActivateThread(0, kThreadFrame);
  CreateRenderData();
}

void GrassPatchClass::Generate() {
  const bool rectangle = mAreaX > 0.0f || mAreaZ > 0.0f;
  int32_t count = mNumParticles;
  // Written as a negated comparison so that a NaN radius is caught as well.
  if (!rectangle && !(mOuterRadius > 0.0f) && count > 0) {
    // A circle without a radius would never accept a sample.
    VEK_WARN("grass type 0x%08x has neither an Area nor an OuterRadius: no blades", GetTypeId());
    count = 0;
  }
  mParticles = new (std::nothrow) GrassParticle[size_t(count)];
  if (mParticles == nullptr) return;
  // Stored only once the array exists, so Update and the render data loop over exactly what was
  // allocated.
  mNumParticles = count;

  // Types 3, 5 and above mix standing and bent blades; all others take the plain branch below.
  const bool bentCapable = mPatchType == 3 || mPatchType > 4;
  VekVector3 boxMin(100.0f, 100.0f, 100.0f);
  VekVector3 boxMax(-100.0f, -100.0f, -100.0f);
  for (int32_t i = 0; i < count; ++i) {
    GrassParticle& p = mParticles[i];
    // Weight of the blade's place: 1 up to the inner radius, then falling in a line to 0 at the
    // outer one. With radii 2 and 6, a blade at 5 gets 1 - 3 / 4 = 0.25. It does not thin the
    // blades out, since only 0 is rejected; it sets how far they are raised or sunk. In a
    // rectangle it stays 1.
    float w = 1.0f;
    if (rectangle) {
      const float r1 = Roll();
      const float r2 = Roll();
      p.mPosition = VekVector3(mAreaX * (r2 - 0.5f), 0.0f, mAreaZ * (r1 - 0.5f));
    } else {
      do {
        const float r1 = Roll();
        const float r2 = Roll();
        p.mPosition = VekVector3(mOuterRadius * (2.0f * r2 - 1.0f), 0.0f,
                                 mOuterRadius * (2.0f * r1 - 1.0f));
        float l = Length(p.mPosition);
        // A radius so large that its squares overflow still has lengths: without them no
        // sample would ever be taken.
        if (!std::isfinite(l)) l = std::hypot(p.mPosition.x, p.mPosition.z);
        // The default inner radius of -1 is below any length, so the falloff then starts at the
        // centre: with an outer radius of 9 the weight there is 0.9.
        if (l < mInnerRadius) {
          w = 1.0f;
        } else if (l < mOuterRadius) {
          w = 1.0f - (l - mInnerRadius) / (mOuterRadius - mInnerRadius);
        } else {
          w = 0.0f;
        }
      } while (w == 0.0f);
    }
    p.mSize = mMinSize + (mMaxSize - mMinSize) * Roll();
    const float g = mMinBrightness + (mMaxBrightness - mMinBrightness) * Roll();
    p.mColor = VuvColorValue{g, g, g, mAlpha};
    // Random starting phases keep neighbouring blades from swaying in step.
    p.mSwingPhase = 10.0f * Roll();
    p.mSwing = 0.0f;
    p.mBent = false;
    p.mBendDir = VekVector3(0.0f, 0.0f, 0.0f);
    if (bentCapable) {
      int32_t v = 0;
      bool bent = false;
      if (mPatchType == 3) {
        // Taken in 64 bits: a BentCount near the top of the int range has a cycle too.
        const int64_t cycle = int64_t(mBentCount) + 2;
        // Two standing blades, then BentCount bent ones. With 6 the cycle is 8: remainders 0 and 1
        // stand with their own variants, 2 to 7 are bent and share variant 2.
        v = cycle > 0 ? int32_t(i % cycle) : 0;  // no cycle: nothing bends
        if (v > 1) {
          v = 2;
          bent = true;
        }
      } else {
        const int64_t cycle = int64_t(mBentCount) + 4;
        // Four standing blades, then BentCount bent ones. With 6 the cycle is 10, and remainders 4
        // to 9 become variants 4, 5, 4, 5, 4, 5.
        v = cycle > 0 ? int32_t(i % cycle) : 0;
        if (v > 5) v = 4 + (v & 1);  // taken down by twos to 4 or 5
        bent = v > 3;
      }
      p.mVariant = static_cast<uint8_t>(v);
      p.mPosition.y = mGroundOffset;
      if (!bent) {
        // The height is taken before the width is scaled. A size of 12 with the default scale of
        // 0.3 stands 12 high and 3.6 wide.
        p.mHeight = p.mSize;
        p.mSize *= mUprightScale;
        p.mUprightness = 0.8f + 0.2f * Roll();
      } else {
        p.mHeight = mBentScale * p.mSize;
        p.mSize *= mBentScale;
        p.mUprightness = 1.0f;
        // Bent blades are lifted more toward the rim. With a minimum size of 10, a raise range of
        // 0.2 to 0.6, weight 0.25 and a roll of 0.5, the lift is 10 * (0.2 + 0.75 * 0.4 * 0.5) =
        // 3.5.
        p.mPosition.y += mMinSize * (mMinRaise + (1.0f - w) * (mMaxRaise - mMinRaise) * Roll());
        p.mBent = true;
        VekVector3 dir;
        // Rolls again while both components are tiny, since a vector near zero has no usable
        // direction to normalize.
        do {
          const float r1 = Roll();
          const float r2 = Roll();
          dir = VekVector3(r2 - 0.5f, 0.0f, r1 - 0.5f);
        } while (std::fabs(dir.x) < 0.01f && std::fabs(dir.z) < 0.01f);
        dir = Normalize(dir);
        dir.y = 0.3f * (Roll() - 0.5f);
        // Adding the tilt broke the unit length, so it is restored here.
        p.mBendDir = Normalize(dir);
      }
    } else {
      p.mUprightness = 1.0f;
      // Again the height comes from the unscaled size: 10 becomes 9 high and 11 wide.
      p.mHeight = 0.9f * p.mSize;
      p.mSize *= 1.1f;
      p.mVariant = static_cast<uint8_t>(i % 4);
      // Blades sink toward the rim. With no ground offset, a minimum size of 10 and weight 0.25
      // the base lies at -3.75, and the fill later trims the part below 0.
      p.mPosition.y = mGroundOffset - 0.5f * mMinSize * (1.0f - w);
    }
    const float half = 0.5f * p.mSize;
    boxMin.x = std::min(boxMin.x, p.mPosition.x - half);
    boxMin.y = std::min(boxMin.y, p.mPosition.y - p.mSize);
    boxMin.z = std::min(boxMin.z, p.mPosition.z - half);
    boxMax.x = std::max(boxMax.x, p.mPosition.x + half);
    boxMax.y = std::max(boxMax.y, p.mPosition.y + p.mSize);
    boxMax.z = std::max(boxMax.z, p.mPosition.z + half);
  }
  mCenter = (boxMin + boxMax) * 0.5f;
  mExtents = boxMax - mCenter;
  // Needs a second pass because the centre is known only once every blade has widened the box.
  // With no blades both centre and radius end up 0.
  mRadius = 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    mRadius = std::max(mRadius, Length(mParticles[i].mPosition - mCenter) + mParticles[i].mSize);
  }
}

bool GrassPatchClass::Update(float dt) {
  for (int32_t i = 0; i < mNumParticles && mParticles != nullptr; ++i) {
    GrassParticle& p = mParticles[i];
    // Five rates, from 1.0 to 1.8 times the swing speed, keep the set from moving as one. Blade 3
    // advances 1.6 * 0.8 = 1.28 radians per unit of dt.
    p.mSwingPhase += (1.0f + 0.2f * float(i % 5)) * dt * kSwingSpeed;
    p.mSwing = VekMath::Sin(p.mSwingPhase);
  }
  return true;
}

void GrassPatchClass::RenderMaxDist(const VekMatrix& matrix, float maxDistance,
                                    const VuvColorValue& color, uint32_t renderFlags) const {
  const VuvCamera* camera = VuvRenderer::GetCamera();
  if (camera == nullptr || mRenderData == nullptr) return;
  const VekMatrix& view = camera->GetMatrix();
  // Depth along the camera's z axis, not straight-line distance. It is positive in front of the
  // camera, and a set is dropped as behind only once it is more than its radius back.
  const float d = DotProduct(view.GetZAxis(), view.GetTranslation() - matrix.GetTranslation());
  if (d < -mRadius || d > maxDistance) return;
  float f = 1.0f;
  if ((renderFlags & kNearSceneFlag) == 0) {
    // The last 20 units fade out: with a limit of 100, a patch at 90 gets 10 * 0.05 = 0.5.
    if (d > maxDistance - 20.0f) f = (maxDistance - d) * 0.05f;
  } else {
    const float end = std::min(maxDistance, VuvRenderer::pcGetNearSceneEnd());
    const float start = std::min(maxDistance - 20.0f, VuvRenderer::pcGetNearSceneStart());
    if (d > end) return;
    // Reached only with start < d <= end, so the divisor cannot be zero.
    if (d > start) f = (end - d) / (end - start);
  }
  VuvColor draw(ToByte(color.r * 255.0f), ToByte(color.g * 255.0f), ToByte(color.b * 255.0f),
                ToByte(f * color.a * 255.0f));
  const bool reflection = (renderFlags & kReflectionFlag) != 0;
  if (mRenderData->IsReflectionPass() != reflection) return;
  if (reflection) {
    // Only a fully opaque reflection may use the front-to-back set. A faded one, or one without
    // that buffer, is blended and therefore needs the far blades first.
    if (mRenderData->GetFrontToBack() != nullptr && draw.a == 255) {
      PatchRenderable::Draw(mRenderData->GetFrontToBack(), mRenderData->GetShaderOpaque(),
                                     matrix, draw, renderFlags);
    } else if (mRenderData->GetBackToFront() != nullptr) {
      PatchRenderable::Draw(mRenderData->GetBackToFront(), mRenderData->GetShaderBlend(),
                                     matrix, draw, renderFlags);
    }
    return;
  }
  if (mTransparent) {
    if (mRenderData->GetBackToFront() != nullptr) {
      PatchRenderable::Draw(mRenderData->GetBackToFront(),
                                     mRenderData->GetShaderTransparent(), matrix, draw,
                                     renderFlags | kTransparentQueue);
    }
    return;
  }
  // Grown in: toward the end of the range the blades shrink into the ground.
  if (mRenderData->GetFrontToBack() == nullptr) return;
  // Alpha is turned into height. An alpha of 51 gives a fade of 0.8 and blades at 1 - 0.64 = 0.36
  // of their height; alpha then goes back to 255, as the opaque shader follows.
  const float fade = 1.0f - float(draw.a) / 255.0f;
  VekMatrix grown = matrix;
  grown.SetYAxis(matrix.GetYAxis() * (1.0f - fade * fade));
  draw.a = 255;
  PatchRenderable::Draw(mRenderData->GetFrontToBack(), mRenderData->GetShaderOpaque(),
                                 grown, draw, renderFlags);
}

void GrassPatchClass::CreateRenderData() {
  mRenderData = new (std::nothrow) GrassPatchRenderable(this);
}

void GrassPatchClass::DestroyRenderData() {
  delete mRenderData;
  mRenderData = nullptr;
}

void GrassPatchClass::Reset() {
  // Types and patches go with the state's heap; what they hold of the global one goes here.
  for (GrassPatchClass* type : sClasses) {
    type->DestroyRenderData();
    delete[] type->mParticles;
    // Nulled so that a destructor running later does not free the array twice.
    type->mParticles = nullptr;
  }
  sClasses.Clear();
  sObjects.Clear();
}

void GrassPatchClass::CreateClient() {
  // Patches leave the old world before the client world is entered, and join again while it is
  // current; the frame tasks follow the same order below.
  for (GrassPatch* patch : sObjects) patch->Deactivate();
  ClientWorld::Enter();
  for (GrassPatch* patch : sObjects) patch->Activate();
  ClientWorld::Leave();
  for (GrassPatchClass* type : sClasses) {
    // Types without blades never started a task in Init, so they are skipped here and below.
    if (type->mParticles != nullptr) type->DeactivateThread();
  }
  ClientWorld::Enter();
  for (GrassPatchClass* type : sClasses) {
    if (type->mParticles != nullptr) type->ActivateThread(0, kThreadFrame);
  }
  ClientWorld::Leave();
}
