#include <string>

#include "CameraFixture.h"
#include "support/LogCapture.h"

namespace {

// The camera's position offset after t seconds more of the path (a fresh matrix each update,
// as the unit builds it).
VekVector3 Step(FirstPersonCameraManager& camera, float t) {
  VekMatrix m = gMatrixIdentity;
  camera.Update(m, t);
  return m.GetTranslation();
}

CamPathInfo OneKey(const VekVector3& position, float time) {
  CamPathInfo path{};
  path.Vec[0] = position;
  path.Time[0] = time;
  path.Size = 1;
  return path;
}

}  // namespace

// At 0.2 s segments a bob of 1.0 lifts the camera 0.1 at 0.2 s and 0.6 s and returns it at
// 0.4 s and 0.8 s, then ends.
TEST_F(CameraTest, TheViewBobLiftsAndLowersTheCamera) {
  FirstPersonCameraManager camera;
  camera.ViewBob(1.0f);
  EXPECT_TRUE(camera.IsBobbing());
  const float expected[] = {0.1f, 0.0f, 0.1f, 0.0f};
  for (float y : expected) EXPECT_NEAR(Step(camera, 0.2f).y, y, 1e-6f);
  EXPECT_FALSE(camera.IsPlaying());
  EXPECT_FALSE(camera.IsBobbing());
  EXPECT_EQ(Step(camera, 0.2f), (VekVector3{0, 0, 0}));
  // A bob of 0.5 lifts by 0.05.
  camera.ViewBob(0.5f);
  EXPECT_NEAR(Step(camera, 0.2f).y, 0.05f, 1e-6f);
  // Stopping fades a running bob's offset out.
  camera.FadeOut(0.3f);
  EXPECT_TRUE(camera.IsFading());
  EXPECT_NEAR(Step(camera, 0.15f).y, 0.5f * 0.05f, 1e-6f);
  EXPECT_NEAR(Step(camera, 0.15f).y, 0.0f, 1e-6f);
  EXPECT_FALSE(camera.IsPlaying());
}

// Landing while a roll runs starts from the roll's offset, not from rest; a path without keys
// leaves the camera alone.
TEST_F(CameraTest, ANewPathContinuesFromTheRunningOne) {
  const CamPathInfo roll = OneKey({1.0f, 0.0f, 0.0f}, 1.0f);
  const CamPathInfo land = OneKey({0.0f, -1.0f, 0.0f}, 1.0f);
  FirstPerson::SetRollLeft(&roll);
  FirstPerson::SetLand(&land);
  FirstPersonCameraManager& camera = FirstPerson::GetCameraManager(0);
  FirstPerson::RollLeft(0);
  const VekVector3 midRoll = Step(camera, 0.5f);
  EXPECT_GT(midRoll.x, 0.1f);
  FirstPerson::Land(0);
  EXPECT_NEAR(Length(Step(camera, 0.0f) - midRoll), 0.0f, 1e-6f);
  EXPECT_NEAR(Length(Step(camera, 1.0f) - VekVector3{0, -1, 0}), 0.0f, 1e-6f);

  FirstPerson::Activate(0, true);  // switching on stops the path
  EXPECT_FALSE(camera.IsPlaying());
  FirstPerson::Land(0);
  FirstPerson::Activate(0, true);  // again: stopped again
  EXPECT_FALSE(camera.IsPlaying());

  FirstPerson::SetCrouchToProne(nullptr);  // the script has no such path
  FirstPerson::CrouchToProne(0);
  EXPECT_FALSE(camera.IsPlaying());
  EXPECT_EQ(Step(camera, 0.1f), (VekVector3{0, 0, 0}));
}

