/*
 * Plays single soldiers frame by frame through an animator and checks the actions, clips,
 * positions and joint matrices that come out. A frame goes in a fixed order: the soldier's matrix
 * moves, SetAction takes state and matrix, SetupPose advances and builds the pose, and NextFrame
 * moves the clock. Speed isn't passed in; it follows from how far the matrix moved. Clip positions
 * run from 0 to 1, so a step is usually frame time x 30 / frames of the clip. Several tests
 * rebuild a pose on a skeleton of their own for comparison.
 */
#include "entity/SoldierAnimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SoldierRigFixture.h"
#include "core/VekHash.h"
#include "core/VekRandom.h"
#include "entity/Controllable.h"
#include "entity/ControllableClass.h"
#include "anim/ZephyrAnim.h"
#include "anim/ZephyrSkeletonShared.h"
#include "render/VuvPose.h"

namespace {

using rig_test::RigTest;
using rig_test::TestSoldier;
using SAC = SoldierAnimatorClass;
constexpr float kFrame = 1.0f / 30.0f;

class SoldierAnimatorTest : public RigTest {
 protected:
  void SetUp() override {
    RigTest::SetUp();
    // Spins and variants are drawn from the global generator: every test starts it alike.
    VekRandom::_Global.SetState(0xC6C104E6u);
    rig_test::LoadRig();
    SAC::Create();
    SAC::_PostLoad();
    cls = SAC::Get();
  }
  // Takes an animator from the pool of the class and binds it to the soldier, as an animator
  // serves one owner at a time. The animator is given the soldier's address, so the soldier must
  // live as long as it is drawn.
  SoldierAnimator& Claim(TestSoldier& soldier) {
    SoldierAnimator* a = cls->GetAnimator();
    a->SetNewOwner(0, &soldier, cls->GetSkeleton(), cls->GetUpperBodyMask(),
                   cls->GetLowerBodyMask(), 1.0f, nullptr);
    return *a;
  }
  // One drawn frame: the soldier moves by velocity x frame time, then state and pose.
  void Frame(SoldierAnimator& a, TestSoldier& s, const VekVector3& velocity = {0, 0, 0}) {
    // The step has to come before SetAction, which is handed the matrix: at 6 units a second it is
    // 6 / 30 = 0.2 units.
    s.matrix.Translate(velocity * kFrame);
    a.SetAction(s.state, s.matrix, s.pilotPose, 0.0f);
    a.SetupPose(pose);
    NextFrame();
  }
  void Frames(SoldierAnimator& a, TestSoldier& s, float seconds, const VekVector3& v = {0, 0, 0}) {
    // Rounded, because 0.1 / kFrame may come out just below 3 and would be cut to 2 frames.
    for (int i = 0; i < int(std::lround(seconds / kFrame)); ++i) Frame(a, s, v);
  }
  int Joint(const char* name) const { return cls->GetSkeleton()->FindJoint(VekTEMPHash(name)); }
  static uint32_t ClipOn(const ZephyrPoseDyn<32>& pose) {
    return pose.GetAnim() ? pose.GetAnim()->GetNameHash() : 0;
  }

