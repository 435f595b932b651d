// Footsteps of a soldier whose feet are animated: the drawn pose's feet are watched for a
// foot that sinks (the foot-lift sound) and rises again (a footstep when it was on the
// ground), with a footprint and, wading, a splash. Also the class's looping sounds.
#include "entity/EntitySoldier.h"

#include <cmath>

#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "effects/DecalManager.h"
#include "effects/WaterEffect.h"
#include "entity/EntitySoldierClass.h"
#include "entity/GameHooks.h"
#include "render/VuvPose.h"
#include "world/VuvTerrain.h"
#include "world/VuvWater.h"

namespace {

constexpr float kFootMove = 0.01f;          // metres a foot must sink or rise between poses
constexpr float kWadeSpeedSquared = 4.5f;   // (m/s)^2 above which wading feet splash
constexpr float kFootprintSize = 0.15f;     // metres
constexpr float kRootWaterMargin = 0.5f;    // metres above the root joint that still wades
constexpr float kTinyFlatSquared = 1e-12f;  // a ground velocity too short to give a heading

}  // namespace

void EntitySoldier::UpdateFoleyFX(const VuvPose& pose, const VekMatrix& m) {
  if (!IsOnGround() || IsFirstPersonView()) return;
  static const uint32_t kFootKeys[2] = {VekTEMPHash("bone_l_foot"), VekTEMPHash("bone_r_foot")};
  const VekMatrix* feet[2] = {pose.FindJointMatrix(kFootKeys[0]),
                              pose.FindJointMatrix(kFootKeys[1])};
  if (!feet[0] || !feet[1]) return;  // a skeleton without feet makes no steps
  const float height[2] = {feet[0]->GetTranslation().y, feet[1]->GetTranslation().y};

  // Footprints point where the controls steer: forward along Z, strafing along -X.
  VekVector3 direction = m.GetZAxis() * std::fabs(GetAxis(kAxisForward)) -
                         m.GetXAxis() * std::fabs(GetAxis(kAxisStrafe));
  if (SquaredLength(direction) < 0.01f) direction = m.GetZAxis();

  const VekVector3& position = m.GetTranslation();
  bool wet = false;
  if (SquaredLength(mVelocity) > kWadeSpeedSquared) {
    const VekMatrix* root = pose.FindJointMatrix(VekTEMPHash("bone_root"));
    const float rootY =
        (root ? m.ApplyTransform(root->GetTranslation()).y : position.y) + kRootWaterMargin;
    float surface = 0.0f;
    wet = VuvWater::GetWaterHeight(GetPosition(), surface) && surface > GetPosition().y &&
          surface < rootY;
  }

  mFoleyFlags &= static_cast<uint16_t>(~(kFoleyStepLeft | kFoleyStepRight));
  static constexpr uint16_t kLift[2] = {kFoleyLiftLeft, kFoleyLiftRight};
  static constexpr uint16_t kStep[2] = {kFoleyStepLeft, kFoleyStepRight};
  for (int foot = 0; foot < 2; ++foot) {
    const float previous = mPrevFootHeight[foot];
    if (previous - height[foot] > kFootMove && !(mFoleyFlags & kLift[foot])) {
      mFoleyFlags |= kLift[foot];
      mClass->mStepSound.Play(&position, &mVelocity, false, true);
    } else if ((mFoleyFlags & kLift[foot]) && height[foot] - previous > kFootMove) {
      mFoleyFlags &= static_cast<uint16_t>(~kLift[foot]);
      // Shuffling with a raised foot is no step: only a foot that was down counts.
      if (previous < kFootGroundHeight) {
        PlayFootstep(0.0f, foot, position, mVelocity);
        mFoleyFlags |= kStep[foot];
        if (GameHooks::MakesLocalEffects()) {
          VekVector3 print = m.ApplyTransform(feet[foot]->GetTranslation());
          print.y = VuvTerrain::GetInterpolatedHeight(print.x, print.z);
          DecalManager::AddDirectionalDecal(VekHash("decal_soldier_footprint").Get(), print,
                                            direction, kFootprintSize);
          if (wet) {
            VekVector3 flat = mVelocity - mGroundNormal * DotProduct(mVelocity, mGroundNormal);
            if (SquaredLength(flat) > kTinyFlatSquared) flat = Normalize(flat);
            WaterEffect::AddDirectionalWaterEffect(mClass->mWaterFootstepEffect, GetPosition(),
                                                   flat);
          }
        }
      }
    }
  }
  mPrevFootHeight[0] = height[0];
  mPrevFootHeight[1] = height[1];
}

void EntitySoldier::UpdateLoopSounds() {
  const VekVector3& position = GetPosition();
  if (mIdleSoundHandle.IsPlaying()) {
    mIdleSoundHandle.Update(position, mVelocity);
  } else {
    mIdleSoundHandle.Play(mClass->mIdleSound, position, mVelocity);
  }
  if (IsAlive() && GetCurHealth() <= mClass->mLowHealthThreshold * GetMaxHealth()) {
    if (!mLowHealthSoundHandle.IsPlaying()) {
      mLowHealthSoundHandle.Play(mClass->mLowHealthSound, position, mVelocity);
    }
  } else {
    mLowHealthSoundHandle.Stop();
  }
}
