#include <cmath>
#include <string>
#include <vector>
#include <utility>

#include "CameraFixture.h"
#include "core/VuvCommandConsole.h"
#include "core/VuvConsoleOutput.h"

namespace {

constexpr float kStep = 0.05f;

}  // namespace

// A target moving at a steady speed: the camera settles at its offset behind and above it, and
// lags along the motion by the tension of that direction: L = v dt e / (1 - e), e = exp(-dt T).
TEST_F(CameraTest, TheChaseCameraSettlesAtASteadyLagBehindAMovingTarget) {
  struct Case {
    float speed;    // along X
    float tension;  // the move tension of that direction in the camera's axes
  };
  for (const Case c : {Case{2.0f, 10.0f}, Case{-2.0f, 40.0f}}) {
    SCOPED_TRACE(c.speed);
    Target target;
    target.setting.trackCenter = {0.0f, 2.0f, 0.0f};
    target.setting.trackOffset = {0.0f, 0.0f, 5.0f};
    target.setting.tension[0] = 10.0f;  // X, positive local movement
    target.setting.tension[1] = 40.0f;  // X, non-positive
    target.Track(0);
    ASSERT_EQ(Manager().GetChaseCamera(0).GetFollowed(), &target);
    float lagBefore = 0.0f;
    for (int i = 0; i < 200; ++i) {
      target.MoveTo({target.matrix.GetTranslation().x + c.speed * kStep, 0.0f, 0.0f});
      Manager().Update(kStep);
      if (i == 198)
        lagBefore =
            Manager().GetChaseCameraMatrix(0).GetTranslation().x - target.matrix.GetTranslation().x;
    }
    const VekMatrix& camera = Manager().GetChaseCameraMatrix(0);
    const VekVector3 offset = camera.GetTranslation() - target.matrix.GetTranslation();
    const float e = std::exp(-kStep * c.tension);
    const float lag = std::fabs(c.speed) * kStep * e / (1.0f - e);
    EXPECT_NEAR(offset.x, c.speed > 0.0f ? -lag : lag, 1e-3f);
    EXPECT_NEAR(offset.x, lagBefore, 1e-4f);  // steady
    EXPECT_NEAR(offset.y, 2.0f, 1e-3f);
    EXPECT_NEAR(offset.z, 5.0f, 1e-3f);
    EXPECT_NEAR(camera.GetZAxis().z, 1.0f, 1e-5f);  // looking along the target's -Z
    // The view's renderer camera shows the chase camera.
    EXPECT_EQ(Manager().GetViewCamera(0).GetMatrix().GetTranslation(), camera.GetTranslation());
    Tracker::SetTrackable(nullptr, 0);
  }
}

// The first object is taken at once; a later change blends over half a second along an arc,
// unless the new object is 30 units or more away.
TEST_F(CameraTest, AChangeOfFollowedObjectBlendsUnlessItIsFar) {
  Target a, b, far;
  for (Target* t : {&a, &b, &far}) {
    t->setting.trackOffset = {0.0f, 0.0f, 4.0f};
    Rigid(*t);
  }
  b.MoveTo({6.0f, 0.0f, 0.0f});
  far.MoveTo({60.0f, 0.0f, 0.0f});
  ChaseCamera& chase = Manager().GetChaseCamera(0);
  a.Track(0);
  EXPECT_FLOAT_EQ(chase.GetTimeSinceChange(), 1.0f);
  Manager().Update(kStep);
  EXPECT_NEAR(Length(chase.GetMatrix().GetTranslation() - VekVector3{0, 0, 4}), 0.0f, 1e-4f);

  b.Track(0);
  EXPECT_FLOAT_EQ(chase.GetTimeSinceChange(), 0.0f);
  Manager().Update(0.1f);
  const float x = chase.GetMatrix().GetTranslation().x;
  EXPECT_GT(x, 0.0f);
  EXPECT_LT(x, 6.0f);      // on its way
  Manager().Update(0.4f);  // half a second: the blend is over
  EXPECT_NEAR(Length(chase.GetMatrix().GetTranslation() - VekVector3{6, 0, 4}), 0.0f, 1e-4f);

  far.Track(0);
  Manager().Update(kStep);
  EXPECT_FLOAT_EQ(chase.GetTimeSinceChange(), 1.0f);  // snapped
  EXPECT_NEAR(Length(chase.GetMatrix().GetTranslation() - VekVector3{60, 0, 4}), 0.0f, 1e-4f);
}

