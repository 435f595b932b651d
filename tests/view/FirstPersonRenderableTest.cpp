#include "view/FirstPersonRenderable.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CameraFixture.h"
#include "core/VekHandled.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "core/VuvCommandConsole.h"
#include "render/VuvAnimation.h"
#include "render/VuvLight.h"
#include "render/VuvModel.h"
#include "render/VuvRenderer.h"
#include "render/VuvSkeleton.h"
#include "support/AnimationWrappers.h"
#include "support/ExactBuffer.h"
#include "support/LogCapture.h"
#include "tools/anim/FirstPersonRig.h"
#include "tools/chunk/ChunkWriter.h"
#include "view/FirstPersonHooks.h"
#include "view/Trackable.h"

namespace {

// The unit the view model sees: its weapons are tokens the view never looks into.
int gRifleToken, gGrenadeToken, gUnitToken;
Weapon* const kRifle = reinterpret_cast<Weapon*>(&gRifleToken);
Weapon* const kGrenade = reinterpret_cast<Weapon*>(&gGrenadeToken);
Controllable* const kUnit = reinterpret_cast<Controllable*>(&gUnitToken);
FirstPersonUnit gUnit;
int gCleared = 0;
int gTransitions = 0;
std::vector<std::string> gRead;
std::vector<uint32_t> gDrawnFlags;
float gMission = 0.0f, gClient = 0.0f;

class FirstPersonModelTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    gUnit = FirstPersonUnit{};
    gUnit.channels[0] = {kRifle, 0, false, 0};
    gCleared = gTransitions = 0;
    gRead.clear();
    gDrawnFlags.clear();
    gMission = gClient = 0.0f;
    CameraHooks::missionDeltaTime = [] { return gMission; };
    FirstPersonHooks::clientDeltaTime = [] { return gClient; };
    FirstPersonHooks::describeUnit = [](Controllable*, FirstPersonUnit& out) {
      out = gUnit;
      return true;
    };
    FirstPersonHooks::clearFired = [](Weapon*) {
      ++gCleared;
      for (FirstPersonWeapon& w : gUnit.channels) w.fired = false;
    };
    FirstPersonHooks::startTransition = [](int, int kind) {
      EXPECT_EQ(kind, 1);
      ++gTransitions;
    };
    VuvModel::sRenderObserver = [](const VuvModel&, const VekMatrix&, VuvColor, uint32_t flags) {
      gDrawnFlags.push_back(flags);
    };
    ChunkWriter level;
    WriteFirstPersonModel(level, "fp_hands", "");
    WriteFirstPersonAnimation(level, "human_animation_fp", 8, {"_1st_rifle_flail"});
    ReadPosedModels(level.Data(), mLevel);
  }
  void TearDown() override {
    VuvModel::sRenderObserver = nullptr;
    FirstPerson::Deinit();
    FirstPersonHooks::Reset();
    VuvCommandConsole::Process(nullptr, "FirstPerson.Scale 1");
    CameraTest::TearDown();
    VuvModel::ClearAll();
    VuvAnimation::ClearTable();
  }

  // The mission start of a soldier whose class names the hands, in first person.
  FirstPersonRenderable& StartSoldier() {
    mHands = FirstPerson::AddGeometry("hands;fp_hands");
    FirstPerson::Init();
    FirstPerson::Activate(0, true);
    FirstPersonRenderable* r = FirstPerson::GetRenderable(0);
    EXPECT_NE(r, nullptr);
    Step(0, 0.0f);    // the activation lowers the hands ...
    Step(0, 1.0f);    // ... then idles for a second
    Step(0, 0.05f);
    return *r;
  }
  // One simulation update of mission time t in a soldier state, and one camera build.
  void Step(int state, float t, const VekMatrix& camera = gMatrixIdentity) {
    gMission = t;
    FirstPerson::SetSoldierState(0, state);
    FirstPerson::Update(0, FirstPerson::kSoldier, mHands, kUnit, nullptr);
    Aim(t, camera);
  }
  void Aim(float t, const VekMatrix& camera = gMatrixIdentity) {
    gClient = t;
    FirstPerson::UpdateAimer(0, camera);
  }

  ExactBuffer mLevel{std::vector<uint8_t>{}};
  int mHands = -1;
};

void ExpectMatrixNear(const VekMatrix& a, const VekMatrix& b) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(a(r, c), b(r, c), 1e-4f) << r << "," << c;
  }
}

}  // namespace

