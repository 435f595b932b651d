/*
 * Fills the far sky with drifting copies of a model, each class taking its settings from one
 * configuration scope. Load constructs a class, whose constructor reads the scope, places the
 * objects through Spawn and then registers the class for drawing and for frame updates. From then
 * on Update moves the objects and calls Spawn again for those that have faded out, so the pool
 * keeps its size. The sign and size of an object's fade carry its state from Update to Render.
 */
#include "world/SkyObjectManager.h"

#include <algorithm>
#include <cmath>

#include "core/VekConfig.h"
#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VekRandom.h"
#include "render/VuvModel.h"
#include "render/VuvRenderer.h"
#include "world/SkyConfig.h"

namespace {

// An item's one or two numbers as a minimum and a range (0 with one).
void Range(const VekConfig& item, float& min, float& range) {
  // Values 70 and 100 give minimum 70 and range 30, so a draw of 0.5 yields 85.
  min = item.GetFloat(0);
  range = item.GetCount() >= 2 ? item.GetFloat(1) - min : 0.0f;
}

float Draw() { return VekRandom::GetGlobalFloat(); }

}  // namespace

SkyObjectManager::SkyObjectClass::SkyObjectClass(VekConfig& scope) : Renderable(RENDERABLE_PHASE_FAR) {
  while (scope.ReadNextItem()) {
    const uint32_t n = scope.GetCount();
    if (n == 0) continue;
    if (!sky_config::FiniteOrWarn(scope, "sky object")) continue;
    switch (scope.GetKey()) {
      case kModelName: {
        const char* name = scope.GetString(0);
        mModel = name != nullptr ? VuvModel::Find(VekHash(name).Get()) : nullptr;
        break;
      }
      case kNumObjects: {
        // The fraction is dropped, so 12.7 makes 12 objects; without this item the count stays 1.
        const float f = scope.GetFloat(0);
        // Negative, NaN and absurd counts: none (a count is never below 0).
        mNumObjects = f > 0.0f && f < 1.0e6f ? int32_t(f) : 0;
        break;
      }
      case kHeight:
        Range(scope, mHeightMin, mHeightRange);
        break;
      case kSpeedX:
        Range(scope, mSpeedXMin, mSpeedXRange);
        break;
      case kSpeedY:
        Range(scope, mSpeedYMin, mSpeedYRange);
        break;
      case kSpeedZ:
        Range(scope, mSpeedZMin, mSpeedZRange);
        break;
      case kAcceleration:
        if (n >= 3) mAcceleration = VekVector3(scope.GetFloat(0), scope.GetFloat(1), scope.GetFloat(2));
        break;
      case kSpawnRadius:
        mSpawnRadius = scope.GetFloat(0);
        break;
      case kInwardBias:
        mInwardBias = scope.GetFloat(0);
        break;
      case kLifetime:
        mLifetime = scope.GetFloat(0);
        break;
      default:
        break;
    }
  }
  // A class without a model gets no objects and is never activated below, though it still takes
  // one of the class slots.
  if (mModel == nullptr) mNumObjects = 0;
  mObjects.assign(size_t(mNumObjects), SkyObject{});
  for (SkyObject& o : mObjects) o.mMatrix = VekMatrix(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  // Derived after the loop, because the items may come in any order; Spawn likewise needs the
  // final ranges.
  mKillRadius = mSpawnRadius + 10.0f;
  for (int i = 0; i < mNumObjects; ++i) Spawn(i);
  if (mNumObjects > 0) {
    Activate(0);
    ActivateThread(0, kThreadFrame);
  }
}

SkyObjectManager::SkyObjectClass::~SkyObjectClass() {
  Deactivate();
  DeactivateThread();
}

void SkyObjectManager::SkyObjectClass::Spawn(int index) {
  SkyObject& o = mObjects[size_t(index)];
  o.mFade = 0.0f;
  VekVector3 d(0.0f, 0.0f, 0.0f);
  do {
    // Named locals fix the order of the draws, which C++ leaves open for function arguments. A
    // zero vector is drawn again because it cannot be normalised.
    const float e1 = Draw(), e2 = Draw();
    d = VekVector3(e2 - 0.5f, 0.0f, e1 - 0.5f);
  } while (d.x == 0.0f && d.z == 0.0f);
  d = Normalize(d);
  const float e3 = Draw();
  const VekVector3 p(mSpawnRadius * d.x, mHeightMin + mHeightRange * e3, mSpawnRadius * d.z);
  const VekVector3 up(0.0f, 1.0f, 0.0f);
  // The tangent of the circle, flipped at random so that objects pass the centre on either side.
  VekVector3 t = CrossProduct(up, d);
  if (Draw() > 0.5f) t = -t;
  if (mInwardBias > 0.0f) {
    const float e5 = Draw();
    // With a bias of 3, a draw of 0 adds 1.5 inward and a draw of 1 adds 3, against a sideways
    // part of length 1.
    t = t - d * (0.5f * mInwardBias + 0.5f * mInwardBias * e5);
  }
  const VekVector3 z = Normalize(t);
  const VekVector3 x = Normalize(CrossProduct(up, t));
  const VekVector3 y = CrossProduct(z, x);
  o.mMatrix = VekMatrix(x, y, z, p);
  const float e6 = Draw(), e7 = Draw(), e8 = Draw();
  o.mVelocity = VekVector3(mSpeedXMin + mSpeedXRange * e8, mSpeedYMin + mSpeedYRange * e7, mSpeedZMin + mSpeedZRange * e6);
  o.mAcceleration = mAcceleration;
  // Age starts near the limit: with a lifetime of 1000, a draw of 0 starts at 800 and leaves 200
  // seconds.
  o.mAge = mLifetime * (0.8f + 0.2f * Draw());
}

bool SkyObjectManager::SkyObjectClass::Update(float dt) {
  const float step = 0.25f * dt;
  for (int i = 0; i < mNumObjects; ++i) {
    SkyObject& o = mObjects[size_t(i)];
    const VekVector3& at = o.mMatrix.GetTranslation();
    // Height does not count towards the distance. Setting the fade to -1 starts the fade-out, and
    // the test for a fade of at least 0 keeps it from restarting each frame.
    if (o.mFade >= 0.0f && (at.x * at.x + at.z * at.z > mKillRadius * mKillRadius || o.mAge > mLifetime)) o.mFade = -1.0f;
    o.mAge += dt;
    const float old = o.mFade;
    o.mFade = std::min(old + step, 1.0f);
    // Crossing zero from below ends the fade-out, 4 seconds after it began at a quarter per
    // second; the object respawns and first moves in the next update.
    if (o.mFade >= 0.0f && old < 0.0f) {
      Spawn(i);
      continue;
    }
    o.mVelocity += o.mAcceleration * dt;
    const VekMatrix& m = o.mMatrix;
    const VekVector3 moved = m.GetTranslation() + m.GetXAxis() * (o.mVelocity.x * dt) + m.GetYAxis() * (o.mVelocity.y * dt) +
                             m.GetZAxis() * (o.mVelocity.z * dt);
    o.mMatrix.SetTranslation(moved);
  }
  return true;
}

void SkyObjectManager::SkyObjectClass::Render(uint32_t flags) const {
  VuvRenderer::pcFlush(0);
  const bool fog = VuvRenderer::GetFogEnable();
  VuvRenderer::SetFogEnable(false);
  for (int i = 0; i < mNumObjects; ++i) {
    const SkyObject& o = mObjects[size_t(i)];
    // The absolute value serves both directions: fades of 0.5 and -0.5 both give alpha 127.
    const uint8_t alpha = uint8_t(std::clamp(255.0f * std::fabs(o.mFade), 0.0f, 255.0f));
    if (mModel != nullptr) mModel->Render(o.mMatrix, nullptr, VuvColor(255, 255, 255, alpha), flags | kRenderFlags, nullptr);
  }
  VuvRenderer::SetFogEnable(fog);
}

void SkyObjectManager::Load(VekConfig& scope) {
  if (sClasses.size() >= size_t(kMaxClasses)) {
    VEK_WARN("sky: more than %d sky object classes; class refused", kMaxClasses);
    while (scope.ReadNextItem()) {
    }
    return;
  }
  // Held by pointer, so a class keeps its address when the vector grows.
  sClasses.push_back(std::make_unique<SkyObjectClass>(scope));
}

void SkyObjectManager::Clear() { sClasses.clear(); }
