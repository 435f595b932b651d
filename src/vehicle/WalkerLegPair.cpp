/*
 * Fits one pair of walker legs to the ground and to the pitch of the body. Two ground probes give
 * a height under each foot; from these come the body height and a smoothed lift value, which
 * ApplyBlend turns into weights for the raised-foot clips before writing the legs into the shared
 * pose. CorrectJoints then turns the hips in that pose against the body's pitch, and RestoreJoints
 * puts them back, so the two must be called as a pair.
 */
#include "vehicle/WalkerLegPair.h"

#include <algorithm>
#include <cmath>

#include "collision/CollisionManager.h"
#include "collision/CollisionObjectType.h"
#include "vehicle/EntityWalkerClass.h"
#include "vehicle/VehiclePools.h"

namespace {

// Equals the inverse only for a quaternion of unit length.
VekQuaternion Conjugate(const VekQuaternion& q) { return {-q.x, -q.y, -q.z, q.w}; }

}  // namespace

WalkerLegPair::WalkerLegPair(const EntityWalkerClass& definition, ZephyrSkeleton<64>& skeleton,
                             ZephyrPoseStatic<64>& pose, const WalkerLegPairInfo& record)
    : mDefinition(definition), mSkeleton(skeleton), mPose(pose) {
  // Three units: the main clip, left foot higher and right foot higher. The result can be null,
  // which the methods that use the blend check for.
  mBlend = WalkerBlend::Create(3, skeleton);
  mLegMask = record.mLegMask[0] | record.mLegMask[1];
  mLiftMask = record.mLiftMask[0] | record.mLiftMask[1];
  for (int side = 0; side < 2; ++side) {
    mFootBody[side] = record.mFootBody[side];
    mHipJoint[side] = record.mHipJoint[side];
  }
  StateChanged(0);
}

WalkerLegPair::~WalkerLegPair() { WalkerBlend::Destroy(mBlend); }

WalkerLegPair* WalkerLegPair::Create(const EntityWalkerClass& definition, ZephyrSkeleton<64>& skeleton,
                                     ZephyrPoseStatic<64>& pose, const WalkerLegPairInfo& record) {
  return VehiclePools::LegPair().New<WalkerLegPair>(definition, skeleton, pose, record);
}

void WalkerLegPair::Destroy(WalkerLegPair* pair) { VehiclePools::LegPair().Delete(pair); }

void WalkerLegPair::InitDone(const VuvPose* pose) {
  // Opens the masks to all joints, replacing those the constructor set; the next StateChanged
  // narrows them to the legs again.
  if (mBlend) {
    mBlend->SetWeight(0, 1.0f);
    mBlend->SetWeight(1, 0.0f);
    mBlend->SetWeight(2, 0.0f);
    for (int i = 0; i < 3; ++i) mBlend->SetMask(i, ~uint64_t(0));
  }
  const CollisionModel& model = mDefinition.GetCollisionModel();
  float z[2] = {0.0f, 0.0f};
  for (int side = 0; side < 2; ++side) {
    // A foot without a body counts as z 0 in the average below.
    if (model.GetBody(mFootBody[side])) z[side] = model.GetLocalMatrix(mFootBody[side], pose).GetTranslation().z;
  }
  mFootCenterZ = 0.5f * (z[0] + z[1]);
}

void WalkerLegPair::SetupGroundCollision(const VekMatrix& walker, float bodyPitch, const VekVector3* footOffsets) {
  const float L = mDefinition.mGroundProbeHeight;
  VekVector3 base = walker.GetTranslation();
  // Shifts the probe origin for the pitched body: with mFootCenterZ 2 and a bodyPitch of 0.1 it
  // drops by 2 * sin(0.2), about 0.4.
  base.y -= mFootCenterZ * std::sin(2.0f * bodyPitch);
  float height[2];
  for (int k = 0; k < 2; ++k) {
    VekVector3 start = base + walker.GetXAxis() * footOffsets[k].x + walker.GetZAxis() * footOffsets[k].z;
    start.y += L;
    CollisionObject* hit = nullptr;
    VekVector3 normal{0.0f, 1.0f, 0.0f};
    const float t = CollisionManager::RayHit(start, {0.0f, -1.0f, 0.0f}, 2.0f * L, hit, &normal, nullptr, 0,
                                             kCollisionTerrain | kCollisionStatic, false);
    // The ray starts L above the foot's point and is 2L long, so t = 0 gives L, t = 0.5 gives 0
    // and t = 1 gives -L.
    height[k] = L * (1.0f - 2.0f * t);
  }
  ApplyGroundHeights(height[0], height[1]);
}

