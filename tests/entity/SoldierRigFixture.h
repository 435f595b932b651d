#pragma once
// The standard soldier rig read into the animation table, a test soldier behind the
// read-only view, and the frame values animation reads (set by the test).

#include <gtest/gtest.h>

#include <cstdint>

#include "tools/anim/SoldierRig.h"
#include "tools/chunk/ChunkWriter.h"
#include "entity/AnimationClock.h"
#include "entity/SoldierAnimView.h"
#include "entity/SoldierAnimatorClass.h"
#include "entity/SoldierAnimatorLowResClass.h"
#include "render/VuvAnimation.h"
#include "render/VuvRenderer.h"
#include "support/AnimationWrappers.h"

namespace rig_test {

inline float gDeltaTime = 0.0f;
inline float gClientDeltaTime = 0.0f;
inline uint32_t gTurn = 0;
inline bool gFrameLock = false;

// Reads the rig's banks whose bits are set into the animation table.
inline void LoadRig(uint32_t banks = (1u << kRigBankCount) - 1) {
  ChunkWriter w;
  WriteSoldierRig(w, banks);
  ReadAnimationWrappers(w);
}

// A soldier as animation sees it.
class TestSoldier : public SoldierAnimView {
 public:
  int GetState() const override { return state; }
  float GetStateTime() const override { return stateTime; }
  const VekMatrix& GetMatrix() const override { return matrix; }
  VekVector3 GetVelocity() const override { return velocity; }
  uint32_t GetPilotPose() const override { return pilotPose; }
  const Controllable* GetRiddenControllable() const override { return ridden; }
  bool IsFirstPersonTracked() const override { return firstPerson; }
  const ZephyrSkeletonShared* GetLowResSkeleton() const override { return lowResSkeleton; }
  const SoldierAnimatorLowRes* GetLastLowResAnimator() const override { return lastLowRes; }

  TestSoldier() { matrix.Reset(); }

  int state = 0;
  float stateTime = 0.0f;
  VekMatrix matrix;
  VekVector3 velocity{0, 0, 0};
  uint32_t pilotPose = 0;
  const Controllable* ridden = nullptr;
  bool firstPerson = false;
  const ZephyrSkeletonShared* lowResSkeleton = nullptr;
  const SoldierAnimatorLowRes* lastLowRes = nullptr;
};

// For tests outside RigTest that draw soldiers: the clock hooks on the variables above (at 30
// frames a second), the rig read into an empty animation table, and the soldier animation
// tables made again over its banks. The test ends with AnimationClock::Reset and
// VuvAnimation::ClearTable.
inline void UseRigAnimation() {
  VuvAnimation::ClearTable();
  AnimationClock::deltaTime = [] { return 1.0f / 30.0f; };
  AnimationClock::clientDeltaTime = [] { return 1.0f / 30.0f; };
  AnimationClock::turnNumber = [] { return gTurn; };
  AnimationClock::frameLock = [] { return false; };
  LoadRig();
  SoldierAnimatorClass::Destroy();
  SoldierAnimatorClass::Create();
  SoldierAnimatorClass::_PostLoad();
}

// Each test starts with an empty animation table, the clock hooks on the variables above
// and frame 100.
class RigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VuvAnimation::ClearTable();
    AnimationClock::deltaTime = [] { return gDeltaTime; };
    AnimationClock::clientDeltaTime = [] { return gClientDeltaTime; };
    AnimationClock::turnNumber = [] { return gTurn; };
    AnimationClock::frameLock = [] { return gFrameLock; };
    gDeltaTime = gClientDeltaTime = 1.0f / 30.0f;
    gTurn = 1;
    gFrameLock = false;
    VuvRenderer::SetFrameNumber(100);
  }
  void TearDown() override {
    SoldierAnimatorClass::Destroy();
    SoldierAnimatorLowResClass::Destroy();
    AnimationClock::Reset();
    VuvAnimation::ClearTable();
  }
  // The next renderer frame and network turn.
  static void NextFrame() {
    VuvRenderer::SetFrameNumber(VuvRenderer::GetFrameNumber() + 1);
    ++gTurn;
  }
};

}  // namespace rig_test