// The swing to a new object is held short by whatever stands between the object's head and the
// camera: every body of a wall counts, not only those that ordnance may hit (which alone hold
// the tracking rays short).
TEST_F(CameraTest, TheSwitchSwingStopsAtEveryBodyOfAWall) {
  const auto swingPoint = [](float fullWall) {
    Target a, b;
    for (Target* t : {&a, &b}) {
      t->setting.trackOffset = {0.0f, 0.0f, 4.0f};
      Rigid(*t);
    }
    b.MoveTo({6.0f, 0.0f, 0.0f});
    a.Track(0);
    Manager().Update(kStep);
    b.Track(0);
    sFullWall = fullWall;
    Manager().Update(0.1f);
    sFullWall = 1.0f;
    return Manager().GetChaseCamera(0).GetMatrix().GetTranslation();
  };
  const VekVector3 open = swingPoint(1.0f);
  const VekVector3 held = swingPoint(0.5f);
  const VekVector3 head{6.0f, 1.5f, 0.0f};
  EXPECT_GT(Length(open - head), 1.0f);
  EXPECT_NEAR(Length(held - (head + (open - head) * 0.5f)), 0.0f, 1e-4f);
}

// Shakes sum their magnitudes before this update's decay; each decays at magnitude / duration;
// a fifth is dropped; a new followed object ends them.
TEST_F(CameraTest, ShakesDecayAndAreLimitedToFour) {
  ChaseCamera& chase = Manager().GetChaseCamera(0);
  Manager().ApplyShake(1.0f, 0.5f);
  Manager().ApplyShake(2.0f, 1.0f);
  chase.Update(0.25f);
  EXPECT_FLOAT_EQ(chase.GetShakeAmount(), 3.0f);
  EXPECT_EQ(chase.GetShakeCount(), 2);
  chase.Update(0.25f);
  EXPECT_FLOAT_EQ(chase.GetShakeAmount(), 2.0f);
  EXPECT_EQ(chase.GetShakeCount(), 1);  // the first is gone after 0.5 s
  chase.Update(0.5f);
  EXPECT_FLOAT_EQ(chase.GetShakeAmount(), 1.0f);
  EXPECT_EQ(chase.GetShakeCount(), 0);  // the second after 1.0 s
  for (int i = 0; i < 5; ++i) Manager().ApplyShake(1.0f, 1.0f);
  EXPECT_EQ(chase.GetShakeCount(), 4);
  Manager().ApplyShake(1.0f, 0.0f);  // no duration, and a full list: dropped
  Target target;
  target.Track(0);
  EXPECT_EQ(chase.GetShakeCount(), 0);
  Manager().ApplyShake(1.0f, 0.0f);  // no duration: gone after one update
  chase.Update(0.01f);
  EXPECT_EQ(chase.GetShakeCount(), 0);
}

// A wall pulls the camera in at once; once it clears, the distance grows by 0.75 of the full
// distance per second.
TEST_F(CameraTest, AWallPullsTheCameraInAtOnceAndItEasesBackOut) {
  Target target;
  target.setting.trackCenter = {0.0f, 2.0f, 0.0f};
  target.setting.trackOffset = {0.0f, 0.0f, 5.0f};
  Rigid(target);
  target.Track(0);
  const VekVector3 pivot{0.0f, 1.5f, 0.0f};
  const float full = Length(VekVector3{0.0f, 2.0f, 5.0f} - pivot);
  const float n = Manager().GetViewCamera(0).GetNear();
  const auto distance = [&] {
    return Length(Manager().GetChaseCameraMatrix(0).GetTranslation() - pivot);
  };
  Manager().Update(kStep);
  EXPECT_NEAR(distance(), full, 1e-4f);
  sWall = 0.5f;
  Manager().Update(kStep);
  EXPECT_NEAR(distance(), 0.5f * (full - n) + n, 1e-4f);
  sWall = 1.0f;
  Manager().Update(0.2f);
  EXPECT_NEAR(distance(), 0.65f * (full - n) + n, 1e-4f);
  Manager().Update(1.0f);
  EXPECT_NEAR(distance(), full, 1e-4f);
}

