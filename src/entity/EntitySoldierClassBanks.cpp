// The animation banks of a soldier type beyond the standard ones: its own low-detail bank,
// the scaling of its skeleton's root joint and the small-soldier mode, which swaps every
// type's skeleton for the small creature's bank.
#include "entity/EntitySoldierClass.h"

#include "core/VekHash.h"
#include "entity/SoldierAnimatorClass.h"
#include "entity/SoldierAnimatorLowResClass.h"
#include "anim/ZephyrSkeletonShared.h"
#include "render/VuvAnimation.h"

namespace {

constexpr const char* kSmallSoldierBank = "zar_inf_mokk";
constexpr const char* kSmallSoldierLowResBank = "zar_inf_mokk_lowres";
constexpr float kSmallSoldierRootScale = 0.6f;

}  // namespace

void EntitySoldierClass::SetLowResAnimationBank(const char* value) {
  VuvAnimation* bank = VuvAnimation::Find(VekHash(value).Get());
  if (!bank || !SoldierAnimatorClass::FitsSoldierPose(bank->GetSkeleton(), value)) return;
  mLowResSkeleton = bank->GetSkeleton();
  SoldierAnimatorLowResClass::AddBank(*bank);
}

bool EntitySoldierClass::HasOwnScaledSkeleton() const {
  // The standard skeleton is shared by every type that names no bank of its own: scaling it
  // would shrink them all.
  if (!mSkeleton || mRootJointScale == 1.0f) return false;
  const SoldierAnimatorClass* animation = SoldierAnimatorClass::Get();
  return !animation || animation->GetSkeleton() != mSkeleton;
}

void EntitySoldierClass::ApplyRootJointScale() {
  if (HasOwnScaledSkeleton()) mSkeleton->SetJointScale(VekTEMPHash("bone_root"), mRootJointScale);
}

void EntitySoldierClass::ApplyLowResPelvisScale() {
  if (!mLowResSkeleton || mLowResPelvisScale == 1.0f) return;
  // The first low-detail set's skeleton is every plain type's: it is never scaled.
  const SoldierAnimatorLowResClass* standard = SoldierAnimatorLowResClass::GetHead();
  if (standard && standard->GetSkeleton() == mLowResSkeleton) return;
  // Any other low-detail skeleton is a bank's own, which the level's animation record lets the
  // type scale (the animators only read it).
  const_cast<ZephyrSkeletonShared*>(mLowResSkeleton)
      ->SetJointScale(VekTEMPHash("bone_pelvis"), mLowResPelvisScale);
}

void EntitySoldierClass::SetupSmallSoldier() {
  VuvAnimation* bank = VuvAnimation::Find(VekHash(kSmallSoldierBank).Get());
  if (!bank || !SoldierAnimatorClass::FitsSoldierPose(bank->GetSkeleton(), kSmallSoldierBank)) {
    return;
  }
  mSkeleton = bank->GetSkeleton();
  mAnimBankInfo = bank->GetBank();
  SoldierAnimatorClass::SetupJointTransformAnimationFlag(mSkeleton);
  SoldierAnimatorClass::SetupBodyMasks(mSkeleton, mUpperBodyMask, mLowerBodyMask);
  mRootJointScale = kSmallSoldierRootScale;
  ApplyRootJointScale();
  VuvAnimation* lowRes = VuvAnimation::Find(VekHash(kSmallSoldierLowResBank).Get());
  if (lowRes &&
      SoldierAnimatorClass::FitsSoldierPose(lowRes->GetSkeleton(), kSmallSoldierLowResBank)) {
    mLowResSkeleton = lowRes->GetSkeleton();
    SoldierAnimatorLowResClass::AddBank(*lowRes);
  }
}