  SAC* cls = nullptr;
  VuvPose pose;
};

TEST_F(SoldierAnimatorTest, StatesBecomeActions) {
  struct Step {
    int state;
    float seconds;
    VekVector3 velocity;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    VekVector3 damage;  // given before the last step when not zero
    int action;
  };
  const VekVector3 still(0, 0, 0);
  // The last step of each case lasts 0 s, so the action is read straight after SetAction. The
  // soldier faces +Z with +X to its left, and damage is the way the blow travels: (0, 0, 1)
  // strikes from behind. On a tie such as (1, 0, 1) X decides. After a jump the time in the air
  // decides the landing, 2.5 s being hard and 1.9 s soft, while 3.0 s of jet-pack still land soft.
  const Case cases[] = {
      {"prone to stand", {{2, 0.1f, still}, {0, 0.0f, still}}, still, 23},
      {"crouch to prone", {{1, 0.1f, still}, {2, 0.0f, still}}, still, 24},
      {"stand to prone", {{0, 0.1f, still}, {2, 0.0f, still}}, still, 22},
      {"prone to crouch", {{2, 0.1f, still}, {1, 0.0f, still}}, still, 25},
      {"stand to crouch", {{0, 0.1f, still}, {1, 0.0f, still}}, still, SAC::kNoAction},
      {"long jump lands hard", {{0, 0.1f, still}, {4, 2.5f, still}, {0, 0.0f, still}}, still, 3},
      {"short jump lands soft", {{0, 0.1f, still}, {4, 1.9f, still}, {0, 0.0f, still}}, still, 2},
      {"jet-pack lands soft", {{0, 0.1f, still}, {7, 3.0f, still}, {0, 0.0f, still}}, still, 2},
      {"hit from behind dies forward", {{0, 0.1f, still}, {3, 0.0f, still}}, {0, 0, 1}, 26},
      {"hit from ahead dies backward", {{0, 0.1f, still}, {3, 0.0f, still}}, {0, 0, -1}, 27},
      {"damage along +X dies left", {{0, 0.1f, still}, {3, 0.0f, still}}, {1, 0, 0}, 28},
      {"damage along -X dies right", {{0, 0.1f, still}, {3, 0.0f, still}}, {-1, 0, 0}, 29},
      {"diagonal damage goes by X", {{0, 0.1f, still}, {3, 0.0f, still}}, {1, 0, 1}, 28},
      {"thrown forward flies front", {{0, 0.1f, still}, {5, 0.0f, {0, 0, 6}}}, still, 6},
      {"thrown sideways flies right", {{0, 0.1f, still}, {5, 0.0f, {-6, 0, 0}}}, still, 9},
      {"thrown, tumbling backwards", {{0, 0.1f, still}, {8, 0.0f, {0, 0, -6}}}, still, 11},
      {"thrown, landing early", {{0, 0.1f, still}, {5, 0.1f, {0, 0, 6}}, {9, 0.0f, still}}, still, 14},
      {"dead after lying thrown", {{0, 0.1f, still}, {5, 0.1f, {0, 0, 6}}, {9, 0.1f, still},
                                   {3, 0.0f, still}}, still, 18},
      {"thrown, getting up", {{0, 0.1f, still}, {5, 0.2f, {0, 0, 6}}, {0, 0.0f, still}}, still, 16},
      {"roll", {{0, 0.1f, still}, {10, 0.0f, still}}, still, 20},
      {"state above 13", {{0, 0.1f, still}, {4, 0.1f, still}, {14, 0.0f, still}}, still, SAC::kNoAction},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // There are more cases than the ten animators of the pool, so SetNewOwner must leave nothing
    // of an earlier case behind that could change the action.
    TestSoldier s;
    SoldierAnimator& a = Claim(s);
    for (size_t i = 0; i < k.steps.size(); ++i) {
      s.state = k.steps[i].state;
      if (i + 1 == k.steps.size() && SquaredLength(k.damage) > 0) a.SetDamageDir(k.damage);
      if (k.steps[i].seconds > 0) {
        Frames(a, s, k.steps[i].seconds, k.steps[i].velocity);
      } else {
        // Moved as in Frame but without building a pose, so that a throw's direction can be read
        // from the displacement.
        s.matrix.Translate(k.steps[i].velocity * kFrame);
        a.SetAction(s.state, s.matrix, 0, 0.0f);
      }
    }
    EXPECT_EQ(a.GetAction(), k.action);
  }
}

TEST_F(SoldierAnimatorTest, WeaponAlertAndOwnerInputs) {
  TestSoldier s, t;
  SoldierAnimator& a = Claim(s);
  a.SetWeaponAnimationBank(2);
  a.SetWeaponState(5);
  a.SetWeaponState(0);  // ignored
  EXPECT_EQ(a.GetWeaponState(), 5);
  a.SetAlert();
  EXPECT_FLOAT_EQ(a.GetAlertTime(), 2.5f);
  a.SetAlert();
  EXPECT_FLOAT_EQ(a.GetAlertTime(), 2.0f);
  // A new owner keeps the bank; a different bank resets the weapon state.
  a.SetNewOwner(0, &t, cls->GetSkeleton(), cls->GetUpperBodyMask(), cls->GetLowerBodyMask(),
                1.0f, nullptr);
  EXPECT_EQ(a.GetWeaponBank(), 2);
  a.SetWeaponState(3);
  a.SetWeaponAnimationBank(2);
  EXPECT_EQ(a.GetWeaponState(), 3);
  // With these banks neither SetAlert nor a shot makes the soldier alert: the time stands at -1
  // afterwards.
  for (int bank : {4, 5, 9}) {
    a.SetWeaponAnimationBank(bank);
    EXPECT_EQ(a.GetWeaponState(), 0);
    a.SetAlert();
    a.SetWeaponState(1);
    EXPECT_FLOAT_EQ(a.GetAlertTime(), -1.0f) << bank;
  }
  // A blocked shot from an exact diagonal takes the left or the right pair.
  a.SetAction(0, t.matrix, 0, 0.0f);
  const uint32_t left[2] = {VekTEMPHash("human_sabre_stand_block_left1"),
                            VekTEMPHash("human_sabre_stand_block_left2")};
  const uint32_t right[2] = {VekTEMPHash("human_sabre_stand_block_right1"),
                             VekTEMPHash("human_sabre_stand_block_right2")};
  // Either clip of a pair may be drawn at random, so several draws are checked against both.
  for (int i = 0; i < 6; ++i) {
    a.SetDeflectDir({-1, 0, 1});
    EXPECT_TRUE(a.GetOverlayAnim() == left[0] || a.GetOverlayAnim() == left[1]);
    a.SetDeflectDir({1, 0, -1});
    EXPECT_TRUE(a.GetOverlayAnim() == right[0] || a.GetOverlayAnim() == right[1]);
  }
  EXPECT_FLOAT_EQ(a.GetOverlayWeight(), 2.0f);
}

TEST_F(SoldierAnimatorTest, OnePosePerFrameAndTheFrameLockHoldsTime) {
  TestSoldier s;
  SoldierAnimator& a = Claim(s);
  Frames(a, s, 0.5f);
  const float before = a.GetLowerPose().mPosition;
  VuvPose again;
  a.SetAction(0, s.matrix, 0, 0.0f);
  a.SetupPose(again);
  a.SetupPose(again);  // the same frame: nothing advances
  const float once = a.GetLowerPose().mPosition;
  EXPECT_GT(once, before);
  // Addresses are compared: the pose refers to the animator's own matrices, so a later SetupPose
  // can change what it shows.
  EXPECT_EQ(again.FindJointMatrix(VekTEMPHash("bone_head")),
            &a.GetSkeleton().GetWorldMatrix(Joint("bone_head")));
  // Under the frame lock a second frame in the same turn waits; its time joins the next.
  rig_test::gFrameLock = true;
  // The frame number is raised by hand, without NextFrame, which makes a new frame within the same
  // turn.
  VuvRenderer::SetFrameNumber(VuvRenderer::GetFrameNumber() + 1);
  a.SetupPose(again);
  EXPECT_EQ(a.GetLowerPose().mPosition, once);
  NextFrame();
  a.SetupPose(again);
  const float step = 2.0f * kFrame * 30.0f / 40.0f;  // two frames of the 40-frame idle
  // Two frames of 1/30 s move the 40-frame clip by 2/40 = 0.05; fmod follows the loop past 1.
  EXPECT_NEAR(a.GetLowerPose().mPosition, std::fmod(once + step, 1.0f), 1e-4f);
}

TEST_F(SoldierAnimatorTest, ANewOwnerOfADeadSoldierSeesTheDeathFinished) {
  TestSoldier s;
  s.state = 3;
  SoldierAnimator& a = Claim(s);
  a.SetDamageDir({0, 0, -1});
  // The animator's first sight of this soldier is already in state 3, so the death is shown at its
  // last frame instead of being played from the start.
  Frame(a, s);
  EXPECT_EQ(a.GetAction(), 27);
  EXPECT_EQ(ClipOn(a.GetLowerPose()), VekTEMPHash("human_rifle_stand_death_backward"));
  EXPECT_EQ(a.GetLowerPose().mPosition, 1.0f);
}

TEST_F(SoldierAnimatorTest, WeaponIdlePlaysOnTheWholeBody) {
  TestSoldier s;
  SoldierAnimator& a = Claim(s);
  // Bank 1 has an idle of its own; with the legs in movement 0 it takes both halves of the body.
  a.SetWeaponAnimationBank(1);
  Frames(a, s, 1.0f);
  const uint32_t idle = VekTEMPHash("human_bazooka_stand_idle");
  EXPECT_EQ(ClipOn(a.GetLowerPose()), idle);
  EXPECT_EQ(ClipOn(a.GetUpperPose()), idle);
  EXPECT_EQ(a.GetMovement(), 0);
}

TEST_F(SoldierAnimatorTest, FiringWhileRunningRestartsTheShotAndReturnsToIdle) {
  TestSoldier s;
  SoldierAnimator& a = Claim(s);
  const VekVector3 run(0, 0, 6.0f);
  Frames(a, s, 0.5f, run);
  EXPECT_EQ(a.GetMovement(), 7);
  a.SetWeaponState(1);
  Frame(a, s, run);
  EXPECT_EQ(ClipOn(a.GetUpperPose()), VekTEMPHash("human_rifle_stand_shoot"));
  // One frame of the 10-frame shot is 1/10. By the second shot the clip has reached 0.7, so
  // another 0.1 there shows a restart.
  EXPECT_NEAR(a.GetUpperPose().mPosition, kFrame * 30.0f / 10.0f, 1e-4f);
  Frames(a, s, 0.2f, run);
  a.SetWeaponState(1);  // fired again: from the first frame
  Frame(a, s, run);
  EXPECT_NEAR(a.GetUpperPose().mPosition, kFrame * 30.0f / 10.0f, 1e-4f);
  // Half a second outlasts the 10-frame clip (0.333 s), so the weapon state falls back to 0. The
  // shot leaves the soldier alert, which is why the upper body returns to the alert run.
  Frames(a, s, 0.5f, run);
  EXPECT_EQ(a.GetWeaponState(), 0);
  // The run's upper clip comes back in step with the legs.
  EXPECT_EQ(ClipOn(a.GetUpperPose()), VekTEMPHash("human_rifle_stand_runforward_alert"));
  EXPECT_NEAR(a.GetUpperPose().mPosition, a.GetLowerPose().mPosition, 0.05f);
}

TEST_F(SoldierAnimatorTest, WalkToRunKeepsTheGaitPhase) {
  TestSoldier s;
  SoldierAnimator& a = Claim(s);
  Frames(a, s, 0.4f, {0, 0, 1.5f});
  ASSERT_EQ(a.GetMovement(), 5);
  const float phase = a.GetLowerPose().mPosition;
  Frame(a, s, {0, 0, 6.0f});
  EXPECT_EQ(a.GetMovement(), 7);
  EXPECT_EQ(ClipOn(a.GetLowerPose()), VekTEMPHash("human_rifle_stand_runforward"));
  // A restarted clip would stand near 0; the run instead goes on from the walk's position by one
  // frame's step.
  EXPECT_GT(a.GetLowerPose().mPosition, phase);
  EXPECT_LT(a.GetLowerPose().mPosition, phase + 0.1f);
}

TEST_F(SoldierAnimatorTest, TurningOnTheSpotPlaysATurnClip) {
  TestSoldier s;
  SoldierAnimator& a = Claim(s);
  Frames(a, s, 0.2f);
  VekMatrix turned;
  turned.Reset();
  turned.RotateY(1.0f);  // more than pi/8 either way
  s.matrix = turned;
  Frame(a, s);
  const int turn = a.GetMovement();
  EXPECT_TRUE(turn == 3 || turn == 4);
  Frames(a, s, 0.1f);
  EXPECT_TRUE(ClipOn(a.GetLowerPose()) == VekTEMPHash("human_rifle_stand_turnleft") ||
              ClipOn(a.GetLowerPose()) == VekTEMPHash("human_rifle_stand_turnright"));
  Frames(a, s, 0.6f);
  EXPECT_LE(a.GetMovement(), 2);
  EXPECT_NEAR(std::fabs(a.GetTwist()), 0.2f, 0.05f);  // carried 0.2 rad past zero
}

TEST_F(SoldierAnimatorTest, ThrownBecomesFlailAndATumbleAdvancesByDistance) {
  TestSoldier s;
  SoldierAnimator& a = Claim(s);
  Frames(a, s, 0.1f);
  s.state = 5;
  Frames(a, s, 0.2f, {0, 0, 6});
  EXPECT_EQ(a.GetAction(), 6);
  // Flying sideways no longer fits the forward throw chosen at first, so the action changes to the
  // flail.
  Frames(a, s, 0.2f, {-6, 0, 0});
  EXPECT_EQ(a.GetAction(), 5);
  EXPECT_EQ(ClipOn(a.GetLowerPose()), VekTEMPHash("human_rifle_thrown_flail"));

  s.state = 8;
  Frame(a, s, {0, 0, 3});
  ASSERT_EQ(a.GetAction(), 10);
  const float at = a.GetLowerPose().mPosition;
  Frame(a, s, {0, 0, 3});  // 0.1 units: 0.01 s of the 20-frame clip
  // This is 0.015 of the clip, where the frame time alone would have given 1/20 = 0.05.
  EXPECT_NEAR(a.GetLowerPose().mPosition - at, 0.1f / 10.0f * 30.0f / 20.0f, 1e-4f);
}

// A negative pitch (pitch = -asin of the aim's height in the soldier's frame) leaves a prone
// soldier's spine level; a positive one bends it.
TEST_F(SoldierAnimatorTest, ProneNegativePitchLeavesTheSpineLevel) {
  for (float height : {1.0f, -1.0f}) {
    SCOPED_TRACE(height);
    TestSoldier s;
    s.state = 2;
    SoldierAnimator& a = Claim(s);
    // Height 1 over a length of sqrt(2) gives a pitch of -asin(0.707) = -0.785, height -1 the same
    // with a plus.
    a.SetAimDirection({0, height, 1});
    for (int i = 0; i < 40; ++i) {
      a.SetAlert();
      Frame(a, s);
    }
    // The ribcage as the mixed pose gives it, without aiming.
    ZephyrSkeleton<32> skeleton;
    ZephyrPoseStatic<32> reference;
    skeleton.Open(*cls->GetSkeleton(), reference);
    reference.Open(skeleton);
    for (int j = 0; j < kRigJointCount; ++j) {
      // The static pose holds the mixed transforms before aiming is applied, so the two ribcages
      // differ by the aim alone.
      reference.GetTransform(j) = a.GetStaticPose().GetTransform(j);
    }
    skeleton.BuildWorldMatrices(gMatrixIdentity);
    const VekMatrix& level = skeleton.GetWorldMatrix(Joint("bone_ribcage"));
    const VekMatrix& aimed = a.GetSkeleton().GetWorldMatrix(Joint("bone_ribcage"));
    float most = 0.0f;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) most = std::max(most, std::fabs(aimed(r, c) - level(r, c)));
    }
    if (height > 0) {
      EXPECT_LT(most, 1e-4f);
    } else {
      EXPECT_GT(most, 0.1f);
    }
  }
}