TEST_F(CameraTest, TheTrackDistanceFollowsItsRules) {
  struct Case {
    float start, wanted, t, expected;
  };
  const Case cases[] = {
      {0.3f, 0.4f, 0.1f, 0.3f},    // within 0.15: stays
      {0.3f, 0.5f, 0.1f, 0.375f},  // grows by 0.75 t
      {0.3f, 0.5f, 1.0f, 0.5f},    // up to the wanted distance
      {0.3f, 1.0f, 0.1f, 0.375f},  // the full distance always grows it
      {0.8f, 0.2f, 0.1f, 0.2f},    // an obstacle pulls in at once
  };
  for (const Case& c : cases) {
    Manager().Chase(nullptr, 0);
    Target fresh;
    Manager().Chase(&fresh, 0);  // a new object: the distance starts at 1.0
    Manager().UpdateTrackDistance(0, c.start, 0.0f);
    EXPECT_FLOAT_EQ(Manager().UpdateTrackDistance(0, c.wanted, c.t), c.expected)
        << c.start << " " << c.wanted;
    Manager().Chase(nullptr, 0);
  }
}

TEST_F(CameraTest, TrackSettingsReadTheirKeys) {
  CameraTrackSetting s;
  EXPECT_TRUE(s.SetProperty(CameraTrackSetting::kEyePointOffset, "0 1.6 0"));
  EXPECT_TRUE(s.SetProperty(CameraTrackSetting::kTrackCenter, "0 1.2 0"));
  EXPECT_FLOAT_EQ(s.eyePointOffset.y, 1.6f);
  EXPECT_FLOAT_EQ(s.trackCenter.y, 1.2f);
  s.SetProperty(CameraTrackSetting::kEyePointOffset, "0 1.6 0");  // sets the centre too
  EXPECT_FLOAT_EQ(s.trackCenter.y, 1.6f);
  s.SetProperty(CameraTrackSetting::kMoveTensionX, "12");
  EXPECT_FLOAT_EQ(s.tension[0], 12.0f);
  EXPECT_FLOAT_EQ(s.tension[1], 12.0f);
  s.SetProperty(CameraTrackSetting::kMoveTensionZ, "3 4");
  EXPECT_FLOAT_EQ(s.tension[4], 3.0f);
  EXPECT_FLOAT_EQ(s.tension[5], 4.0f);
  s.SetProperty(CameraTrackSetting::kMoveTension, "7");
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(s.tension[i], 7.0f);
  s.SetProperty(CameraTrackSetting::kAimTensionKey, "9");
  EXPECT_FLOAT_EQ(s.tension[CameraTrackSetting::kAimTension], 9.0f);
  s.SetProperty(CameraTrackSetting::kTrackOffset, "bad");  // unreadable: unchanged
  EXPECT_FLOAT_EQ(s.trackOffset.z, 0.0f);
  EXPECT_TRUE(s.SetProperty(CameraTrackSetting::kTiltValue, "10"));
  EXPECT_NEAR(s.GetCameraTiltValue(), 10.0f * 0.017453292f, 1e-6f);
  Manager().SetNumCameras(2);  // split screen: the tilt acts at 0.4
  EXPECT_NEAR(s.GetCameraTiltValue(), 4.0f * 0.017453292f, 1e-6f);
  EXPECT_FALSE(s.SetProperty(0x12345678, "1"));
  EXPECT_TRUE(s.SetProperty(CameraTrackSetting::kTrackCenter, nullptr));  // no text: unchanged
}

// A track value that is not a finite number leaves what the setting had, in a list as alone;
// so do the lens commands typed at the console.
TEST_F(CameraTest, TrackSettingsAndLensCommandsRefuseNumbersThatAreNotFinite) {
  using S = CameraTrackSetting;
  for (const char* bad : {"nan", "-inf", "1e39"}) {
    SCOPED_TRACE(bad);
    const std::string last = std::string("1 2 ") + bad, first = std::string(bad) + " 2";
    S s;
    s.SetProperty(S::kTrackOffset, "5 6 7");
    s.SetProperty(S::kTrackOffset, last.c_str());
    EXPECT_EQ(s.trackOffset, VekVector3(5, 6, 7));
    s.SetProperty(S::kEyePointOffset, last.c_str());
    EXPECT_EQ(s.eyePointOffset, VekVector3(0, 0, 0));
    s.SetProperty(S::kMoveTensionX, "3");
    s.SetProperty(S::kMoveTensionX, first.c_str());
    EXPECT_EQ(s.tension[0], 3.0f);
    s.SetProperty(S::kMoveTensionY, (std::string("4 ") + bad).c_str());  // one number sets both
    EXPECT_EQ(s.tension[2], 4.0f);
    EXPECT_EQ(s.tension[3], 4.0f);
    for (uint32_t key : {S::kMoveTension, S::kAimTensionKey, S::kTiltValue}) {
      s.SetProperty(key, bad);
    }
    EXPECT_EQ(s.tension[S::kAimTension], S::kDefaultTension);
    EXPECT_EQ(s.tension[4], S::kDefaultTension);
    EXPECT_EQ(s.tilt, 0.0f);

    const VuvCamera& camera = Manager().GetViewCamera(0);
    VuvCommandConsole::Process(nullptr, "nearplane 0.5");
    VuvCommandConsole::Process(nullptr, "setviewrange 200");
    VuvCommandConsole::Process(nullptr, "fov 50");
    const float fov = camera.GetFOV();
    for (const char* command : {"nearplane", "setviewrange", "fov", "aspectratio"}) {
      VuvCommandConsole::Process(nullptr, (std::string(command) + " " + bad).c_str());
    }
    EXPECT_EQ(camera.GetNear(), 0.5f);
    EXPECT_EQ(camera.GetFar(), 200.0f);
    EXPECT_EQ(camera.GetFOV(), fov);
  }
}