// Mission start reads "FPM/<before ';'>" of each name and refuses names that would leave the
// level folder; the model is the text after ';'; the 59 animations are found by name.
TEST_F(FirstPersonModelTest, FirstPersonLoadsItsFilesAndAnimations) {
  FirstPersonHooks::readDataFile = [](const char* name) {
    gRead.push_back(name);
    return std::string(name) == "FPM/hands.lvl";
  };
  const char* names[] = {"hands;fp_hands", "../up;x", "/root;x", "C:drive;x", "ctl\x01;x",
                         "nosemicolon", "missing;fp_missing"};
  for (const char* name : names) FirstPerson::AddGeometry(name);
  LogCapture log;
  FirstPerson::InitPlatform();
  EXPECT_EQ(gRead, (std::vector<std::string>{"FPM/hands.lvl", "FPM/missing.lvl"}));
  EXPECT_TRUE(log.Contains("could not be read"));
  EXPECT_TRUE(log.Contains("\"../up\" is refused"));
  EXPECT_TRUE(log.Contains("\"ctl\x01\" is refused"));
  EXPECT_TRUE(log.Contains("names no file and model"));

  FirstPerson::Init();
  for (int i : {0, 9, 44, 55, 58}) EXPECT_NE(FirstPerson::GetAnimation(i), nullptr) << i;
  EXPECT_EQ(FirstPerson::GetAnimation(8), nullptr);  // "_1st_rifle_flail" is not in the bank
  EXPECT_NE(FirstPerson::GetRenderable(0), nullptr);
  EXPECT_EQ(FirstPerson::GetRenderable(1), nullptr);  // one view

  FirstPerson::Update(0, FirstPerson::kSoldier, 0, kUnit, nullptr);
  EXPECT_EQ(FirstPerson::GetModel(0), VuvModel::Find(VekHash("fp_hands").Get()));
  EXPECT_NE(FirstPerson::GetModel(0), nullptr);
  FirstPerson::Update(0, FirstPerson::kSoldier, 6, kUnit, nullptr);  // not found: tried again
  EXPECT_EQ(FirstPerson::GetModel(0), nullptr);
  EXPECT_EQ(FirstPerson::GetModelId(0), 0);
  EXPECT_FALSE(FirstPerson::GetRenderable(0)->IsModelReady());

  FirstPerson::Activate(0, true);
  FirstPerson::Activate(0, true);
  EXPECT_EQ(gTransitions, 1);
  EXPECT_TRUE(FirstPerson::GetRenderable(0)->IsActive());
  FirstPerson::Activate(0, false);
  EXPECT_EQ(gTransitions, 2);
  EXPECT_FALSE(FirstPerson::GetRenderable(0)->IsActive());
}

// With first person disabled no view model exists and switching on starts no transition.
TEST_F(FirstPersonModelTest, DisabledFirstPersonMakesNoViewModel) {
  FirstPersonHooks::firstPersonEnabled = [] { return false; };
  FirstPerson::Init();
  EXPECT_EQ(FirstPerson::GetRenderable(0), nullptr);
  FirstPerson::Activate(0, true);
  EXPECT_EQ(gTransitions, 0);
  EXPECT_FALSE(FirstPerson::IsActive(0));
  FirstPerson::Update(0, FirstPerson::kSoldier, -1, kUnit, nullptr);  // nothing to run
}

// A rifle-to-grenade change lowers the hands and keeps the rifle until they are down.
TEST_F(FirstPersonModelTest, AWeaponChangeLowersTheHandsFirst) {
  FirstPersonRenderable& r = StartSoldier();
  EXPECT_EQ(r.GetSlot(), FirstPersonRenderable::kIdle);
  EXPECT_EQ(r.GetAnimation(), 0);  // rifle idle
  EXPECT_EQ(r.GetShownWeapon(), kRifle);

  gUnit.channels[0] = {kGrenade, 0, false, 3};
  Step(0, 0.05f);
  EXPECT_EQ(r.GetSlot(), FirstPersonRenderable::kHandsDown);
  EXPECT_EQ(r.GetAnimation(), 4 * 11 + 9);
  EXPECT_EQ(r.GetShownWeapon(), kRifle);
  EXPECT_GT(r.GetBlend(), 0.0f);
  Step(0, 0.2f);  // still blending in
  EXPECT_EQ(r.GetShownWeapon(), kRifle);
  Aim(0.4f);
  Step(0, 0.05f);
  EXPECT_EQ(r.GetShownWeapon(), kGrenade);
  EXPECT_EQ(r.GetAnimation(), 4 * 11 + 0);  // the grenade's idle
  EXPECT_EQ(r.GetWeaponKind(), 4);
}