TEST_F(SoldierAnimatorTest, BlockPoseHoldsThenFades) {
  TestSoldier s;
  SoldierAnimator& a = Claim(s);
  Frames(a, s, 0.2f);
  // The weight starts at 2 and counts as full down to 1. It falls past 1 between 0.1 and 0.2 s and
  // reaches 0 within 0.3 s, or nine frames.
  a.SetDeflectDir({0, 0, -1});
  Frames(a, s, 0.1f);
  EXPECT_GT(a.GetOverlayWeight(), 1.0f);  // still at full strength
  Frames(a, s, 0.1f);
  EXPECT_GT(a.GetOverlayWeight(), 0.0f);
  EXPECT_LT(a.GetOverlayWeight(), 1.0f);  // fading
  Frames(a, s, 0.1f);
  EXPECT_LE(a.GetOverlayWeight(), 0.0f);
}

TEST_F(SoldierAnimatorTest, MissingPilotClipFallsBackToTheMovementPath) {
  TestSoldier s;
  s.state = 12;
  // The rig has no clip of this name, so the soldier stands as if on foot; a valid name given
  // later is taken up without a new owner.
  s.pilotPose = VekTEMPHash("human_no_such_pose");
  SoldierAnimator& a = Claim(s);
  Frames(a, s, 0.2f);
  EXPECT_EQ(ClipOn(a.GetLowerPose()), VekTEMPHash("human_rifle_stand_idle_emote"));
  s.pilotPose = VekTEMPHash("human_drive");
  Frames(a, s, 0.2f);
  EXPECT_EQ(ClipOn(a.GetLowerPose()), VekTEMPHash("human_drive"));
}

