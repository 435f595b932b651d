// The walker's movement machine on the walker rig: the state table, moving by root motion only,
// reversal mid-step, turn clips that consume the pending turn, dying, and the body's height on
// one leg pair. Stepped at 20 updates per second.

#include "vehicle/WalkerMotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "tools/anim/WalkerRig.h"
#include "tools/chunk/ChunkWriter.h"
#include "collision/CollisionBodyMesh.h"
#include "collision/CollisionMesh.h"
#include "tools/collision/CollisionMeshWriter.h"
#include "tests/collision/CollisionWorldFixture.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "render/VuvAnimation.h"
#include "support/AnimationWrappers.h"
#include "support/ArenaHeap.h"
#include "support/ExactBuffer.h"
#include "support/LogCapture.h"
#include "vehicle/EntityWalkerClass.h"
#include "vehicle/WalkerAnimation.h"
#include "vehicle/WalkerLegPair.h"

namespace {

constexpr float kDt = 0.05f;

class WalkerStates : public collision_world_test::CollisionWorld {
 protected:
  void SetUp() override {
    CollisionWorld::SetUp();
    EntityClass::UnlinkAll();
    VuvAnimation::ClearTable();
    EntityWalkerClass::ResetReadingState();
    ChunkWriter w;
    WriteWalkerRig(w, "rig");
    ReadAnimationWrappers(w);
    root = std::make_unique<EntityWalkerClass>(VekHash("walker").Get());
    type.reset(static_cast<EntityWalkerClass*>(root->Derive(VekHash("strider").Get())));
    Define(*type, 2);
  }
  void TearDown() override {
    motion.reset();
    type.reset();
    root.reset();
    EntityClass::UnlinkAll();
    VuvAnimation::ClearTable();
    CollisionMesh::ClearAll();
    CollisionWorld::TearDown();
  }
  static void Define(EntityWalkerClass& d, int pairs) {
    d.SetProperty(EntityWalkerClass::kAnimationName, "rig");
    d.SetProperty(EntityWalkerClass::kLegPairCount, std::to_string(pairs).c_str());
    const char* hips[2][2] = {{"hip_fl", "hip_fr"}, {"hip_rl", "hip_rr"}};
    const char* lifts[2][2] = {{"lift_fl", "lift_fr"}, {"lift_rl", "lift_rr"}};
    for (int p = 0; p < pairs; ++p) {
      d.SetProperty(EntityWalkerClass::kWalkerLegPair, "");
      d.SetProperty(0x03fd0638, hips[p][0]);
      d.SetProperty(0xc42be48d, hips[p][1]);
      d.SetProperty(0x580f4d75, lifts[p][0]);
      d.SetProperty(0x9eb9fc8e, lifts[p][1]);
    }
  }
  WalkerMotion& Make() {
    motion = std::make_unique<WalkerMotion>(*type);
    motion->EnterStopState();
    motion->InitDone(nullptr);
    return *motion;
  }
  // One update with the requests held; returns the state after it.
  int Step(float forward, float turn, bool dead = false) {
    motion->UpdateState(kDt, forward, turn, dead, world, velocity);
    return motion->GetState();
  }
  std::vector<uint8_t> Pose() {
    std::vector<uint8_t> out(sizeof(ZephyrTransform) * kWalkerRigJointCount);
    for (int j = 0; j < kWalkerRigJointCount; ++j) {
      std::memcpy(&out[sizeof(ZephyrTransform) * j], &motion->GetStaticPose().GetTransform(j), sizeof(ZephyrTransform));
    }
    return out;
  }

  ArenaHeap heap{16 << 20};
  std::unique_ptr<EntityWalkerClass> root;
  std::unique_ptr<EntityWalkerClass> type;
  std::unique_ptr<WalkerMotion> motion;
  VekMatrix world = gMatrixIdentity;
  VekVector3 velocity{0.0f, 0.0f, 0.0f};
};

}  // namespace

