#pragma once
// GorvakElement: the spawn screen's preview of the Gorvak. It runs its own skeleton and poses on
// the class's shared skeleton and a small copy of the Gorvak's state machine: it starts rolled up
// as a ball (state 12), folds (11) when selected in idle or unfolding and unfolds (13) when
// deselected while folding or rolling; each state plays its class clip from the start at 30
// frames a second. Before every drawing the roll joint is turned about the ball's centre (in
// roll) or the body joint about its pivot (in the other states); with the preview's fixed
// corrections both leave the pose as the clip gives it. Main thread only.

#include "anim/ZephyrPoseDyn.h"
#include "anim/ZephyrPoseStatic.h"
#include "anim/ZephyrSkeleton.h"
#include "anim/ZephyrTransform.h"
#include "render/VuvPose.h"
#include "ui/EntityElement.h"

class EntityGorvakClass;

class GorvakElement : public EntityElement {
 public:
  static constexpr int kIdle = 0, kDead = 4, kFold = 11, kRoll = 12, kUnfold = 13;
  static constexpr float kClipRate = 30.0f;
  static constexpr uint32_t kRenderFlags = 0x4000000;
  static constexpr float kScaleFactor = 0.9f;  // the Gorvak stands smaller than a soldier

  GorvakElement() = default;
  ~GorvakElement() override;

  // The class shown (the owner also sets the model); Setup binds it.
  void SetClass(const EntityGorvakClass* gorvakClass) { mClass = gorvakClass; }
  const EntityGorvakClass* GetClass() const { return mClass; }

  // Opens the skeleton and poses on the class's shared skeleton and starts rolled up; false
  // without a class.
  bool Setup() override;
  bool Update(float dt) override;
  VekVector3 GetPos() const override { return VekVector3{0.0f, 0.0f, 0.0f}; }
  void SetScale(float scale) override { mScale = kScaleFactor * scale; }
  void SetSelected(bool selected) override { UpdateState(selected); }
  void RenderUsingContext(const VekMatrix& matrix, const VuvColor& colour) override;

  // The state machine: a state's clip from its start (state 4, dead, only stores the number);
  // the next state of the Gorvak's table for an input; folding and unfolding with selection.
  void SetState(int state);
  void NextState(int input);
  void UpdateState(bool selected);

  int GetState() const { return mState; }
  float GetStateTime() const { return mStateTime; }
  const ZephyrPoseDyn<32>& GetDynamicPose() const { return mDynamicPose; }
  // The state's clip length in seconds (frames at 30 a second); 0 without a clip.
  float ClipDuration(int state) const;

 private:
  void CorrectJoints();
  void RestoreJoints();
  void BuildWorldMatrices();
  bool ValidJoint(int joint) const;

  VuvPose mRenderPose;
  const EntityGorvakClass* mClass = nullptr;
  float mStateTime = 0.0f;
  int mState = kRoll;
  ZephyrSkeleton<32> mSkeleton;
  ZephyrPoseStatic<32> mStaticPose;
  ZephyrPoseDyn<32> mDynamicPose;
  float mRollCosine = 1.0f, mRollSine = 0.0f;  // about X, the roll joint in roll
  VekVector3 mJointOffset{0.0f, 0.0f, 0.0f};
  float mYawCosine = 1.0f, mYawSine = 0.0f;      // about Y, the body joint in the other states
  float mPitchCosine = 1.0f, mPitchSine = 0.0f;  // about X, the same
  VekVector3 mPivot{0.0f, 0.0f, 0.0f};
  // The corrected joint as it was, put back exactly (products by conjugates drift).
  ZephyrTransform mSavedJoint;
  int mCorrectedJoint = -1;
};