// Walking straight ahead, calm, the whole body is the walk clip at the legs' place: every
// joint matrix equals the clip's pose built on its own.
TEST_F(SoldierAnimatorTest, WalkingPoseIsTheWalkClip) {
  TestSoldier s;
  SoldierAnimator& a = Claim(s);
  // The speed equals the clip's own 1.5 and no alert is given, so the plain walk clip serves both
  // halves of the body.
  Frames(a, s, 1.0f, {0, 0, 1.5f});
  ASSERT_EQ(a.GetMovement(), 5);
  ZephyrSkeleton<32> skeleton;
  ZephyrPoseStatic<32> reference;
  ZephyrPoseDyn<32> walk;
  skeleton.Open(*cls->GetSkeleton(), reference);
  reference.Open(skeleton);
  walk.Open(skeleton);
  walk.mLooping = true;
  walk.SetAnimation(cls->GetAnimation(VekTEMPHash("human_rifle_stand_walkforward"), nullptr), 30.0f);
  walk.mPosition = a.GetLowerPose().mPosition;
  reference.Set(walk, true);
  skeleton.BuildWorldMatrices(gMatrixIdentity);
  const VuvPose* drawn = &pose;
  for (int j = 0; j < kRigJointCount; ++j) {
    SCOPED_TRACE(RigJointNames()[j]);
    const VekMatrix* m = drawn->FindJointMatrix(VekTEMPHash(RigJointNames()[j].c_str()));
    ASSERT_NE(m, nullptr);
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 3; ++c) EXPECT_NEAR((*m)(r, c), skeleton.GetWorldMatrix(j)(r, c), 1e-4f);
    }
  }
}