TEST_F(WalkerStates, StateTableAndRefusedStates) {
  const int32_t expected[11][7] = {{0, 0, 5, 9, 1, 2, 3},    {0, 0, 5, 9, 0, 0, 3},   {0, 0, 5, 10, 0, 0, 3},
                                   {4, 4, 4, 4, 4, 4, 4},    {4, 4, 4, 4, 4, 4, 4},   {9, 0, 7, 10, 9, 9, 3},
                                   {10, 0, 8, 9, 10, 10, 3}, {10, 5, 8, 8, 10, 10, 3}, {9, 6, 7, 7, 9, 9, 3},
                                   {0, 5, 5, 8, 1, 2, 3},    {0, 6, 5, 7, 1, 2, 3}};
  for (int s = 0; s < 11; ++s) {
    for (int c = 0; c < 7; ++c) EXPECT_EQ(WalkerMotion::sStateTable[s][c], expected[s][c]) << s << " " << c;
  }
  WalkerMotion& m = Make();
  ASSERT_TRUE(m.IsOpen());
  EXPECT_EQ(m.GetLegPairCount(), 2);
  // The body's units leave both pairs' legs alone.
  EXPECT_EQ(m.GetBodyJointMask() & 0b11111111111100u, 0u);
  LogCapture log;
  EXPECT_FALSE(m.SetState(11));
  EXPECT_FALSE(m.SetState(-1));
  EXPECT_EQ(log.Count(), 2u);
  EXPECT_EQ(m.GetState(), 0);
}

// 5 x |forward| above |turn| walks: 0.3 against 1.0 does, 0.2 does not.
TEST_F(WalkerStates, MovingThreshold) {
  Make();
  EXPECT_EQ(Step(0.2f, 1.0f), 0);
  EXPECT_EQ(Step(0.3f, 1.0f), 5);
  EXPECT_EQ(motion->GetDirection(), 1);
}

// Forward 1 runs 0, 5, 7, 8, 7 at the clip lengths and moves exactly by the clips' root motion;
// released, the walker stops through 9 or 10 to idle.
TEST_F(WalkerStates, WalkForwardThenStop) {
  Make();
  std::vector<int> states = {0};
  std::vector<float> entered = {0.0f};
  float t = 0.0f;
  while (t < 3.5f - 1e-4f) {
    const int s = Step(1.0f, 0.0f);
    t += kDt;
    if (s != states.back()) {
      states.push_back(s);
      entered.push_back(t);
    }
    // Root motion: 1.0 over the 20-frame start, then 2.0 per 30-frame step.
    const float expect = t <= 2.0f / 3.0f ? 1.5f * t : 1.0f + 2.0f * (t - 2.0f / 3.0f);
    ASSERT_NEAR(world.GetTranslation().z, expect, 0.01f) << t;
  }
  EXPECT_EQ(states, (std::vector<int>{0, 5, 7, 8, 7}));
  EXPECT_NEAR(entered[2], 2.0f / 3.0f + kDt, kDt + 1e-4f);
  EXPECT_NEAR(entered[3], 5.0f / 3.0f + kDt, kDt + 1e-4f);
  EXPECT_NEAR(velocity.z, 2.0f, 0.01f);
  EXPECT_FLOAT_EQ(world.GetTranslation().y, 0.0f);

  std::vector<int> stopping;
  for (int i = 0; i < 60 && motion->GetState() != 0; ++i) {
    const int s = Step(0.0f, 0.0f);
    if (stopping.empty() || stopping.back() != s) stopping.push_back(s);
  }
  ASSERT_GE(stopping.size(), 2u);
  EXPECT_TRUE(stopping[stopping.size() - 2] == 9 || stopping[stopping.size() - 2] == 10);
  EXPECT_EQ(stopping.back(), 0);
  EXPECT_EQ(motion->GetDirection(), 0);
}

// Reversing the request mid-step plays the clip back from where it is: the step ends where it
// started and the backward column continues.
TEST_F(WalkerStates, ReversalMidStepEndsWhereItStarted) {
  Make();
  for (int i = 0; i < 5; ++i) Step(1.0f, 0.0f);
  EXPECT_EQ(motion->GetState(), 5);
  EXPECT_NEAR(world.GetTranslation().z, 1.5f * 0.25f, 0.01f);
  int s = 5;
  for (int i = 0; i < 10 && s == 5; ++i) s = Step(-1.0f, 0.0f);
  EXPECT_EQ(s, 10);
  EXPECT_EQ(motion->GetDirection(), 2);
  // The end of the reversed step lies at its start; the backward clip then plays on.
  EXPECT_LE(world.GetTranslation().z, 0.01f);
  EXPECT_GT(world.GetTranslation().z, -1.5f * kDt - 0.01f);
}