// A shot restarts the shoot clip at once, and a second shot during it restarts it again; while
// it plays without a new shot nothing changes.
TEST_F(FirstPersonModelTest, ShotsRestartTheShootClipWithoutBlending) {
  FirstPersonRenderable& r = StartSoldier();
  gUnit.channels[0] = {kRifle, 1, true, 0};
  Step(0, 0.05f);
  EXPECT_EQ(r.GetAnimation(), 2);
  EXPECT_EQ(r.GetBlend(), 0.0f);
  EXPECT_EQ(gCleared, 1);
  const float played = r.GetDynamicPose().mPosition;
  EXPECT_GT(played, 0.0f);
  gUnit.channels[0].state = 0;  // the weapon is back to ready, the clip plays on
  Step(0, 0.05f);
  EXPECT_EQ(r.GetAnimation(), 2);
  EXPECT_GT(r.GetDynamicPose().mPosition, played);
  gUnit.channels[0] = {kRifle, 1, true, 0};
  gMission = 0.05f;
  FirstPerson::Update(0, FirstPerson::kSoldier, mHands, kUnit, nullptr);
  EXPECT_EQ(r.GetDynamicPose().mPosition, 0.0f);
  EXPECT_EQ(r.GetBlend(), 0.0f);
  EXPECT_EQ(gCleared, 2);
  // A second channel's weapon that does not fire leaves the first channel's in the hands.
  gUnit.activeChannel = 1;
  gUnit.channels[1] = {kGrenade, 0, false, 3};
  gUnit.channels[0] = {kRifle, 0, false, 0};
  Step(0, 1.0f);
  EXPECT_EQ(r.GetShownWeapon(), kRifle);
}

// Slots by the soldier's state and speed, each case from an idle soldier.
TEST_F(FirstPersonModelTest, TheSoldiersStateChoosesTheSlot) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, float>> steps;  // soldier state, seconds
    float speedSquared;
    int slot;
  };
  const Case cases[] = {
      {"jumping", {{4, 0.1f}}, 0.0f, FirstPersonRenderable::kJump},
      {"landed", {{4, 0.1f}, {0, 0.25f}, {0, 0.2f}}, 0.0f, FirstPersonRenderable::kLanding},
      {"landing over", {{4, 0.1f}, {0, 0.25f}, {0, 0.25f}, {0, 0.1f}}, 0.0f,
       FirstPersonRenderable::kIdle},
      {"flailing", {{6, 0.1f}}, 0.0f, FirstPersonRenderable::kFlail},
      {"after a flail", {{6, 0.1f}, {0, 0.5f}}, 0.0f, FirstPersonRenderable::kHandsDown},
      {"running", {{0, 0.1f}}, 4.0f, FirstPersonRenderable::kRun},
      {"sprinting", {{2, 0.1f}}, 4.0f, FirstPersonRenderable::kHandsDown},
      {"state 10", {{10, 0.1f}}, 0.0f, FirstPersonRenderable::kJump},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FirstPerson::Deinit();
    FirstPerson::PreInit();
    gUnit.speedSquared = 0.0f;
    FirstPersonRenderable& r = StartSoldier();
    gUnit.speedSquared = c.speedSquared;
    for (const auto& [state, t] : c.steps) Step(state, t);
    EXPECT_EQ(r.GetSlot(), c.slot);
  }
}

// A roll drops the hands and holds the landing slot for the roll's time.
TEST_F(FirstPersonModelTest, ARollHoldsTheLandingSlot) {
  FirstPersonRenderable& r = StartSoldier();
  CamPathInfo roll{};
  roll.Size = 1;
  roll.Time[0] = 0.6f;
  FirstPerson::SetRollLeft(&roll);
  FirstPerson::RollLeft(0);
  EXPECT_EQ(r.GetAnimation(), 9);  // the rifle's "handsdown"
  Step(0, 0.3f);
  EXPECT_EQ(r.GetSlot(), FirstPersonRenderable::kLanding);
  Step(0, 0.29f);
  EXPECT_EQ(r.GetSlot(), FirstPersonRenderable::kLanding);
  Step(0, 0.02f);  // the update that reaches 0.6 s still holds
  EXPECT_EQ(r.GetSlot(), FirstPersonRenderable::kLanding);
  Step(0, 0.02f);
  EXPECT_EQ(r.GetSlot(), FirstPersonRenderable::kIdle);
}