// A seat whose class may let its occupant aim within the seat's own limits.
class SoldierAnimatorSeat : public Controllable {
 public:
  explicit SoldierAnimatorSeat(const ControllableClass* settings) : Controllable(settings, -1), mClass(settings) {}
  const VekMatrix& GetMatrix() const override { return gMatrixIdentity; }
  const ControllableClass* GetControllableClass() const override { return mClass; }
  // Tighter in pitch and wider in yaw than the default limits, so both results below tell which
  // limits were used.
  void GetPitchYawLimits(float& pitchMin, float& pitchMax, float& yawMin,
                         float& yawMax) const override {
    pitchMin = -0.2f;
    pitchMax = 0.2f;
    yawMin = -1.2f;
    yawMax = 1.2f;
  }

 private:
  const ControllableClass* mClass;
};

// Riding with a free upper body: the legs hold the pilot clip and the aim takes the seat's
// limits when its class allows the occupant to aim, the default ones otherwise.
TEST_F(SoldierAnimatorTest, RidingAimsWithinTheSeatsLimits) {
  for (bool occupantAim : {true, false}) {
    SCOPED_TRACE(occupantAim);
    ControllableClass settings;
    settings.occupantAim[0] = occupantAim;
    SoldierAnimatorSeat seat(&settings);
    TestSoldier s;
    s.state = 13;
    s.pilotPose = VekTEMPHash("human_ride");
    s.ridden = &seat;
    SoldierAnimator& a = Claim(s);
    // The aim is 1.0 rad to the side and asin(0.5 / 1.118) = 0.46 rad down. The seat lets the yaw
    // through and cuts the pitch to 0.2; the defaults cut the yaw to 0.628 (0.2 pi) and let the
    // pitch through.
    a.SetAimDirection({std::sin(1.0f), -0.5f, std::cos(1.0f)});
    Frames(a, s, 0.2f);
    EXPECT_EQ(ClipOn(a.GetLowerPose()), VekTEMPHash("human_ride"));
    EXPECT_NEAR(a.GetAimYaw(), occupantAim ? 1.0f : 0.6283185f, 1e-4f);
    EXPECT_NEAR(a.GetAimPitch(), occupantAim ? 0.2f : std::asin(0.5f / std::sqrt(1.25f)), 1e-4f);
  }
}

