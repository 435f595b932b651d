/*
 * Helpers around the posing template: they look clips up in a bank, find bones and nearby units in
 * the world, and draw a model in a pose held by the caller. They keep no state of their own. The
 * lookups accept a missing bank, clip or model and answer with null, 0 or false, whereas drawing
 * needs a prop class with a game model.
 */
#include "props/detail/PropPosing.h"

#include "collision/CollisionManager.h"
#include "entity/GameModel.h"
#include "entity/StencilShadow.h"
#include "anim/ZephyrAnim.h"
#include "anim/ZephyrAnimBank.h"
#include "props/EntityProp.h"
#include "props/EntityPropClass.h"
#include "render/VuvAnimation.h"
#include "render/VuvModel.h"
#include "render/pcVuvStencilShadow.h"

namespace props_detail {

namespace {

// Soldiers, droids and flyers.
constexpr int32_t kSoftBodyList = 2;
// Drawn with stencil shadows.
constexpr uint32_t kFlagStencilShadow = 0x10000;

}  // namespace

// Frames over rate: a clip of 45 frames lasts 1.5 s.
float ClipLength(const ZephyrAnim* clip) {
  return clip != nullptr ? static_cast<float>(clip->GetFrameCount()) / kFramesPerSecond : 0.0f;
}

ZephyrAnim* FindClip(const VuvAnimation* bank, const char* name) {
  if (bank == nullptr || bank->GetBank() == nullptr) return nullptr;
  return bank->GetBank()->Find(VekTEMPHash(name));
}

ZephyrSkeletonShared* SharedSkeleton(const VuvAnimation* bank) {
  return bank != nullptr ? bank->GetSkeleton() : nullptr;
}

// The bone's matrix comes from the render model, with no pose passed in, and the prop's matrix
// carries its translation into the world. On false, position is left untouched.
bool BoneWorldPosition(const EntityProp& prop, uint32_t bone, VekVector3* position) {
  const GameModel* model = prop.GetModel();
  const VuvModel* render = model != nullptr ? model->GetVuvModel() : nullptr;
  VekMatrix matrix;
  if (render == nullptr || !render->GetBoneMatrix(bone, matrix)) return false;
  *position = prop.GetMatrix().ApplyTransform(matrix.GetTranslation());
  return true;
}

GameObject* OneSoftBodyNear(const VekVector3& position, float radius) {
  GameObject* found = nullptr;
  // Room for one result is enough, since callers get a single unit; when several are in range,
  // nothing here chooses the nearest.
  return CollisionManager::GetObjectsInRange(position, radius, &found, 1, nullptr,
                                             kSoftBodyList) > 0
             ? found
             : nullptr;
}

void RenderPosed(const EntityProp& prop, const VuvPose& pose, uint8_t level, float fade,
                 uint32_t flags) {
  const EntityPropClass* propClass = prop.GetPropClass();
  // The class decides the static lighting bit, whatever the caller passed; the stencil bit is
  // likewise set or cleared below.
  uint32_t lit = propClass->IsDynamicLighting() ? flags & ~EntityProp::kFlagStaticLighting
                                                : flags | EntityProp::kFlagStaticLighting;
  const GameModel* model = propClass->GetGameModel();
  const VuvModel* render = model->GetVuvModel();
  // Posed props cast stencil shadows: the volume reaches along the sunlight to the ground, and
  // a camera whose near plane may lie inside it draws it z-fail.
  if (render != nullptr && render->HasStencilShadow() && VuvStencilShadow::GetShadowEnable()) {
    entity_detail::CastSunStencilShadow(prop.GetRenderPos(), prop.GetRenderRadius(), nullptr);
    lit |= kFlagStencilShadow;
  } else {
    lit &= ~kFlagStencilShadow;
  }
  model->Render(level, fade, prop.GetMatrix(), &pose, VuvColor{255, 255, 255, 255},
                lit | EntityProp::kFlagProp, nullptr);
}

}  // namespace props_detail