// The run clip plays at 0.75 x min(speed^2 / 20, 1) of its rate; other clips at their rate.
TEST_F(FirstPersonModelTest, TheRunRateFollowsTheSpeed) {
  EXPECT_FLOAT_EQ(FirstPersonRenderable::SoldierPoseRate(FirstPersonRenderable::kRun, 10.0f), 0.375f);
  EXPECT_FLOAT_EQ(FirstPersonRenderable::SoldierPoseRate(FirstPersonRenderable::kRun, 20.0f), 0.75f);
  EXPECT_FLOAT_EQ(FirstPersonRenderable::SoldierPoseRate(FirstPersonRenderable::kRun, 80.0f), 0.75f);
  EXPECT_FLOAT_EQ(FirstPersonRenderable::SoldierPoseRate(FirstPersonRenderable::kIdle, 10.0f), 1.0f);
  FirstPersonRenderable& r = StartSoldier();
  gUnit.speedSquared = 10.0f;
  Step(0, 0.0f);
  ASSERT_EQ(r.GetSlot(), FirstPersonRenderable::kRun);
  Aim(0.1f);  // 0.375 x 0.1 s x 30 frames/s = 1.125 frames of the clip's 8
  EXPECT_NEAR(r.GetDynamicPose().mPosition, 1.125f / 8.0f, 1e-4f);
}

// The Gorvak's four slots: idle and walk loop, shooting loops in state 1, reload plays once.
TEST_F(FirstPersonModelTest, TheGorvakHasFourSlots) {
  FirstPerson::Init();
  FirstPersonRenderable& r = *FirstPerson::GetRenderable(0);
  struct Case {
    int state;
    bool moving;
    int animation;
    bool looping;
  };
  const Case cases[] = {{0, false, 55, true}, {0, true, 56, true}, {1, true, 57, true},
                        {5, false, 58, false}, {2, false, 57, false}};
  for (const Case& c : cases) {
    gUnit.channels[0].state = c.state;
    gUnit.moving = c.moving;
    FirstPerson::Update(0, FirstPerson::kGorvak, -1, kUnit, nullptr);
    EXPECT_EQ(r.GetAnimation(), c.animation) << c.state;
    EXPECT_EQ(r.IsLooping(), c.looping) << c.state;
    EXPECT_EQ(r.GetBlend(), 1.0f);
  }
}

// The Gorvak reads the animation types by its own table: type 7 (a rifle to a soldier) is a
// tool to it.
TEST_F(FirstPersonModelTest, TheGorvakCountsTypeSevenAsATool) {
  FirstPerson::Init();
  FirstPersonRenderable& r = *FirstPerson::GetRenderable(0);
  struct Case {
    int kind;
    int animType;
    int weaponKind;
  };
  const Case cases[] = {{FirstPerson::kGorvak, 7, 3}, {FirstPerson::kGorvak, 0, 0}, {FirstPerson::kGorvak, 8, 1},
                        {FirstPerson::kGorvak, 1, 2}, {FirstPerson::kGorvak, 3, 4}};
  for (const Case& c : cases) {
    gUnit.channels[0].animType = c.animType;
    FirstPerson::Update(0, c.kind, -1, kUnit, nullptr);
    EXPECT_EQ(r.GetWeaponKind(), c.weaponKind) << c.kind << " " << c.animType;
  }
}

// A cockpit starts turned as its unit sets the camera up, not as the view's camera stood.
TEST_F(FirstPersonModelTest, ACockpitStartsAsTheUnitSetsTheCameraUp) {
  struct TurnedCamera : Trackable {
    void SetupCameraTrackMatrix(VekMatrix& camera, float) const override { camera.SetRotateY(1.0f); }
  } unitCamera;
  FirstPerson::Init();
  FirstPerson::Activate(0, true);
  FirstPersonRenderable& r = *FirstPerson::GetRenderable(0);
  gUnit = FirstPersonUnit{};
  gUnit.kind = FirstPersonUnit::kVehicleUnit;
  gUnit.trackable = &unitCamera;
  FirstPerson::Update(0, FirstPerson::kCockpit, -1, kUnit, nullptr);
  VekMatrix turned;
  turned.SetRotateY(1.0f);
  const VekQuaternion expected(turned);
  const VekQuaternion& got = r.GetSmoothedOrientation();
  EXPECT_NEAR(std::fabs(got.x * expected.x + got.y * expected.y + got.z * expected.z + got.w * expected.w), 1.0f,
              1e-4f);
  gUnit.trackable = nullptr;
}

