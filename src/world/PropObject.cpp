/*
 * Keeps a fixed pool of prop records and draws them. Take and Release use the free list as a stack
 * of pool indices, and the taker fills in the record, since Take resets nothing. Render completes
 * an object through Setup once it is within reach, then draws by the model's kind and advances the
 * sound timer, so the model has to be set before the first Render.
 */
#include "world/PropObject.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/VekByte.h"
#include "core/VekRandom.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvModel.h"
#include "world/PropGenerator.h"
#include "world/PropModel.h"
#include "world/PropPatchType.h"
#include "world/VuvTerrain.h"

PropObjectMesh PropObjectMesh::sObjectCache[PropObjectMesh::kCacheSize];
int16_t PropObjectMesh::sFreeObjectList[PropObjectMesh::kCacheSize];
int16_t PropObjectMesh::sNumFreeObjects = -1;

namespace {

constexpr uint32_t kClippedFlag = 0x1;
constexpr uint32_t kStaticLightingFlag = 0x80;
constexpr uint32_t kMatrixInPlaceFlag = 0x01000000;


VuvColorValue Fractions(const VuvColor& c) {
  const float k = 1.0f / 255.0f;
  return VuvColorValue{float(c.r) * k, float(c.g) * k, float(c.b) * k, float(c.a) * k};
}

}  // namespace

void PropObject::ClearObjectCaches() { PropObjectMesh::ClearCache(); }

// Counts every record as free and writes the index that Release later pushes back, so no taken
// object may still be in use.
void PropObjectMesh::ClearCache() {
  for (int i = 0; i < kCacheSize; ++i) {
    sFreeObjectList[i] = int16_t(i);
    sObjectCache[i].mCacheIndex = int16_t(i);
  }
  sNumFreeObjects = kCacheSize;
}

PropObjectMesh* PropObjectMesh::Take() {
  if (sNumFreeObjects == -1) ClearCache();
  if (sNumFreeObjects == 0) {
    // The flush can return objects through Release, so the count is tested again before giving up.
    PropGenerator::FlushClusterObjects();
    if (sNumFreeObjects == 0) return nullptr;
  }
  sNumFreeObjects = int16_t(sNumFreeObjects - 1);
  return &sObjectCache[sFreeObjectList[sNumFreeObjects]];
}

void PropObjectMesh::Release() {
  // Ignores a release before the list is built (-1) or when it is already full, which would write
  // outside the array.
  if (sNumFreeObjects >= 0 && sNumFreeObjects < kCacheSize) {
    sFreeObjectList[sNumFreeObjects] = mCacheIndex;
    sNumFreeObjects = int16_t(sNumFreeObjects + 1);
  }
  mSound.Stop(true);
}

float PropObjectMesh::GetDist() const { return SKRenderer::GetNearSceneFadeEnd(); }

VuvColor PropObjectMesh::VariedColour(const VekVector3& p, float brightness, float variation) {
  VekRandom random(std::bit_cast<uint32_t>(p.x * p.z) ^ kColourSeedMask);
  random.Step();
  random.Step();
  // Separate statements fix the order of the draws; as constructor arguments their order would be
  // unspecified and the channels could swap. Variation 0.2 with a draw of 0.5 scales a channel by
  // 0.9.
  const float u1 = random.GetFloat();
  const float u2 = random.GetFloat();
  const float u3 = random.GetFloat();
  const float full = 255.0f * brightness;
  return VuvColor(vek::ClampedByte(full * std::fmaf(-variation, u3, 1.0f)),
                  vek::ClampedByte(full * std::fmaf(-variation, u2, 1.0f)),
                  vek::ClampedByte(full * std::fmaf(-variation, u1, 1.0f)), 255);
}

void PropObjectMesh::DrawSoundDelay() {
  // Uses the global generator, so unlike the colour the delay differs between uses. Minimum 5,
  // range 10 and a draw of 0.5 give 10 seconds.
  mSoundDelay = mModel->mSoundDelayMin + mModel->mSoundDelayRange * VekRandom::_Global.GetFloat();
}

