/*
 * Keeps an object's lights on the bones of its model. Init must come first, since it stores the
 * owner, model and matrix the rest works from; InitLights then builds a light for each listed bone
 * it finds, up to the slot limit. Every Update walks the skeleton again and moves the lights to
 * where the pose has taken their bones.
 */
#include "props/EntityEffectGenerator.h"

#include "entity/EntityGeometry.h"
#include "props/EntityLight.h"
#include "props/EntityLightClass.h"
#include "render/VuvModel.h"
#include "render/VuvPose.h"
#include "render/VuvSkeleton.h"

namespace {

bool IsLightBone(uint32_t hash) {
  for (uint32_t b : EntityEffectGenerator::kLightBones) {
    if (b == hash) return true;
  }
  return false;
}

}  // namespace

EntityEffectGenerator::~EntityEffectGenerator() {
  // The task is stopped before the lights it could move are deleted.
  mTask.DeactivateThread();
  FreeLights();
}

void EntityEffectGenerator::FreeLights() {
  // The loop takes each pointer by reference so that the slot itself becomes null, which makes a
  // repeated call harmless.
  for (EntityLight*& light : mLights) {
    if (!light) continue;
    light->Eliminate();
    delete light;
    light = nullptr;
  }
}

void EntityEffectGenerator::Init(EntityGeometry* owner, const VuvModel* model,
                                 const VekMatrix* matrix) {
  mCountdown = 0.0f;
  FreeLights();
  // These pointers are kept, not copied from, so what they point to has to outlive their use here.
  mOwner = owner;
  mModel = model;
  mMatrix = matrix;
}

// Uses the pose's joint if it has one for this bone, otherwise the bind matrix, then applies the
// owner's matrix, or mMatrix without an owner. Callers have checked the model, skeleton and
// mMatrix.
VekMatrix EntityEffectGenerator::BoneWorldMatrix(int32_t bone) const {
  const VuvSkeleton::Bone& b = mModel->GetSkeleton()->GetBone(uint32_t(bone));
  const VuvPose* pose = mOwner ? mOwner->GetPose() : nullptr;
  const VekMatrix* joint = pose ? pose->FindJointMatrix(b.nameHash) : nullptr;
  const VekMatrix& world = mOwner ? mOwner->GetMatrix() : *mMatrix;
  return (joint ? *joint : b.bind) * world;
}

void EntityEffectGenerator::InitLights(const EffectOwner& list) {
  FreeLights();
  const VuvSkeleton* bones = mModel ? mModel->GetSkeleton() : nullptr;
  if (!bones || !mMatrix) return;
  // The count is capped at the size of the list's arrays, so a larger one cannot run past them.
  const uint32_t listed = list.count < EffectOwner::kMaxLights ? list.count : EffectOwner::kMaxLights;
  int made = 0;
  for (uint32_t i = 0; i < bones->GetBoneCount() && made < kMaxLights; ++i) {
    const uint32_t hash = bones->GetBone(i).nameHash;
    uint32_t k = 0;
    while (k < listed && list.bones[k] != hash) ++k;
    if (k == listed) continue;
    EntityLight* light = EntityLightClass::Build(list.lights[k]);
    // A failed build uses up no slot, so the lights stay packed from 0, as the first-slot test in
    // _Update requires.
    if (!light) continue;
    mLights[made++] = light;
    light->SetStoredMatrix(BoneWorldMatrix(int32_t(i)));
    light->TurnOn();
  }
}

void EntityEffectGenerator::Update(float dt) {
  _Update(dt);
  if (mCountdown > 0.0f) mCountdown -= dt;
}

void EntityEffectGenerator::_Update(float dt) {
  // The lights fill their slots from the first, and a bone moves only the light of the slot
  // its counter stands on, which an empty slot stops: without a first light (most owners have
  // none) no bone would move anything, so the bones are not walked.
  const VuvSkeleton* bones = mModel ? mModel->GetSkeleton() : nullptr;
  if (!bones || !mLights[0] || !mMatrix) return;
  int32_t lightCounter = 0;
  int32_t secondCounter = 0;
  for (uint32_t i = 0; i < bones->GetBoneCount(); ++i) {
    ProcessJoint(bones->GetBone(i).nameHash, int32_t(i), dt, lightCounter, secondCounter);
  }
}

void EntityEffectGenerator::ProcessJoint(uint32_t boneHash, int32_t bone, float, int32_t& c,
                                         int32_t&) {
  if (!IsLightBone(boneHash) || c >= kMaxLights || !mMatrix) return;
  EntityLight* light = mLights[c];
  if (!light) return;
  light->SetStoredMatrix(BoneWorldMatrix(bone));
  // The counter advances only after a light has moved, so bones that are not light bones take no
  // slot.
  ++c;
}