// Switching the view model off, by the view or at the state's end, tells the unit it showed
// that the player no longer looks out of it; a view that showed nothing tells no one.
TEST_F(FirstPersonModelTest, SwitchingOffLetsTheShownUnitGo) {
  static std::vector<Controllable*> left;
  left.clear();
  FirstPersonHooks::viewLeftUnit = [](Controllable* unit) { left.push_back(unit); };
  FirstPerson::Init();
  FirstPerson::Activate(0, true);
  FirstPerson::Activate(0, false);
  EXPECT_TRUE(left.empty());
  FirstPerson::Activate(0, true);
  FirstPerson::Update(0, FirstPerson::kCockpit, -1, kUnit, nullptr);
  FirstPerson::Activate(0, false);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0], kUnit);
  FirstPerson::Activate(0, true);
  FirstPerson::Update(0, FirstPerson::kCockpit, -1, kUnit, nullptr);
  FirstPerson::Deinit();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[1], kUnit);

  // A unit whose game object has gone since it was shown is told nothing: its memory may hold
  // another object by then.
  static std::unique_ptr<VekHandled> object;
  object = std::make_unique<VekHandled>();
  FirstPersonHooks::unitObject = [](Controllable*) -> const VekHandled* { return object.get(); };
  FirstPerson::Init();
  FirstPerson::Activate(0, true);
  FirstPerson::Update(0, FirstPerson::kCockpit, -1, kUnit, nullptr);
  FirstPerson::Activate(0, false);
  ASSERT_EQ(left.size(), 3u);  // still there: told
  FirstPerson::Activate(0, true);
  FirstPerson::Update(0, FirstPerson::kCockpit, -1, kUnit, nullptr);
  object.reset();
  FirstPerson::Activate(0, false);
  FirstPerson::Deinit();
  EXPECT_EQ(left.size(), 3u);
}

// The hands sit at offset x "hp_camera" x the camera; "FirstPerson.Scale" scales their axes;
// orientation smoothing slerps towards the last orientation by exp(-r t).
TEST_F(FirstPersonModelTest, TheAimersPlaceTheViewModel) {
  FirstPersonRenderable& r = StartSoldier();
  VekMatrix camera;
  camera.SetRotateY(0.5f);
  camera.SetTranslation({1.0f, 2.0f, 3.0f});
  Step(0, 0.05f, camera);
  VekMatrix offset;
  offset.SetRotateY(3.0f);
  offset.RotateZ(0.05f);
  offset.SetTranslation({0.0f, 0.35f, 0.05f});
  ExpectMatrixNear(r.GetModelMatrix(), offset * camera);
  ExpectMatrixNear(r.GetWeaponMatrix(), r.GetModelMatrix());  // "hp_weapons" at the origin

  ASSERT_EQ(VuvCommandConsole::Process(nullptr, "FirstPerson.Scale 2"), 1);
  Aim(0.05f, camera);
  VekMatrix scaled = offset * camera;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) scaled(row, col) *= 2.0f;
  }
  ExpectMatrixNear(r.GetModelMatrix(), scaled);

  // Smoothing at rate 1 over ln 2 seconds: half way back to the last orientation.
  gUnit.smoothingRate = 1.0f;
  Step(0, 0.0f, camera);
  VekMatrix turned;
  turned.SetRotateY(1.5f);
  Aim(std::log(2.0f), turned);
  VekMatrix half;
  half.SetRotateY(1.0f);
  const VekQuaternion expected(half);
  const VekQuaternion& got = r.GetSmoothedOrientation();
  EXPECT_NEAR(std::fabs(got.x * expected.x + got.y * expected.y + got.z * expected.z +
                        got.w * expected.w), 1.0f, 1e-4f);

  // The Gorvak's offset, unscaled.
  FirstPerson::Update(0, FirstPerson::kGorvak, mHands, kUnit, nullptr);
  gUnit.smoothingRate = 0.0f;
  FirstPerson::Update(0, FirstPerson::kGorvak, mHands, kUnit, nullptr);
  gMission = 0.05f;
  FirstPerson::UpdateAimer(0, camera);
  VekMatrix gorvak;
  gorvak.SetRotateY(3.2f);
  gorvak.SetTranslation({0.01f, 0.35f, 0.0f});
  ExpectMatrixNear(r.GetModelMatrix(), gorvak * camera);
}