void WalkerLegPair::ApplyGroundHeights(float left, float right) {
  const float L = mDefinition.mGroundProbeHeight;
  mGroundHeight[0] = left;
  mGroundHeight[1] = right;
  mGroundSlope = left - right;
  const float target = std::clamp(-mGroundSlope * sWalkerFeetBlendMultiplier, -1.0f, 1.0f);
  // Moves a fixed share of the way on each call, whatever time has passed, so the call rate sets
  // how fast the legs adapt. This runs before the averaging branch returns, so both body height
  // modes get it.
  mLiftBlend += (target - mLiftBlend) * kLiftSmoothing;
  if (mDefinition.mLevelOnAverage) {
    mBodyHeight = 0.5f * (left + right);
    return;
  }
  const float lo = std::min(left, right);
  const float hi = std::max(left, right);
  mBodyHeight = lo;
  // The body follows the lower foot's ground until the higher one rises past half the probe
  // height, and the higher one fully from 0.9 of it.
  if (hi > 0.5f * L && L > 0.0f) {
    // With L = 2, lo = 0 and hi = 1.4, f is 0.4 / 0.8 = 0.5 and the body stands at 0.7. The test
    // on L above keeps this from dividing by 0.
    const float f = std::min((hi - 0.5f * L) / (0.4f * L), 1.0f);
    mBodyHeight = lo + f * (hi - lo);
  }
}

void WalkerLegPair::StateChanged(int) {
  if (!mBlend) return;
  mBlend->SetMask(0, mLegMask);
  mBlend->SetMask(1, mLiftMask);
  mBlend->SetMask(2, mLiftMask);
}

void WalkerLegPair::ApplyBlend() {
  if (!mBlend) return;
  float left = 0.0f, right = 0.0f;
  // The sign picks the variant and the size is its weight: -0.4 gives the left one 0.4 and the
  // right one 0. With only the main unit active both stay at 0.
  if (mBlend->mActiveUnits > 1 && mLiftBlend < 0.0f) {
    left = -mLiftBlend;
  } else if (mBlend->mActiveUnits > 1 && mLiftBlend > 0.0f) {
    right = mLiftBlend;
  }
  mBlend->SetWeight(0, 1.0f);
  mBlend->SetWeight(1, left);
  mBlend->SetWeight(2, right);
  mBlend->Blend(mPose);
}

void WalkerLegPair::CorrectJoints(const VekAngle& bodyPitch) {
  const ZephyrSkeletonShared* shared = mSkeleton.GetShared();
  if (!shared) return;
  // The sine and cosine go straight into the quaternion, so the hips turn by twice the angle they
  // belong to, about x.
  const VekQuaternion P(-bodyPitch.sine, 0.0f, 0.0f, bodyPitch.cosine);
  for (int side = 0; side < 2; ++side) {
    const int j = mHipJoint[side];
    if (j < 0 || j >= shared->GetJointCount()) continue;
    VekQuaternion& rotation = mPose.GetTransform(j).rotation;
    mHipSaved[side] = rotation;
    VekQuaternion Q = rotation;
    // Q gathers the rotations from the hip up to, but not including, joint 0, so the correction is
    // made in the root's frame.
    for (int p = shared->GetJoint(j).parent; p > 0; p = shared->GetJoint(p).parent) {
      Q = mPose.GetTransform(p).rotation * Q;
    }
    // Since Q * C equals P * Q, multiplying the hip's own rotation by C turns the whole leg by P
    // as seen from the root, and the parent joints stay untouched.
    const VekQuaternion C = Conjugate(Q) * P * Q;
    mHipCorrection[side] = C;
    rotation = rotation * C;
  }
}

void WalkerLegPair::RestoreJoints() {
  const ZephyrSkeletonShared* shared = mSkeleton.GetShared();
  if (!shared) return;
  // Undone in reverse order: if both sides name the same joint, side 1 saved a rotation side 0 had
  // already corrected, and side 0's copy must be written last.
  for (int side = 1; side >= 0; --side) {
    const int j = mHipJoint[side];
    if (j < 0 || j >= shared->GetJointCount()) continue;
    // The rotation the correction found, exactly: multiplying by the conjugate would drift by
    // rounding, and the simulation pose must come back unchanged.
    mPose.GetTransform(j).rotation = mHipSaved[side];
  }
}
