/*
 * Draws a soldier class with its weapon, posed by a pooled animator that can be lost between
 * frames. SetClass only records the class and drops the animator; Setup or the next visible
 * drawing borrows one, starts the idle action and caches the weapon models. Each drawing checks
 * ownership again, builds a pose on the scratch stack, renders weapon and body from it, then gives
 * the stack back.
 */
#include "ui/SoldierElement.h"

#include <cstddef>
#include <new>

#include "core/VekHash.h"
#include "core/VekRandom.h"
#include "entity/AnimationClock.h"
#include "entity/EntitySoldierClass.h"
#include "entity/GameModel.h"
#include "entity/SoldierAnimator.h"
#include "entity/SoldierAnimatorClass.h"
#include "render/VuvModel.h"
#include "render/VuvPose.h"
#include "render/VuvShadingState.h"
#include "render/VuvStack.h"
#include "weapon/WeaponClass.h"

namespace {

const uint32_t kWeaponJoint = VekTEMPHash("hp_weapons");

}  // namespace

SoldierElement::SoldierElement() { mVisible = false; }

uint32_t SoldierElement::OwnerId() const {
  // The element's own address names it as an animator's owner (only compared, never followed).
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this));
}

// Setting the same class again returns early, so the current animator keeps running. For a new
// class the pointer is merely dropped, which makes OwnsAnimator false and forces a new Borrow.
void SoldierElement::SetClass(const EntitySoldierClass* soldierClass) {
  if (soldierClass == mClass) return;
  mClass = soldierClass;
  mAnimator = nullptr;
  mSetUp = false;
}

// A non-null pointer proves nothing, since the pool may have reassigned the animator. The check
// uses the same pair, no soldier and this id, that Borrow passed to SetNewOwner.
bool SoldierElement::OwnsAnimator() const { return mAnimator && mAnimator->IsOwnedBy(nullptr, OwnerId()); }

// Needs mClass set; both callers test it first. On failure mAnimator is left null.
bool SoldierElement::Borrow() {
  SoldierAnimatorClass* pool = SoldierAnimatorClass::Get();
  mAnimator = pool ? pool->GetAnimator() : nullptr;
  if (mAnimator == nullptr) return false;
  ZephyrSkeletonShared* skeleton = mClass->mSkeleton ? mClass->mSkeleton : pool->GetSkeleton();
  mAnimator->SetNewOwner(OwnerId(), nullptr, skeleton, mClass->mUpperBodyMask, mClass->mLowerBodyMask,
                         1.0f, nullptr);
  return true;
}

void SoldierElement::FillWeaponModels() {
  for (int i = 0; i < kWeaponModels; ++i) {
    // Slots past the class's count are nulled: with two weapons, slots 2 and 3 become null and
    // keep nothing of an earlier class.
    const WeaponClass* weapon = i < mClass->GetWeaponCount() ? mClass->GetWeaponClass(i) : nullptr;
    mWeaponModels[i] = weapon ? weapon->model : nullptr;
  }
}

bool SoldierElement::Setup() {
  if (mClass == nullptr || OwnsAnimator()) return false;
  if (!Borrow()) return false;
  mAnimator->SetAction(kIdleState, mActionMatrix, mActionParameter, 0.0f);
  FillWeaponModels();
  mSetUp = true;
  return true;
}

void SoldierElement::SetSelected(bool selected) {
  if (!selected) {
    mSelected = false;
    mReloadTimer = 0.0f;
    return;
  }
  mReloadTimer -= AnimationClock::DeltaTime();
  if (mReloadTimer < 0.0f) {
    if (mAnimator) mAnimator->SetWeaponState(kReloadState);
    // A draw of 0.5 gives 3 + 2.5 = 5.5 seconds until the next gesture.
    mReloadTimer = 3.0f + 5.0f * VekRandom::GetGlobalFloat();
  }
  mSelected = true;
}

void SoldierElement::RenderUsingContext(const VekMatrix& matrix, const VuvColor& colour) {
  if (!mVisible || mClass == nullptr) return;
  mLastPosition = VekVector3{matrix[3].x, matrix[3].y, matrix[3].z};
  const VekMatrix m = ModelMatrix(matrix);
  const uint32_t top = VuvStack::sMemIdx;
  void* memory = VuvStack::Alloc(sizeof(VuvPose));
  if (!memory) return;  // the scratch stack is full: this drawing is skipped
  VuvPose* pose = new (memory) VuvPose();
  pose->ClearJoints();

  // A lost animator (the pool gave it to another owner, who sets its own action): a fresh one.
  if (!OwnsAnimator()) {
    if (Borrow()) {
      mAnimator->SetAction(kIdleState, mActionMatrix, mActionParameter, 0.0f);
      FillWeaponModels();
      mSetUp = true;
    }
  }
  if (mAnimator) {
    const WeaponClass* weapon =
        mCurrentWeapon < mClass->GetWeaponCount() ? mClass->GetWeaponClass(mCurrentWeapon) : nullptr;
    mAnimator->SetWeaponAnimationBank(weapon ? weapon->animationBank : 0);
    mAnimator->SetAction(kIdleState, mActionMatrix, mActionParameter, 0.0f);
    mAnimator->SetAimDirection(mAimDirection);
    mAnimator->SetupPose(*pose);
  }
  if (const VuvModel* weapon = mWeaponModels[mCurrentWeapon]) {
    // The joint is placed relative to the model, so multiplying by m carries the weapon along with
    // the body.
    if (const VekMatrix* hardPoint = pose->FindJointMatrix(kWeaponJoint)) {
      weapon->Render(*hardPoint * m, nullptr, colour, kRenderFlags, nullptr);
    }
  }
  if (const VuvModel* body = mModel ? mModel->GetVuvModel() : nullptr) {
    // The class's shading values (its skin) go to the model's two shading states for this
    // draw only; a class without a first value draws the model plain.
    VuvShadingPose shading;
    VuvShadingPose* shaded = mClass->ApplySkin(shading, body);
    body->Render(m, pose, colour, kRenderFlags, shaded);
    shading.Reset();
  }
  // Placement new has no matching delete, so the destructor is called by hand, before the restored
  // index lets the stack reuse this memory.
  pose->~VuvPose();
  VuvStack::sMemIdx = top;
}