// A mission script's path with a number that is none, endless, or a time below 0 is refused: the
// posture change leaves the camera where it is instead of putting it nowhere (for good, with an
// endless time). A sound path read after it plays again.
TEST_F(CameraTest, APathWithoutFiniteNumbersIsRefused) {
  const float nan = std::nanf("");
  const float inf = INFINITY;
  struct Case {
    const char* what;
    CamPathInfo path;
  } cases[] = {
      {"position", OneKey({nan, 0.0f, 0.0f}, 0.5f)},
      {"slope", OneKey({0.0f, 1.0f, 0.0f}, 0.5f)},
      {"orientation", OneKey({0.0f, 1.0f, 0.0f}, 0.5f)},
      {"orientation slope", OneKey({0.0f, 1.0f, 0.0f}, 0.5f)},
      {"endless time", OneKey({0.0f, 1.0f, 0.0f}, inf)},
      {"time", OneKey({0.0f, 1.0f, 0.0f}, nan)},
      {"time below 0", OneKey({0.0f, 1.0f, 0.0f}, -0.5f)},
  };
  cases[1].path.Slope[0].y = inf;
  cases[2].path.Ore[0].x = -inf;
  cases[3].path.RSlope[0].z = nan;
  FirstPersonCameraManager& camera = FirstPerson::GetCameraManager(0);
  for (const Case& c : cases) {
    LogCapture log;
    FirstPerson::SetLand(&c.path);
    EXPECT_TRUE(log.Contains("first-person camera path")) << c.what;
    FirstPerson::Land(0);
    EXPECT_FALSE(camera.IsPlaying()) << c.what;
    EXPECT_EQ(Step(camera, 0.25f), (VekVector3{0, 0, 0})) << c.what;
  }
  const CamPathInfo land = OneKey({0.0f, 1.0f, 0.0f}, 0.5f);
  FirstPerson::SetLand(&land);
  FirstPerson::Land(0);
  EXPECT_TRUE(camera.IsPlaying());
  EXPECT_TRUE(std::isfinite(Step(camera, 0.25f).y));
}

// Names match ignoring case; backslashes become "/" when stored, not when compared; the 33rd
// name is refused; with two views the model a view asks for never changes.
TEST_F(CameraTest, FirstPersonModelsAreRegisteredByName) {
  const int hands = FirstPerson::AddGeometry("fpm\\hands;fp_hands");
  EXPECT_EQ(hands, 0);
  EXPECT_STREQ(FirstPerson::GetGeometryName(hands), "fpm/hands;fp_hands");
  EXPECT_EQ(FirstPerson::AddGeometry("FPM/HANDS;FP_HANDS"), hands);
  EXPECT_EQ(FirstPerson::AddGeometry("fpm\\hands;fp_hands"), 1);  // compared unconverted
  for (int i = FirstPerson::GetGeometryCount(); i < FirstPerson::kMaxGeometry; ++i) {
    EXPECT_EQ(FirstPerson::AddGeometry(("model" + std::to_string(i)).c_str()), i);
  }
  EXPECT_EQ(FirstPerson::AddGeometry("one too many"), -1);
  const std::string longName(100, 'x');
  FirstPerson::PreInit();
  EXPECT_EQ(FirstPerson::AddGeometry(longName.c_str()), 0);
  EXPECT_EQ(std::string(FirstPerson::GetGeometryName(0)).size(), 63u);

  FirstPerson::Update(0, FirstPerson::kSoldier, -1, nullptr, nullptr);
  EXPECT_EQ(FirstPerson::GetModelId(0), -1);
  Manager().SetNumCameras(2);
  FirstPerson::Update(0, FirstPerson::kCockpit, -2, nullptr, nullptr);
  EXPECT_EQ(FirstPerson::GetModelId(0), -1);
  EXPECT_EQ(FirstPerson::GetViewKind(0), FirstPerson::kCockpit);
}

// The first-person camera of a unit gets the view's camera path.
TEST_F(CameraTest, UpdateCameraAppliesThePathInTheCamerasAxes) {
  const CamPathInfo land = OneKey({0.0f, -1.0f, 0.0f}, 0.5f);
  FirstPerson::SetLand(&land);
  static float frame = 0.5f;
  CameraHooks::missionDeltaTime = [] { return frame; };
  FirstPerson::Land(1);
  VekMatrix camera;
  camera.SetRotateZ(3.14159265f);  // upside down: the offset goes up in the world
  camera.SetTranslation({0.0f, 5.0f, 0.0f});
  FirstPerson::UpdateCamera(1, camera);
  EXPECT_NEAR(camera.GetTranslation().y, 6.0f, 1e-5f);
  EXPECT_EQ(FirstPerson::GetCameraMatrix().GetTranslation(), camera.GetTranslation());
  EXPECT_FALSE(FirstPerson::GetCameraManager(1).IsPlaying());
}