// A walker's cockpit sways by a fifth of its root joint's movement; a hover's does not.
TEST_F(FirstPersonModelTest, AWalkerCockpitSways) {
  FirstPerson::Init();
  FirstPersonRenderable& r = *FirstPerson::GetRenderable(0);
  FirstPerson::Activate(0, true);
  VekMatrix camera = gMatrixIdentity;
  camera.SetTranslation({0.0f, 5.0f, 0.0f});
  VekMatrix offset = gMatrixIdentity;
  offset.SetTranslation({0.0f, -1.5f, -1.5f});
  struct Case {
    int kind;
    bool walker;
    float expectedX;
  };
  for (const Case& c : {Case{FirstPerson::kCockpit, true, 0.2f},
                        Case{FirstPerson::kHoverCockpit, false, 0.0f}}) {
    gUnit.kind = FirstPersonUnit::kVehicleUnit;
    gUnit.walker = c.walker;
    gUnit.hasRootJoint = true;
    gUnit.rootJoint = {3.0f, 0.0f, 0.0f};
    FirstPerson::Update(0, c.kind, -1, kUnit, nullptr);
    Aim(0.05f, camera);  // the first placement takes the reference
    gUnit.rootJoint = {4.0f, 0.0f, 0.0f};
    FirstPerson::Update(0, c.kind, -1, kUnit, nullptr);
    Aim(0.05f, camera);
    VekMatrix expected = camera;
    expected.SetTranslation({c.expectedX, 5.0f, 0.0f});
    ExpectMatrixNear(r.GetModelMatrix(), offset * expected);
    FirstPerson::Activate(0, false);
    FirstPerson::Activate(0, true);  // a new reference
  }
}

// The hands are drawn in their own viewport with the first-person flags; not with two views,
// in free look, or where the unit hides them.
TEST_F(FirstPersonModelTest, TheHandsAreDrawnOnlyInTheirOwnView) {
  FirstPersonRenderable& r = StartSoldier();
  SKRenderer::SetCurrentViewport(0);
  r.Render(0);
  ASSERT_EQ(gDrawnFlags.size(), 1u);
  EXPECT_EQ(gDrawnFlags[0] & 0x80001u, 0x80001u);
  SKRenderer::SetCurrentViewport(1);
  r.Render(0);
  EXPECT_EQ(gDrawnFlags.size(), 1u);
  SKRenderer::SetCurrentViewport(0);
  FirstPersonHooks::hideHands = [](int) { return true; };
  r.Render(0);
  EXPECT_EQ(gDrawnFlags.size(), 1u);
  FirstPersonHooks::hideHands = nullptr;
  Manager().FreeLook(0);
  r.Render(0);
  EXPECT_EQ(gDrawnFlags.size(), 1u);
  Manager().ChaseMode(0);
  Manager().SetNumCameras(2);
  r.Render(0);
  EXPECT_EQ(gDrawnFlags.size(), 1u);
}

// With stencil shadows on, each drawn frame casts a ray 500 units against the sun from the
// weapon: a hit halves the shadow factor, open sky moves it half way back to 1; the sunlight
// factor holds it while the hands are drawn and is restored after.
TEST_F(FirstPersonModelTest, TheShadowFactorFollowsTheSunRay) {
  const RenderOptionsT saved = VuvRenderer::pcGetRenderOptions();
  RenderOptionsT options = saved;
  options.values[5] = 2;  // stencil shadows at their full level
  VuvRenderer::pcSetRenderOptions(options);
  FirstPersonRenderable& r = StartSoldier();
  static VekVector3 sFrom, sTo;
  static std::vector<float> sSunlight;
  sSunlight.clear();
  CameraHooks::rayHit = [](const VekVector3& from, const VekVector3& to, const GameObject*, bool) {
    sFrom = from;
    sTo = to;
    return sWall;
  };
  VuvModel::sRenderObserver = [](const VuvModel&, const VekMatrix&, VuvColor, uint32_t) {
    sSunlight.push_back(VuvLight::_fSunlightFactor);
  };
  const float before = VuvLight::_fSunlightFactor;
  SKRenderer::SetCurrentViewport(0);
  for (float wall : {0.5f, 0.5f, 1.0f}) {
    sWall = wall;
    r.Render(0);
  }
  EXPECT_EQ(sSunlight, (std::vector<float>{0.5f, 0.25f, 0.625f}));
  EXPECT_FLOAT_EQ(r.GetShadowFactor(), 0.625f);
  EXPECT_EQ(VuvLight::_fSunlightFactor, before);
  EXPECT_EQ(sFrom, r.GetWeaponMatrix().GetTranslation());
  EXPECT_NEAR(Length(sTo - (sFrom - VuvRenderer::GetSunlightDirection() * 500.0f)), 0.0f, 1e-3f);
  VuvRenderer::pcSetRenderOptions(saved);
}

