/*
 * Puts a placed cluster into the scene and draws it in two steps: the scene walk only queues the
 * object, and the transparent pass calls Render again, which passes centre and seed on to the
 * class.
 */
#include "world/entities/CloudClusterObject.h"

#include "render/VuvSceneManager.h"
#include "world/entities/CloudClusterClass.h"
#include "world/entities/DustEffect.h"

namespace {
constexpr uint32_t kReflectionFlag = 0x200000;
}  // namespace

CloudClusterObject::CloudClusterObject(CloudClusterClass* type, const VekVector3& centre,
                                       uint32_t seed)
    : VuvSceneObject(&cloudClusterObjectLodData), mCentre(centre), mSeed(seed), mClass(type) {
  SetRenderPos(centre);
  SetRenderRadius(type->mRadius);
  Activate();
}

EntityClass* CloudClusterObject::GetEntityClass() { return mClass; }
const EntityClass* CloudClusterObject::GetEntityClass() const { return mClass; }

void CloudClusterObject::Render(uint8_t, float, uint32_t flags) {
  if ((flags & kReflectionFlag) != 0) return;
  VuvSceneManager* scene = VuvSceneManager::sInstance;
  // Without a scene manager there is no list to queue on, so the copies are drawn at once.
  if (scene != nullptr && !scene->IsInTransparentPass()) {
    scene->AddTransparentObject(this);
    return;
  }
  mClass->RenderDustEffects(mCentre, mSeed, flags);
}
