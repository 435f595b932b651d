#pragma once
// WalkerLegPair: one of a walker's one to three leg pairs: a left and a right foot (collision
// bodies of the walker's model), the hip joints above them and a clip blend of its own (unit 0
// the main clip over both legs, units 1 and 2 the left- and right-higher clips over the lift
// joints). Each update it probes the ground under both feet with vertical rays, leans into the
// lift clip of the higher foot and gives the height the body should take; around every
// world-matrix build it counter-rotates the hips so the legs stay upright under a pitched body.
// Pairs come from the "WalkerLegPair" pool. Main thread only.

#include <cstdint>

#include "core/VekAngle.h"
#include "core/VekMatrix.h"
#include "core/VekQuaternion.h"
#include "core/VekVector3.h"
#include "vehicle/WalkerAnimation.h"

class EntityWalkerClass;
class VuvPose;
struct WalkerLegPairInfo;

class WalkerLegPair {
 public:
  static constexpr float sWalkerFeetBlendMultiplier = 0.6f;  // lift per unit of height difference
  static constexpr float kLiftSmoothing = 0.4f;              // of the way to the target per probe

  // A pair over the walker's skeleton and static pose, from its definition's record.
  WalkerLegPair(const EntityWalkerClass& definition, ZephyrSkeleton<64>& skeleton,
                ZephyrPoseStatic<64>& pose, const WalkerLegPairInfo& record);
  ~WalkerLegPair();
  WalkerLegPair(const WalkerLegPair&) = delete;
  WalkerLegPair& operator=(const WalkerLegPair&) = delete;

  static WalkerLegPair* Create(const EntityWalkerClass& definition, ZephyrSkeleton<64>& skeleton,
                               ZephyrPoseStatic<64>& pose, const WalkerLegPairInfo& record);
  static void Destroy(WalkerLegPair* pair);

  // After the walker's first state: every unit drives every joint (weights 1, 0, 0) until the
  // first state change; how far forward the pair stands, from its feet under the pose.
  void InitDone(const VuvPose* pose);
  // Probes the ground under both feet (rays against terrain and static bodies from L above
  // to L below the base point, L the definition's probe height) and takes the heights.
  void SetupGroundCollision(const VekMatrix& walker, float bodyPitch, const VekVector3* footOffsets);
  // The heights under the left and the right foot relative to the base point: the slope, the
  // smoothed lift and the body height.
  void ApplyGroundHeights(float left, float right);
  // The pair's own masks again (unit 0 the legs, units 1 and 2 the lift joints).
  void StateChanged(int previousState);
  // Unit weights from the lift (only when the set plays its variants), then the blend into
  // the walker's static pose.
  void ApplyBlend();
  // Turns each hip against the body pitch (P the inverse pitch), so the leg keeps its
  // orientation relative to the root; RestoreJoints puts the exact rotations back.
  void CorrectJoints(const VekAngle& bodyPitch);
  void RestoreJoints();
  // Whether a contact's body is one of the pair's feet.
  bool FootTerrainCollision(int body) const { return body >= 0 && (body == mFootBody[0] || body == mFootBody[1]); }
  void Update(float dt) { mBlend->Update(dt); }
  float GetTurnState() { return mBlend->GetTurnState(); }
  void SetFrameState(float frame) { mBlend->SetFrameState(frame); }
  void ResetTurnState() { mBlend->ResetTurnState(); }
  void SetTerrainHeight(int, float) {}
  void UpdateDone() {}
  void Kill() {}

  WalkerBlend& GetBlend() { return *mBlend; }
  float GetFootCenterZ() const { return mFootCenterZ; }
  float GetGroundHeight(int side) const { return mGroundHeight[side & 1]; }
  float GetLiftBlend() const { return mLiftBlend; }
  void SetLiftBlend(float lift) { mLiftBlend = lift; }
  float GetBodyHeight() const { return mBodyHeight; }
  float GetGroundSlope() const { return mGroundSlope; }
  int GetFootBody(int side) const { return mFootBody[side & 1]; }
  int GetHipJoint(int side) const { return mHipJoint[side & 1]; }
  uint64_t GetLegMask() const { return mLegMask; }
  uint64_t GetLiftMask() const { return mLiftMask; }

 private:
  const EntityWalkerClass& mDefinition;
  ZephyrSkeleton<64>& mSkeleton;
  ZephyrPoseStatic<64>& mPose;
  float mFootCenterZ = 0.0f;
  float mGroundHeight[2] = {0.0f, 0.0f};
  WalkerBlend* mBlend = nullptr;
  uint64_t mLegMask = 0;
  uint64_t mLiftMask = 0;
  int32_t mFootBody[2] = {-1, -1};
  int32_t mHipJoint[2] = {-1, -1};
  VekQuaternion mHipCorrection[2];
  VekQuaternion mHipSaved[2];
  float mLiftBlend = 0.0f;
  float mBodyHeight = 0.0f;
  float mGroundSlope = 0.0f;
};