// A target 100 units from the last camera position is taken at once, still pulled in by walls.
TEST_F(CameraTest, AFarJumpPlacesTheCameraAtOnce) {
  Target target;
  target.setting.trackCenter = {0.0f, 2.0f, 0.0f};
  target.setting.trackOffset = {0.0f, 0.0f, 5.0f};
  target.Track(0);
  Manager().Update(kStep);
  target.MoveTo({100.0f, 0.0f, 0.0f});
  Manager().Update(kStep);
  EXPECT_NEAR(Length(Manager().GetChaseCameraMatrix(0).GetTranslation() - VekVector3{100, 2, 5}),
              0.0f, 1e-4f);
}

// The tracking commands tune the setting of the object player 0 follows and print it; without
// an argument they only print; with nothing followed they print nothing.
TEST_F(CameraTest, TrackingCommandsTuneTheFollowedObjectsSetting) {
  struct Lines : VuvConsoleOutput {
    std::vector<std::string> lines;
    void Print(const char* text) override { lines.emplace_back(text); }
  } out;
  VuvCommandConsole::Process(&out, "trackoffset 1 2");
  EXPECT_TRUE(out.lines.empty());
  Target target;
  target.Track(0);
  VuvCommandConsole::Process(&out, "trackoffset 1 2");
  EXPECT_EQ(target.setting.trackOffset, (VekVector3{1, 2, 0}));
  VuvCommandConsole::Process(&out, "movetension.x 12");
  EXPECT_FLOAT_EQ(target.setting.tension[1], 12.0f);
  VuvCommandConsole::Process(&out, "aimtension");
  Manager().SetNumCameras(2);
  VuvCommandConsole::Process(&out, "tiltvalue 10");
  const std::vector<std::string> expected = {"TrackOffset: 1.000000 2.000000 0.000000",
                                             "MoveTensionX: 12.000000 12.000000",
                                             "AimTension: 30.000000", "TiltValue: 4.000000"};
  EXPECT_EQ(out.lines, expected);
}

// In demo mode the camera picks a live unit when it follows nothing or its ten seconds are up;
// its switch fraction never passes 0.6, so it keeps lagging; picks of the same or a dead unit
// change nothing and are made again on the next update.
TEST_F(CameraTest, DemoModeShowsRandomLiveUnits) {
  static Target* pick = nullptr;
  static bool alive = true;
  CameraHooks::isDemoMode = [] { return true; };
  CameraHooks::demoCandidate = []() -> Trackable* { return pick; };
  CameraHooks::objectAlive = [](const GameObject*) { return alive; };
  Target a, b;
  for (Target* t : {&a, &b}) {
    t->setting.trackOffset = {0.0f, 0.0f, 4.0f};
    Rigid(*t);
  }
  b.MoveTo({6.0f, 0.0f, 0.0f});
  ChaseCamera& chase = Manager().GetChaseCamera(0);
  pick = &a;
  Manager().Update(kStep);
  EXPECT_EQ(chase.GetFollowed(), &a);
  EXPECT_FLOAT_EQ(chase.GetDemoCountdown(), ChaseCamera::kDemoInterval);
  pick = &b;
  for (int i = 0; i < 199; ++i) Manager().Update(kStep);  // 9.95 s on a
  EXPECT_EQ(chase.GetFollowed(), &a);
  alive = false;  // b lies dead: not taken, and tried again every update
  Manager().Update(kStep);
  Manager().Update(kStep);
  EXPECT_EQ(chase.GetFollowed(), &a);
  EXPECT_LT(chase.GetDemoCountdown(), 0.0f);
  alive = true;
  Manager().Update(kStep);
  EXPECT_EQ(chase.GetFollowed(), &b);
  // Long after the change the camera still closes only 0.6 of the way along its arc each time.
  for (int i = 0; i < 40; ++i) Manager().Update(kStep);
  EXPECT_NEAR(chase.GetMatrix().GetTranslation().x, 6.0f, 1e-4f);
  b.MoveTo({7.0f, 0.0f, 0.0f});
  Manager().Update(kStep);
  EXPECT_NEAR(chase.GetMatrix().GetTranslation().x, 6.3f, 1e-4f);
  alive = true;
  pick = nullptr;
}