// From idle a pending turn past the threshold plays a turn clip that removes it; the heading
// itself does not move while it plays. Walking only decays a pending turn.
TEST_F(WalkerStates, TurnClipsConsumeThePendingTurn) {
  Make();
  motion->SetPendingTurn({std::cos(0.4f), std::sin(0.4f)});
  const VekVector3 heading = world.GetZAxis();
  EXPECT_EQ(Step(0.0f, 0.0f), 2);
  EXPECT_NEAR(motion->GetTurnAngle(), -0.4f, 1e-5f);
  int s = 2;
  for (int i = 0; i < 40 && s == 2; ++i) s = Step(0.0f, 0.0f);
  EXPECT_EQ(s, 0);
  EXPECT_NEAR(motion->GetPendingTurn().sine, 0.0f, 1e-3f);
  EXPECT_FLOAT_EQ(world.GetZAxis().x, heading.x);
  motion->SetPendingTurn({std::cos(-0.4f), std::sin(-0.4f)});
  EXPECT_EQ(Step(0.0f, 0.0f), 1);

  // A request to turn while walking turns the heading and plays no turn clip.
  Make();
  for (int i = 0; i < 20; ++i) {
    const int st = Step(1.0f, 1.0f);
    EXPECT_TRUE(st == 5 || st == 7) << st;
  }
  EXPECT_LT(world.GetZAxis().x, 0.0f);
  const float pending = motion->GetPendingTurn().sine;
  for (int i = 0; i < 5; ++i) Step(1.0f, 0.0f);
  EXPECT_LT(std::fabs(motion->GetPendingTurn().sine), std::fabs(pending));
}

// Death: dying plays its clip to the dead state, which keeps the pose for good.
TEST_F(WalkerStates, DyingReachesDead) {
  Make();
  EXPECT_EQ(Step(0.0f, 0.0f, true), 3);
  int s = 3;
  for (int i = 0; i < 40 && s == 3; ++i) s = Step(1.0f, 0.0f, true);
  EXPECT_EQ(s, 4);
  const std::vector<uint8_t> pose = Pose();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Step(1.0f, 1.0f, true), 4);
  EXPECT_EQ(Pose(), pose);
}

// One leg pair raises the body only by its height above 0.1; without ground it falls.
TEST_F(WalkerStates, OneLegPairRisesAboveTheThreshold) {
  type.reset(static_cast<EntityWalkerClass*>(root->Derive(VekHash("single").Get())));
  Define(*type, 1);
  Make();
  motion->UpdateOrientation(kDt, nullptr, world, velocity);
  EXPECT_FLOAT_EQ(velocity.y, -29.4f * kDt);

  ChunkWriter mesh;
  WriteCollisionMesh(mesh, BuildCollisionMesh(TwoLeafMeshSource("floor", 0.35f, 0.05f, 50.0f)));
  const ExactBuffer bytes(mesh.Data());
  VekMemChunk chunk(bytes.data(), bytes.size());
  ASSERT_TRUE(CollisionMesh::Read(chunk));
  CollisionModel model;
  model.AddBody(new CollisionBodyMesh(CollisionMesh::Find(VekHash("floor").Get()), "floor", gMatrixIdentity, 0));
  collision_world_test::WorldObject floor(kCollisionStatic, &model, VekVector3{0.0f, 0.0f, 0.0f}, 80.0f);
  ASSERT_TRUE(floor.AddStaticToCollisionManager());
  motion->UpdateOrientation(kDt, nullptr, world, velocity);
  EXPECT_NEAR(world.GetTranslation().y, 0.25f, 1e-4f);
  EXPECT_EQ(velocity.y, 0.0f);
  motion->UpdateOrientation(kDt, nullptr, world, velocity);  // now 0.1 above: no further rise
  EXPECT_NEAR(world.GetTranslation().y, 0.25f, 1e-4f);
  floor.RemoveFromCollisionManager();
}

TEST(WalkerAngles, RenormaliseReachesUnitLength) {
  const VekAngle a = WalkerMotion::Renormalise({0.6f * 1.02f, 0.8f * 1.02f});
  EXPECT_NEAR(a.cosine * a.cosine + a.sine * a.sine, 1.0f, 1e-5f);
  EXPECT_NEAR(a.sine / a.cosine, 0.8f / 0.6f, 1e-5f);
}