void PropObjectMesh::Setup() {
  mModel->SetupMatrix(mMatrix, mRotation);
  mSetUp = true;
  const VekVector3 p = mMatrix.GetTranslation();
  float light = VuvTerrain::GetInterpolatedLight(p.x, p.z);
  // At light 0 scenery gets brightness 0.95 and a patch 0.6; full brightness starts at about 0.07
  // and 0.57.
  if (mModel->mKind == kPropKindMesh) light = light + 0.5f;
  const float brightness = std::min(0.7f * light + 0.6f, 1.0f);
  mColor = VariedColour(p, brightness, mModel->mColorVariation);
  mSound.Stop(true);
  mSoundTimer = 0.0f;
  DrawSoundDelay();
}

// The timer counts frame time up to the delay, then the sound restarts and a new delay is drawn.
void PropObjectMesh::SoundStep() {
  if (mSoundTimer <= mSoundDelay) {
    mSoundTimer += PropGenerator::sFrameTime;
    return;
  }
  mSound.Stop(true);
  mSound.Play(&mModel->mSound, &mMatrix.GetTranslation(), nullptr, true);
  DrawSoundDelay();
  mSoundTimer = 0.0f;
}

void PropObjectMesh::Render(const VuvCamera* camera, float depth, uint32_t flags) {
  const float reach = GetDist();
  // A cheap test before Setup, so a distant object costs no terrain queries.
  if (depth >= reach) {
    SoundStep();
    return;
  }
  if (!mSetUp) Setup();
  const VekVector3 p = mMatrix.GetTranslation();
  const VekVector3 eye = camera->GetMatrix().GetTranslation();
  const float dx = p.x - eye.x;
  const float dz = p.z - eye.z;
  // Height is left out, so fades depend on horizontal distance alone.
  const float d = std::sqrt(dx * dx + dz * dz);
  if (d >= reach) {
    SoundStep();
    return;
  }
  const PropModelMesh& model = *mModel;
  switch (model.mKind) {
    case kPropKindMesh: {
      if (model.mModel == nullptr) return;
      const float fade = model.mFadeDist;
      const float fadeOut = PropModelMesh::kFadeOutFactor * fade;
      if (fade > 0.0f && d > fadeOut) return;
      const int k = camera->ClassifySphere(mMatrix.ApplyTransform(model.mModel->GetSphereCentre()),
                                           model.mModel->GetSphereRadius(), -1.0f);
      if (k == -1) return;
      float alpha = 1.0f;
      if (fade > 0.0f && d > fade) {
        // With fade 100 the prop is gone at 145, and at 122.5 alpha is 0.5.
        alpha = 1.0f - (d - fade) / (fadeOut - fade);
      } else if (model.mNearFadeDist > 0.0f && d < model.mNearFadeDist) {
        // Squared for a softer start: half the near distance gives 0.25, and the floor of 0.1
        // keeps alpha at 0.01 or more.
        const float near = std::max(d / model.mNearFadeDist, 0.1f);
        alpha = near * near;
      }
      mColor.a = vek::ClampedByte(255.0f * alpha);
      // The caller's clip bit is replaced either way: set when the sphere test gives 0, cleared
      // otherwise.
      uint32_t drawFlags = k == 0 ? (flags | kClippedFlag) : (flags & ~kClippedFlag);
      drawFlags = model.mDynamicLighting ? (drawFlags & ~kStaticLightingFlag) : (drawFlags | kStaticLightingFlag);
      drawFlags |= kMatrixInPlaceFlag;
      model.mModel->Render(mMatrix, nullptr, mColor, drawFlags, nullptr);
      break;
    }
    case kPropKindGrass:
    case kPropKindLeaf: {
      const PropPatchType* type = model.mPatch;
      if (type == nullptr) return;
      const int k = camera->ClassifySphere(mMatrix.ApplyTransform(type->PatchCenter()), type->PatchRadius(), -1.0f);
      if (k == -1) return;
      const uint32_t drawFlags = k == 0 ? (flags | kClippedFlag) : (flags & ~kClippedFlag);
      // No alpha is worked out here; the patch gets the fade distance as its limit.
      type->PatchRender(mMatrix, model.mFadeDist, Fractions(mColor), drawFlags);
      break;
    }
    default:
      break;
  }
  SoundStep();
}
