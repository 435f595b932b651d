/*
 * Stands a type's shared particle set in the world: the constructor builds a matrix from the
 * placement and lists the effect with its class, and Render turns camera depth into an alpha
 * before the class draws. In follow mode Render first moves the matrix under the camera, so the
 * depth is measured from the new place.
 */
#include "world/entities/DustEffect.h"

#include <algorithm>

#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "world/entities/DustEffectClass.h"

namespace {

constexpr uint32_t kReflectionFlag = 0x200000;

VuvLodData MakeCloudLodData() {
  VuvLodData record;
  for (int32_t& cost : record.costs) cost = 0;
  record.mask = 7;
  record.lodClass = -1;
  record.flags = 0;
  record.distance = 1000.0f;
  return record;
}

}  // namespace

const VuvLodData cloudClusterObjectLodData = MakeCloudLodData();

DustEffect::DustEffect(DustEffectClass* type, const VekMatrix& placement)
    : VuvSceneObject(&cloudClusterObjectLodData), mClass(type) {
  mMatrix.Reset();
  // Only the up axis and position of the placement count. With up (0, 1, 0) and scale 0.2, y is
  // (0, 0.2, 0), while x and z are normalised to unit length, so the scale flattens height alone.
  const VekVector3 y = placement.GetYAxis() * type->mVerticalScale;
  const VekVector3 x = Normalize(CrossProduct(VekVector3(0.0f, 0.0f, -1.0f), y));
  mMatrix.SetXAxis(x);
  mMatrix.SetYAxis(y);
  mMatrix.SetZAxis(Normalize(CrossProduct(x, y)));
  mMatrix.SetTranslation(placement.GetTranslation());
  SetRenderPos(mMatrix.GetTranslation());
  SetRenderRadius(type->mRadius);
  Activate();
  DustEffectClass::GetEffects().Add(&mObjectNode, this);
}

EntityClass* DustEffect::GetEntityClass() { return mClass; }
const EntityClass* DustEffect::GetEntityClass() const { return mClass; }

float DustEffect::FadeAlpha(float d, float minDistance, float maxDistance) {
  if (d < minDistance || d > maxDistance) return 0.0f;
  // With a near limit of 50, depth 100 gives 0.5. The far ramp covers the last 200 m: with a limit
  // of 1000, depth 900 gives 0.5.
  if (minDistance > 0.0f && d < minDistance + 100.0f) return (d - minDistance) * 0.01f;
  return std::min(1.0f, (maxDistance - d) * 0.005f);
}

void DustEffect::Render(uint8_t, float, uint32_t flags) {
  if ((flags & kReflectionFlag) != 0) return;
  const VuvCamera* camera = VuvRenderer::GetCamera();
  if (camera == nullptr) return;
  const VekMatrix& view = camera->GetMatrix();
  if (mClass->IsFollowing()) {
    const VekVector3 eye = view.GetTranslation();
    mMatrix.SetTranslation(VekVector3(eye.x, mMatrix.GetTranslation().y, eye.z));
    SetRenderPos(mMatrix.GetTranslation());
  }
  // The camera looks down its negative z axis, so this is positive for an effect ahead.
  const float d =
      DotProduct(view.GetZAxis(), view.GetTranslation() - mMatrix.GetTranslation()) +
      mClass->mRadius;
  const float alpha = FadeAlpha(d, mClass->mMinDistance, mClass->mMaxDistance);
  if (alpha > 0.0f) mClass->Render(mMatrix, alpha, flags);
}