// In demo mode a cut to a unit 30 m or more away starts the cameras' screen transition (index
// 2, a fade) and steps the camera back 2 m; a near switch swings along its arc and starts none.
TEST_F(CameraTest, ADemoCutToAFarUnitStartsTheTransition) {
  static std::vector<std::pair<int, int>> started;
  started.clear();
  CameraHooks::isDemoMode = [] { return true; };
  CameraHooks::startTransition = [](int index, int kind) { started.emplace_back(index, kind); };
  Target a, near, far;
  for (Target* t : {&a, &near, &far}) {
    t->setting.trackOffset = {0.0f, 0.0f, 4.0f};
    Rigid(*t);
  }
  near.MoveTo({6.0f, 0.0f, 0.0f});
  far.MoveTo({80.0f, 0.0f, 0.0f});
  ChaseCamera& chase = Manager().GetChaseCamera(0);
  a.Track(0);
  Manager().Update(kStep);
  near.Track(0);
  Manager().Update(kStep);
  EXPECT_TRUE(started.empty());
  far.Track(0);
  Manager().Update(kStep);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], std::make_pair(ChaseCamera::kDemoCutTransition, 1));
  EXPECT_NEAR(Length(chase.GetMatrix().GetTranslation() - VekVector3{80, 0, 6}), 0.0f, 1e-4f);
}

// "damageobject" hits the body of the object player 0 follows through the program's hook and
// replies with its health and shield; without an argument it only replies; with nothing
// followed it does nothing. In network play the hook decides (a client's refuses).
TEST_F(CameraTest, DamageObjectHitsTheFollowedBody) {
  struct Lines : VuvConsoleOutput {
    std::vector<std::string> lines;
    void Print(const char* text) override { lines.emplace_back(text); }
  } out;
  static float sHealth = 100.0f;
  static const GameObject* sHit = nullptr;
  sHealth = 100.0f;
  sHit = nullptr;
  CameraHooks::damageObject = [](GameObject* body, float amount, float& health, float& shield) {
    sHit = body;
    sHealth -= amount;
    health = sHealth;
    shield = 5.0f;
    return true;
  };
  VuvCommandConsole::Process(&out, "damageobject 10");
  EXPECT_EQ(sHit, nullptr);
  Target target;
  target.Track(0);
  VuvCommandConsole::Process(&out, "damageobject 30");
  EXPECT_EQ(sHit, target.GetGameObject());
  VuvCommandConsole::Process(&out, "damageobject");
  CameraHooks::isNetworkPlay = [] { return true; };
  VuvCommandConsole::Process(&out, "damageobject 30");
  EXPECT_FLOAT_EQ(sHealth, 40.0f);
  const std::vector<std::string> expected = {"Health:70.000000 Shield:5.000000",
                                             "Health:70.000000 Shield:5.000000",
                                             "Health:40.000000 Shield:5.000000"};
  EXPECT_EQ(out.lines, expected);
}

// Outside demo mode the chase camera takes the AI camera's pick for its view when it is a live
// body other than the one followed.
TEST_F(CameraTest, TheAICameraPickIsFollowed) {
  static Target* pick = nullptr;
  static int askedView = -1;
  CameraHooks::aiCameraCandidate = [](int view) -> Trackable* {
    askedView = view;
    return pick;
  };
  Target own, bot;
  own.Track(0);
  Manager().Update(kStep);
  EXPECT_EQ(Manager().GetFollowed(0), &own);
  pick = &bot;
  Manager().Update(kStep);
  EXPECT_EQ(askedView, 0);
  EXPECT_EQ(Manager().GetFollowed(0), &bot);
  pick = nullptr;
  Manager().Update(kStep);
  EXPECT_EQ(Manager().GetFollowed(0), &bot);
}