// Each kind smooths its orientation by its own clock: the soldier and the cockpit by the client
// frame time, the Gorvak by the mission's; at rate 1 over ln 2 seconds the view model turns half
// way from its last orientation to the camera's; at rate 0 it takes the camera's, except a
// cockpit in a frame of no time, which keeps its last.
TEST_F(FirstPersonModelTest, EachKindSmoothsItsOrientationByItsClock) {
  struct Case {
    const char* what;
    int kind;
    float rate, mission, client;
    float angle;  // the expected turn about Y; the camera turns from 0.5 to 1.5
  };
  const float half = std::log(2.0f);
  const Case cases[] = {
      {"soldier, client time", FirstPerson::kSoldier, 1.0f, 0.0f, half, 1.0f},
      {"soldier, mission time only", FirstPerson::kSoldier, 1.0f, half, 0.0f, 0.5f},
      {"soldier, no smoothing", FirstPerson::kSoldier, 0.0f, 0.0f, 0.0f, 1.5f},
      {"Gorvak, mission time", FirstPerson::kGorvak, 1.0f, half, 0.0f, 1.0f},
      {"Gorvak, client time only", FirstPerson::kGorvak, 1.0f, 0.0f, half, 0.5f},
      {"cockpit, client time", FirstPerson::kCockpit, 1.0f, 0.0f, half, 1.0f},
      {"hover cockpit, client time", FirstPerson::kHoverCockpit, 1.0f, 0.0f, half, 1.0f},
      {"cockpit, no time", FirstPerson::kCockpit, 0.0f, half, 0.0f, 0.5f},
      {"cockpit, no smoothing", FirstPerson::kCockpit, 0.0f, 0.0f, 0.05f, 1.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FirstPerson::Deinit();
    FirstPerson::PreInit();
    FirstPerson::Init();
    FirstPerson::Activate(0, true);
    FirstPersonRenderable& r = *FirstPerson::GetRenderable(0);
    gUnit = FirstPersonUnit{};
    gUnit.kind = c.kind == FirstPerson::kSoldier  ? FirstPersonUnit::kSoldierUnit
                 : c.kind == FirstPerson::kGorvak ? FirstPersonUnit::kGorvakUnit
                                                  : FirstPersonUnit::kVehicleUnit;
    auto place = [&](float angle, float mission, float client) {
      gMission = mission;
      gClient = client;
      FirstPerson::Update(0, c.kind, -1, kUnit, nullptr);
      VekMatrix camera;
      camera.SetRotateY(angle);
      camera.SetTranslation({1.0f, 2.0f, 3.0f});
      FirstPerson::UpdateAimer(0, camera);
    };
    place(0.5f, 0.05f, 0.05f);  // unsmoothed: the camera's orientation
    gUnit.smoothingRate = c.rate;
    place(1.5f, c.mission, c.client);
    VekMatrix turned;
    turned.SetRotateY(c.angle);
    const VekQuaternion expected(turned);
    const VekQuaternion& got = r.GetSmoothedOrientation();
    EXPECT_NEAR(std::fabs(got.x * expected.x + got.y * expected.y + got.z * expected.z +
                          got.w * expected.w), 1.0f, 1e-4f);
    // A cockpit is drawn with that orientation (its offset only moves it).
    if (c.kind == FirstPerson::kCockpit || c.kind == FirstPerson::kHoverCockpit) {
      EXPECT_NEAR(Length(r.GetModelMatrix().GetXAxis() - turned.GetXAxis()), 0.0f, 1e-4f);
    }
  }
}

// The soldier's hands, hand-computed: with the camera turned a quarter about Y at (1, 2, 3) and
// the joints at the origin, the offset (0, 0.35, 0.05) lies in the camera's frame.
TEST_F(FirstPersonModelTest, TheHandsOffsetLiesInTheCamerasFrame) {
  FirstPersonRenderable& r = StartSoldier();
  VekMatrix camera;
  camera.SetRotateY(1.5707963f);
  camera.SetTranslation({1.0f, 2.0f, 3.0f});
  Step(0, 0.05f, camera);
  const VekVector3 cy = camera.GetYAxis(), cz = camera.GetZAxis();
  const VekVector3 expected = VekVector3{1.0f, 2.0f, 3.0f} + cy * 0.35f + cz * 0.05f;
  EXPECT_NEAR(Length(r.GetModelMatrix().GetTranslation() - expected), 0.0f, 1e-4f);
  EXPECT_NEAR(r.GetModelMatrix().GetTranslation().y, 2.35f, 1e-4f);
  // Turned about Y by 3.0 and Z by 0.05 in the camera's frame: nearly facing back.
  EXPECT_LT(DotProduct(r.GetModelMatrix().GetZAxis(), cz), -0.98f);
}

// A view model posed without the joints the placement looks up is placed at the identity for
// them, with one warning for each missing joint and model.
TEST_F(FirstPersonModelTest, AViewModelWithoutItsJointsIsPlacedAtTheIdentity) {
  VuvAnimation::ClearTable();  // no bank: nothing of the pose has a joint
  ChunkWriter other;
  WriteFirstPersonModel(other, "fp_other", "");
  ExactBuffer keep{std::vector<uint8_t>{}};
  ReadPosedModels(other.Data(), keep);
  LogCapture log;
  FirstPersonRenderable& r = StartSoldier();
  VekMatrix camera;
  camera.SetRotateY(0.5f);
  camera.SetTranslation({1.0f, 2.0f, 3.0f});
  Step(0, 0.05f, camera);
  Step(0, 0.05f, camera);
  VekMatrix offset;
  offset.SetRotateY(3.0f);
  offset.RotateZ(0.05f);
  offset.SetTranslation({0.0f, 0.35f, 0.05f});
  ExpectMatrixNear(r.GetModelMatrix(), offset * camera);
  ExpectMatrixNear(r.GetWeaponMatrix(), r.GetModelMatrix());
  auto warnings = [&](const char* joint) {
    int n = 0;
    for (const LogCapture::Entry& e : log.Entries()) n += e.line.find(joint) != std::string::npos;
    return n;
  };
  EXPECT_EQ(warnings("\"hp_camera\""), 1);
  EXPECT_EQ(warnings("\"hp_weapons\""), 1);
  // Another model: warned about once more.
  const int otherId = FirstPerson::AddGeometry("other;fp_other");
  gMission = 0.05f;
  FirstPerson::Update(0, FirstPerson::kSoldier, otherId, kUnit, nullptr);
  ASSERT_EQ(FirstPerson::GetModel(0), VuvModel::Find(VekHash("fp_other").Get()));
  Aim(0.05f, camera);
  Aim(0.05f, camera);
  EXPECT_EQ(warnings("\"hp_camera\""), 2);
  EXPECT_EQ(warnings("\"hp_weapons\""), 2);
}

// Moving at a squared speed of 1 or more bobs the view (half as much in state 2, not at all in
// state 7); stopping fades the bob's offset out over 0.3 s.
TEST_F(FirstPersonModelTest, MovingBobsTheViewAndStoppingFadesItOut) {
  struct Case {
    const char* what;
    int state;
    float speedSquared;
    bool bobs;
    float lift;  // the camera's lift 0.2 s into the bob
  };
  const Case cases[] = {
      {"running", 0, 4.0f, true, 0.1f},
      {"state 2", 2, 4.0f, true, 0.05f},
      {"state 7", 7, 4.0f, false, 0.0f},
      {"walking slowly", 0, 0.5f, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FirstPerson::Deinit();
    FirstPerson::PreInit();
    gUnit.speedSquared = 0.0f;
    StartSoldier();
    FirstPersonCameraManager& camera = FirstPerson::GetCameraManager(0);
    gUnit.speedSquared = c.speedSquared;
    Step(c.state, 0.0f);
    EXPECT_EQ(camera.IsBobbing(), c.bobs);
    VekMatrix m = gMatrixIdentity;
    camera.Update(m, 0.2f);
    EXPECT_NEAR(m.GetTranslation().y, c.lift, 1e-5f);
    if (!c.bobs) continue;
    gUnit.speedSquared = 0.0f;
    Step(0, 0.05f);
    EXPECT_TRUE(camera.IsFading());
    EXPECT_FALSE(camera.IsBobbing());
    m = gMatrixIdentity;
    camera.Update(m, 0.15f);
    EXPECT_NEAR(m.GetTranslation().y, 0.5f * c.lift, 1e-5f);
    m = gMatrixIdentity;
    camera.Update(m, 0.15f);
    EXPECT_NEAR(m.GetTranslation().y, 0.0f, 1e-5f);
    EXPECT_FALSE(camera.IsPlaying());
  }
}