// A pilot pose given as two frames and a weight holds still between them.
TEST_F(SoldierAnimatorTest, TwoFramePilotPoseIsBlendedAndHeld) {
  TestSoldier s;
  s.state = 12;
  s.pilotPose = VekTEMPHash("human_drive");
  SoldierAnimator& a = Claim(s);
  for (int i = 0; i < 3; ++i) {
    a.SetAction(s.state, s.matrix, s.pilotPose, 0.0f);
    // Set anew between SetAction and SetupPose in each round; the three -1 values afterwards
    // withdraw the frames again.
    a.SetPilotFrames(4.0f, 8.0f, 0.5f);
    a.SetupPose(pose);
    a.SetPilotFrames(-1.0f, -1.0f, -1.0f);
    NextFrame();
  }
  EXPECT_EQ(ClipOn(a.GetLowerPose()), VekTEMPHash("human_drive"));
  // The clip has 20 frames, 0 to 19, so the second frame given, 8, stands at 8/19. After three
  // drawn frames it hasn't moved on.
  EXPECT_NEAR(a.GetLowerPose().mPosition, 8.0f / 19.0f, 1e-6f);
  EXPECT_FALSE(a.GetLowerPose().mLooping);
  // The mixed pose lies between the two frames.
  ZephyrSkeleton<32> skeleton;
  ZephyrPoseStatic<32> at4, at8;
  ZephyrPoseDyn<32> drive;
  skeleton.Open(*cls->GetSkeleton(), at4);
  drive.Open(skeleton);
  drive.SetAnimation(cls->GetAnimation(VekTEMPHash("human_drive"), nullptr), 30.0f);
  // One moving pose serves both: it is put on frame 4 and stored in at4, then on frame 8 for at8.
  drive.SetFrameNumFloat(4.0f);
  at4.Open(skeleton);
  at4.Set(drive, true);
  drive.SetFrameNumFloat(8.0f);
  at8.Open(skeleton);
  at8.Set(drive, true);
  const int head = Joint("bone_head");
  const VekQuaternion mid = Interpolate(at4.GetTransform(head).rotation, at8.GetTransform(head).rotation, 0.5f);
  const VekQuaternion got = a.GetStaticPose().GetTransform(head).rotation;
  EXPECT_NEAR(got.x, mid.x, 1e-5f);
  EXPECT_NEAR(got.y, mid.y, 1e-5f);
  EXPECT_NEAR(got.z, mid.z, 1e-5f);
  EXPECT_NEAR(got.w, mid.w, 1e-5f);
}

}  // namespace
