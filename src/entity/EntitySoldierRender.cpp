// The low-detail draw of a soldier: the class's low-detail model on the cheap 11-clip
// animator set, with the rolls, throws and tumbles the set has no clip for turned in code.
#include "entity/EntitySoldier.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/VekHash.h"
#include "entity/EntitySoldierClass.h"
#include "entity/GameModel.h"
#include "entity/SoldierAnimatorLowRes.h"
#include "entity/SoldierAnimatorLowResClass.h"
#include "effects/WaterEffect.h"
#include "render/VuvPose.h"
#include "world/VuvWater.h"

namespace {

constexpr int kFlailClip = 3;          // "humanlz_rifle_stand_flail"
constexpr float kRollRise = 0.5f;      // metres a rolling body floats
constexpr float kFlailRise = 1.0f;     // metres a flailing body floats
constexpr float kRollSpinRate = 8.0f;  // radians per second about X while rolling
constexpr float kStillFlight = 0.0001f;

}  // namespace

VekMatrix EntitySoldier::LowDetailMatrix(const VekMatrix& m, int clip) const {
  VekMatrix body = m;
  VekMatrix turn;
  switch (mState) {
    case SoldierState::RollRight:
    case SoldierState::RollLeft: {
      const float side = mState == SoldierState::RollRight ? -0.5f : 0.5f;
      turn.SetRotateX(kRollSpinRate * mStateTime + 1.0f);
      turn.RotateY(side * std::numbers::pi_v<float>);
      body = turn * m;
      VekVector3 at = body.GetTranslation();
      at.y += kRollRise;
      body.SetTranslation(at);
      return body;
    }
    case SoldierState::Thrown:
    case SoldierState::Tumble: {
      // Spin about the body's axis across its flight, faster the faster it flies.
      const float across = std::fabs(mVelocity.x) + std::fabs(mVelocity.z);
      VekVector3 axis{DotProduct(m.GetZAxis(), mVelocity), 0.0f,
                      -DotProduct(m.GetXAxis(), mVelocity)};
      if (across <= kStillFlight || SquaredLength(axis) <= 0.0f) axis = VekVector3{1.0f, 0.0f, 0.0f};
      const float rate = std::clamp(2.0f * across, 2.0f, 6.0f);
      turn.SetRotateArbitraryAxis(mStateTime * rate, axis);
      body = turn * m;
      break;
    }
    default: break;
  }
  if (clip == kFlailClip) {
    VekVector3 at = body.GetTranslation();
    at.y += kFlailRise;
    body.SetTranslation(at);
  }
  return body;
}

void EntitySoldier::RenderLowDetail(const VekMatrix& m, float alpha, uint32_t flags) {
  const GameModel* model = mClass->mLowResModel;
  if (!model) return;
  mLowResAnimator = SoldierAnimatorLowResClass::GetAnimator(mAnimView);
  if (!mLowResAnimator) return;
  const VuvPose& pose = mLowResAnimator->GetPose();
  // Terrain light comes with the terrain's light map; until then soldiers are fully lit.
  const uint8_t a = static_cast<uint8_t>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f);
  const VuvColor colour{255, 255, 255, a};
  model->Render(0, alpha, LowDetailMatrix(m, mLowResAnimator->GetClipIndex()), &pose, colour,
                flags, nullptr);
}

void EntitySoldier::UpdateWading(const VuvPose& pose, const VekMatrix& m) {
  float surface = 0.0f;
  if (!VuvWater::GetWaterHeight(GetPosition(), surface)) {
    mFlags &= static_cast<uint8_t>(~(kFlagLeftFootWet | kFlagRightFootWet));
    return;
  }
  static const uint32_t kFootKeys[2] = {VekTEMPHash("bone_r_foot"), VekTEMPHash("bone_l_foot")};
  static constexpr uint8_t kWet[2] = {kFlagRightFootWet, kFlagLeftFootWet};
  const bool moving = SquaredLength(mVelocity) > 0.0f;
  for (int foot = 0; foot < 2; ++foot) {
    const VekMatrix* joint = pose.FindJointMatrix(kFootKeys[foot]);
    if (!joint) continue;
    const VekVector3 at = m.ApplyTransform(joint->GetTranslation());
    if (at.y < surface) {
      if (!(mFlags & kWet[foot]) && moving) {
        WaterEffect::AddWaterEffect(mClass->mWaterWadeEffect, VekVector3{at.x, surface, at.z});
      }
      mFlags |= kWet[foot];
    } else {
      mFlags &= static_cast<uint8_t>(~kWet[foot]);
    }
  }
}
