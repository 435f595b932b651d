#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CameraFixture.h"
#include "core/Thread.h"
#include "core/VuvCommandConsole.h"
#include "core/VuvConsoleOutput.h"
#include "render/SKRenderer.h"
#include "render/VuvDebug.h"
#include "render/VuvLight.h"
#include "render/VuvOmniLight.h"
#include "render/VuvRenderer.h"
#include "sound/snd/SndEngine.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndListener.h"
#include "view/CameraInterpolator.h"
#include "view/FreeCamera.h"

namespace {

FreeCameraInputs gInputs;
float gSystemTime = 0.1f;
bool gGameOver = false;

void InstallFreeCameraInputs() {
  gInputs = FreeCameraInputs{};
  gSystemTime = 0.1f;
  gGameOver = false;
  CameraHooks::freeCameraInputs = [](int, FreeCameraInputs& out) {
    out = gInputs;
    return true;
  };
  CameraHooks::systemDeltaTime = [] { return gSystemTime; };
  CameraHooks::isGameOver = [] { return gGameOver; };
}

}  // namespace

// One view fills the screen; two split it into halves whose cameras keep the full horizontal
// field of view (half the aspect); the same count changes nothing; another count registers none.
// A new manager makes view 0's camera the renderer's.
TEST_F(CameraTest, TheManagerRegistersItsViewsByPlayerCount) {
  CameraManager& m = Manager();
  const float ratio = VuvRenderer::GetScreenAspectRatio() > 0.0f
                          ? VuvRenderer::GetScreenAspectRatio()
                          : CameraManager::kAspect;
  ASSERT_EQ(m.GetNumCameras(), 1);
  ASSERT_GE(m.GetRendererView(0), 0);
  EXPECT_EQ(m.GetRendererView(1), -1);
  EXPECT_FLOAT_EQ(m.GetViewAspect(0), ratio);
  // The views' lens: 48 degrees across.
  EXPECT_NEAR(m.GetViewCamera(0).GetFOV(), 0.83775806f, 1e-5f);
  EXPECT_FALSE(SKRenderer::IsSceneEnabled(uint32_t(m.GetRendererView(0))));  // until the mission
  m.EnableScene(true);
  EXPECT_TRUE(SKRenderer::IsSceneEnabled(uint32_t(m.GetRendererView(0))));
  m.EnableScene(false);

  m.SetNumCameras(2);
  ASSERT_GE(m.GetRendererView(0), 0);
  ASSERT_GE(m.GetRendererView(1), 0);
  EXPECT_FLOAT_EQ(m.GetViewAspect(0), 0.5f * ratio);
  EXPECT_FLOAT_EQ(m.GetViewAspect(1), 0.5f * ratio);
  EXPECT_NEAR(m.GetViewCamera(1).GetFOV(), 0.83775806f, 1e-5f);
  EXPECT_EQ(m.GetCameraIdForView(uint32_t(m.GetRendererView(1))), 1);
  EXPECT_EQ(m.GetCameraIdForView(uint32_t(m.GetRendererView(0))), 0);
  EXPECT_EQ(m.GetCameraIdForView(77), 0);
  const int first = m.GetRendererView(0), second = m.GetRendererView(1);
  m.SetNumCameras(2);
  EXPECT_EQ(m.GetRendererView(0), first);
  EXPECT_EQ(m.GetRendererView(1), second);

  m.SetNumCameras(3);
  EXPECT_EQ(m.GetRendererView(0), -1);
  EXPECT_EQ(m.GetRendererView(1), -1);
  m.Update(0.1f);  // no view to run

  // A state's new manager gives the renderer view 0's camera before anything draws.
  VuvRenderer::SetCamera(nullptr);
  CameraManager::Create(1);
  EXPECT_EQ(VuvRenderer::GetCamera(), &m.GetViewCamera(0));
  VuvRenderer::SetCamera(nullptr);
}

// Stored shots: at most 16; an index is clamped; without shots nothing happens.
TEST_F(CameraTest, StoredShotsTurnTheChaseCamera) {
  CameraManager& m = Manager();
  const VekMatrix before = m.GetChaseCameraMatrix(0);
  m.SetChaseCameraShot(0, 0);
  m.SetChaseCameraRandomShot(0);
  EXPECT_EQ(m.GetChaseCameraMatrix(0).GetTranslation(), before.GetTranslation());
  for (int i = 0; i < 17; ++i) {
    m.AddChaseCameraShot(VekQuaternion(0, 0, 0, 1), VekVector3{float(i), 1.0f, 2.0f});
  }
  EXPECT_EQ(m.GetShotCount(), 16);
  m.SetChaseCameraShot(0, 3);
  EXPECT_EQ(m.GetChaseCameraMatrix(0).GetTranslation(), (VekVector3{3, 1, 2}));
  m.SetChaseCameraShot(0, 99);
  EXPECT_EQ(m.GetChaseCameraMatrix(0).GetTranslation(), (VekVector3{15, 1, 2}));
  m.SetChaseCameraShot(0, -4);
  EXPECT_EQ(m.GetChaseCameraMatrix(0).GetTranslation(), (VekVector3{0, 1, 2}));
  m.SetChaseCameraRandomShot(0);
  EXPECT_LT(m.GetChaseCameraMatrix(0).GetTranslation().x, 16.0f);
  // Nothing followed: the set-up shows the shot as it is.
  m.QuickSetupCameras();
  EXPECT_EQ(m.GetViewCamera(0).GetMatrix().GetTranslation(),
            m.GetChaseCameraMatrix(0).GetTranslation());
  m.SetNumCameras(0);
  CameraManager::Create(1);
  EXPECT_EQ(Manager().GetShotCount(), 0);  // a new state starts without shots
}

// With a zoom of 1.0 and no extra distance only points within 8 units are seen.
TEST_F(CameraTest, AnyCameraSeesPointsWithinItsZoomedRange) {
  Manager().SetChaseCameraMatrix(0, gMatrixIdentity);  // at the origin, looking down -Z
  EXPECT_TRUE(CameraManager::IsInsideAnyCamera({0.0f, 0.0f, -5.0f}, 0.0f, 0.0f));
  EXPECT_FALSE(CameraManager::IsInsideAnyCamera({0.0f, 0.0f, -9.0f}, 0.0f, 0.0f));
  EXPECT_TRUE(CameraManager::IsInsideAnyCamera({0.0f, 0.0f, -9.0f}, 0.0f, 2.0f));
  EXPECT_TRUE(CameraManager::IsInsideAnyCamera({0.0f, 0.0f, -9.0f}, 1.5f, 0.0f));
  EXPECT_FALSE(CameraManager::IsInsideAnyCamera({0.0f, 0.0f, 5.0f}, 0.0f, 0.0f));  // behind
}

// The free camera: each speed key acts once, after it is let go; it flies by the system clock
// (also in a paused game), stands still when the match is over, and starts from the chase view.
TEST_F(CameraTest, TheFreeCameraFliesBySystemTime) {
  InstallFreeCameraInputs();
  CameraManager& m = Manager();
  VekMatrix turned;
  turned.SetRotateY(0.5f);
  turned.SetTranslation({1.0f, 2.0f, 3.0f});
  m.SetChaseCameraMatrix(0, turned);
  m.FreeLook(0);
  ASSERT_TRUE(m.IsFreeLook(0));
  FreeCamera& free = m.GetFreeCamera(0);
  m.Update(0.0f);  // a paused game
  EXPECT_NEAR(Length(m.GetViewCamera(0).GetMatrix().GetZAxis() - turned.GetZAxis()), 0.0f, 1e-3f);
  EXPECT_EQ(free.GetPosition(), (VekVector3{1, 2, 3}));

  gInputs.speed[0] = 1.0f;  // "=" held: nothing yet
  m.Update(0.0f);
  EXPECT_FLOAT_EQ(free.GetMoveFactor(), 1.0f);
  gInputs.speed[0] = 0.0f;  // let go: once
  m.Update(0.0f);
  m.Update(0.0f);
  EXPECT_FLOAT_EQ(free.GetMoveFactor(), 1.25f);
  for (int i = 0; i < 5; ++i) {
    gInputs.speed[3] = 1.0f;
    m.Update(0.0f);
    gInputs.speed[3] = 0.0f;
    m.Update(0.0f);
  }
  EXPECT_NEAR(free.GetTurnFactor(), std::pow(0.8f, 5.0f), 1e-6f);

  // Forward at full throttle for 0.1 s of system time, whatever the game time.
  const VekVector3 start = free.GetPosition();
  gInputs.throttle = 1.0f;
  m.Update(0.0f);
  const VekVector3 moved = free.GetPosition() - start;
  EXPECT_NEAR(Length(moved), 15.0f * 1.25f * 0.1f, 1e-4f);
  EXPECT_NEAR(DotProduct(Normalize(moved), -m.GetViewCamera(0).GetMatrix().GetZAxis()), 1.0f,
              1e-5f);
  EXPECT_NEAR(Length(free.GetVelocity()), 15.0f * 1.25f, 1e-3f);
  // Up with Home.
  gInputs.throttle = 0.0f;
  gInputs.up = 1.0f;
  const float y = free.GetPosition().y;
  m.Update(0.0f);
  EXPECT_NEAR(free.GetPosition().y - y, 3.0f * 1.25f * 0.1f, 1e-5f);
  // The match is over: no move, no velocity.
  gGameOver = true;
  gInputs.throttle = 1.0f;
  const VekVector3 stopped = free.GetPosition();
  m.Update(0.0f);
  EXPECT_EQ(free.GetPosition(), stopped);
  EXPECT_EQ(free.GetVelocity(), (VekVector3{0, 0, 0}));

  // Inverting the axis turns the picture's pitch, not the stored pitch.
  gGameOver = false;
  gInputs = FreeCameraInputs{};
  gInputs.mouseY = -1.0f;
  m.Update(0.0f);
  const float pitch = free.GetPitch();
  ASSERT_GT(pitch, 0.0f);
  const float lookUp = m.GetViewCamera(0).GetMatrix().GetZAxis().y;
  gInputs.mouseY = 0.0f;
  VuvCommandConsole::Process(nullptr, "FreeCameraInvertAxis");
  m.Update(0.0f);
  EXPECT_FLOAT_EQ(free.GetPitch(), pitch);
  EXPECT_NEAR(m.GetViewCamera(0).GetMatrix().GetZAxis().y, -lookUp, 1e-5f);
  VuvCommandConsole::Process(nullptr, "FreeCameraInvertAxis");
  EXPECT_FALSE(FreeCamera::sInvertAxis);

  m.ChaseMode(0);
  EXPECT_TRUE(m.IsChaseMode(0));
  EXPECT_FALSE(m.IsFreeLook(0));
}

// The death camera's rays pass over the dead body: a body that stopped them at its own pivot
// would pull the camera inside it.
TEST_F(CameraTest, TheDeathCamerasRaysPassOverTheBodyItself) {
  static const GameObject* sBody = nullptr;
  CameraHooks::rayHit = [](const VekVector3&, const VekVector3&, const GameObject* ignore, bool) {
    return ignore == sBody ? 1.0f : 0.0f;  // only the body is in the way
  };
  CameraManager& m = Manager();
  Target body;
  body.setting.trackOffset = {0.0f, 0.0f, 5.0f};
  Rigid(body);
  sBody = body.GetGameObject();
  body.Track(0);
  m.Update(0.05f);
  const VekVector3 start{0.0f, 1.5f, 1.0f};
  const VekVector3 look{0.0f, 0.8f, 0.0f};
  const VekVector3 dir = Normalize(look - start);
  m.ChaseMode(0);
  body.TrackDeath(0, nullptr);
  ASSERT_TRUE(m.IsDeathMode(0));
  m.Update(1.0f);
  EXPECT_NEAR(Length(m.GetViewCamera(0).GetMatrix().GetTranslation() - (start - dir * 5.0f)), 0.0f, 1e-4f);
  sBody = nullptr;
}

// The death camera rises to look at the body from behind in a second, holds until 1.5 s and
// then swings over two seconds to look from the body toward the killer; a suicide never swings.
// Walls behind the pivot pull it in.
TEST_F(CameraTest, TheDeathCameraShowsTheBodyThenTheKiller) {
  static VekVector3 killerEye{10.0f, 1.6f, 0.0f};
  static int killerTag = 0;
  Character* killer = reinterpret_cast<Character*>(&killerTag);
  DeathCamera::sKillerEyePoint = [](const Character*, VekVector3& eye) {
    eye = killerEye;
    return true;
  };
  CameraManager& m = Manager();
  Target body;
  body.setting.trackOffset = {0.0f, 0.0f, 5.0f};
  Rigid(body);
  body.Track(0);
  m.Update(0.05f);                           // the chase camera behind the body, looking along -Z
  const VekVector3 start{0.0f, 1.5f, 1.0f};  // 1 up and 0.5 up along the chase camera's Z
  const VekVector3 look{0.0f, 0.8f, 0.0f};
  const VekVector3 dir = Normalize(look - start);

  struct Case {
    float wall;
    bool suicide;
  };
  for (const Case c : {Case{1.0f, false}, Case{0.5f, false}, Case{1.0f, true}}) {
    SCOPED_TRACE(c.wall);
    sWall = c.wall;
    DeathCamera::sOwnCharacter = nullptr;
    if (c.suicide) {
      DeathCamera::sOwnCharacter = [](const Trackable*) -> const Character* {
        return reinterpret_cast<const Character*>(&killerTag);
      };
    }
    m.ChaseMode(0);
    body.TrackDeath(0, killer);
    ASSERT_TRUE(m.IsDeathMode(0));
    EXPECT_EQ(m.GetDeathCamera(0).GetKiller(), c.suicide ? nullptr : killer);
    m.Update(1.0f);
    // 6 units behind the pivot less 1, or the wall's 3 less 1.
    const float behind = c.wall * 6.0f - 1.0f;
    const VekVector3 goal = start - dir * behind;
    EXPECT_NEAR(Length(m.GetViewCamera(0).GetMatrix().GetTranslation() - goal), 0.0f, 1e-4f);
    EXPECT_NEAR(DotProduct(m.GetViewCamera(0).GetMatrix().GetZAxis(), -dir), 1.0f, 1e-4f);
    m.Update(0.5f);  // 1.5 s: still there
    EXPECT_NEAR(Length(m.GetViewCamera(0).GetMatrix().GetTranslation() - goal), 0.0f, 1e-4f);
    for (int i = 0; i < 4; ++i) m.Update(0.5f);  // 3.5 s: the swing is over
    const VekVector3 toKiller = Normalize(killerEye - look);
    const VekVector3 swung = look - toKiller * behind;
    const VekVector3 at = m.GetViewCamera(0).GetMatrix().GetTranslation();
    if (c.suicide) {
      EXPECT_NEAR(Length(at - goal), 0.0f, 1e-4f);
    } else {
      EXPECT_NEAR(Length(at - swung), 0.0f, 1e-3f);
    }
    m.Chase(&body, 0);  // the tracker hands back: the chase camera again
    EXPECT_TRUE(m.IsChaseMode(0));
  }
  sWall = 1.0f;
}

// Walls close behind the death camera: one just behind its first pivot holds it at that pivot
// (not a metre past it, inside the body); the swing to the killer comes whatever stands behind
// the body, a metre short of the wall, so a wall at the body puts the camera a metre toward the
// killer. A killer straight above the body is looked at too.
TEST_F(CameraTest, TheDeathCameraSwingsToTheKillerWhateverStandsBehindTheBody) {
  // The walls behind the first pivot (whose rays start at z = 1) and behind the body (z = 0),
  // as fractions of the camera's 6 units.
  static float sStartWall = 1.0f, sBodyWall = 1.0f;
  CameraHooks::rayHit = [](const VekVector3& from, const VekVector3&, const GameObject*, bool) {
    return from.z > 0.5f ? sStartWall : sBodyWall;
  };
  static int killerTag = 0;
  static VekVector3 sKillerEye;
  Character* killer = reinterpret_cast<Character*>(&killerTag);
  DeathCamera::sOwnCharacter = nullptr;
  DeathCamera::sKillerEyePoint = [](const Character*, VekVector3& eye) {
    eye = sKillerEye;
    return true;
  };
  CameraManager& m = Manager();
  Target body;
  body.setting.trackOffset = {0.0f, 0.0f, 5.0f};
  Rigid(body);
  body.Track(0);
  m.Update(0.05f);
  const VekVector3 start{0.0f, 1.5f, 1.0f};
  const VekVector3 look{0.0f, 0.8f, 0.0f};
  const VekVector3 dir = Normalize(look - start);
  const VekVector3 ahead{0.0f, 1.6f, -10.0f};  // ahead of the body: the swing looks back over it
  const VekVector3 toKiller = Normalize(ahead - look);
  const VekVector3 up{0.0f, 1.0f, 0.0f};

  struct Case {
    VekVector3 killerEye;
    float startWall, bodyWall;
    VekVector3 held;  // where the camera stands at 1.5 s
    VekVector3 end;   // and at 3.5 s
    VekVector3 looks; // its view direction then
  };
  const Case cases[] = {
      // A wall at the first pivot holds the camera there; room behind the body.
      {ahead, 0.0f, 1.0f, start, look - toKiller * 5.0f, toKiller},
      // 0.6 units behind the first pivot.
      {ahead, 0.1f, 1.0f, start, look - toKiller * 5.0f, toKiller},
      // 1.2 units behind the body: the camera 0.2 behind it.
      {ahead, 1.0f, 0.2f, start - dir * 5.0f, look - toKiller * 0.2f, toKiller},
      // A wall at the body: a metre toward the killer.
      {ahead, 0.1f, 0.0f, start, look + toKiller * 1.0f, toKiller},
      // A killer straight above the body: looked up at from below it.
      {look + up * 10.0f, 1.0f, 1.0f, start - dir * 5.0f, look - up * 5.0f, up},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.startWall << " " << c.bodyWall << " " << c.killerEye.y);
    sKillerEye = c.killerEye;
    sStartWall = c.startWall;
    sBodyWall = c.bodyWall;
    m.ChaseMode(0);
    body.TrackDeath(0, killer);
    ASSERT_TRUE(m.IsDeathMode(0));
    for (int i = 0; i < 6; ++i) m.Update(0.25f);  // 1.5 s
    EXPECT_NEAR(Length(m.GetViewCamera(0).GetMatrix().GetTranslation() - c.held), 0.0f, 1e-3f);
    for (int i = 0; i < 8; ++i) m.Update(0.25f);  // 3.5 s
    const VekMatrix& at = m.GetViewCamera(0).GetMatrix();
    EXPECT_NEAR(Length(at.GetTranslation() - c.end), 0.0f, 1e-3f);
    EXPECT_NEAR(DotProduct(at.GetZAxis(), -c.looks), 1.0f, 1e-3f);
    EXPECT_NEAR(DotProduct(at.GetXAxis(), at.GetYAxis()), 0.0f, 1e-3f);
    EXPECT_NEAR(Length(at.GetYAxis()), 1.0f, 1e-3f);
    m.Chase(&body, 0);
  }
}

// A death is shown only from the chase camera; destroying the body a death camera shows returns
// the view to an empty chase camera.
TEST_F(CameraTest, DestroyingTheShownBodyReturnsToAnEmptyChaseCamera) {
  CameraManager& m = Manager();
  auto body = std::make_unique<Target>();
  body->Track(0);
  m.FreeLook(0);
  body->TrackDeath(0, nullptr);
  EXPECT_TRUE(m.IsFreeLook(0));  // not from the free camera
  m.ChaseMode(0);
  body->TrackDeath(0, nullptr);
  ASSERT_TRUE(m.IsDeathMode(0));
  EXPECT_EQ(Tracker::GetTracker(0)->GetFollowed(), body.get());
  body.reset();
  EXPECT_TRUE(m.IsChaseMode(0));
  EXPECT_EQ(m.GetChaseCamera(0).GetFollowed(), nullptr);
  EXPECT_EQ(m.GetDeathCamera(0).GetFollowed(), nullptr);
  EXPECT_EQ(Tracker::GetTracker(0)->GetFollowed(), nullptr);
  m.Update(0.1f);
}

// In network play each last local turn records view 0's camera; between turns the picture is
// interpolated between the last two records; with fewer than two it is left as the turn set it.
TEST_F(CameraTest, TheInterpolatorBlendsTheLastTwoTurns) {
  static bool network = false;
  CameraHooks::isNetworkPlay = [] { return network; };
  CameraHooks::isClientWorld = [] { return true; };
  CameraHooks::isLastLocalTurn = [] { return true; };
  CameraInterpolator& interpolator = CameraInterpolator::Instance();
  interpolator.Reset();
  CameraManager& m = Manager();
  m.SetChaseCameraMatrix(0, gMatrixIdentity);
  m.Update(0.1f);
  EXPECT_EQ(interpolator.GetCount(), 0);  // offline: nothing recorded
  network = true;
  m.Update(0.1f);
  interpolator.Blend(0.5f);  // one record: untouched
  EXPECT_EQ(m.GetViewCamera(0).GetMatrix().GetTranslation(), (VekVector3{0, 0, 0}));
  VekMatrix turned;
  turned.SetRotateY(1.0f);
  turned.SetTranslation({4.0f, 0.0f, 0.0f});
  m.SetChaseCameraMatrix(0, turned);
  m.Update(0.1f);
  ASSERT_EQ(interpolator.GetCount(), 2);
  interpolator.Blend(0.25f);
  const VekMatrix& shown = m.GetViewCamera(0).GetMatrix();
  EXPECT_NEAR(Length(shown.GetTranslation() - VekVector3{1, 0, 0}), 0.0f, 1e-5f);
  VekMatrix quarter;
  quarter.SetRotateY(0.25f);
  EXPECT_NEAR(Length(shown.GetZAxis() - quarter.GetZAxis()), 0.0f, 1e-4f);
  network = false;
  interpolator.Reset();
}

// The manager runs as a frame task; when the network game builds its client world (current at
// that moment) the manager's task moves into that world's turn list behind everything else, and
// the interpolator starts afresh in that world's frame list unless the frame is locked.
TEST_F(CameraTest, CreateClientMovesTheTaskIntoTheClientWorldsTurnList) {
  CameraManager& m = Manager();
  EXPECT_EQ(m.GetThreadList(), &Thread::CurrentFrameList());
  EXPECT_EQ(m.GetThreadKey(), -1);
  CameraInterpolator& interpolator = CameraInterpolator::Instance();
  for (const bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "frame locked" : "frame free");
    static bool sLocked = false;
    sLocked = locked;
    CameraHooks::isFrameLocked = [] { return sLocked; };
    VuvCamera camera;
    interpolator.Record(&camera, nullptr);
    Thread::EnterClient();
    CameraManager::CreateClient();
    EXPECT_EQ(m.GetThreadList(), &Thread::ClientTurnList());
    EXPECT_EQ(m.GetThreadKey(), 99);
    EXPECT_EQ(interpolator.GetCount(), 0);
    if (locked) {
      EXPECT_FALSE(interpolator.IsThreadActive());
    } else {
      EXPECT_EQ(interpolator.GetThreadList(), &Thread::ClientFrameList());
      EXPECT_EQ(interpolator.GetThreadKey(), 0);
    }
    Thread::LeaveClient();
    Thread::Reset();
    interpolator.Reset();
  }
}

// Every update counts the rumble regions down, and a view whose chase camera follows a local
// player's unit is checked against them with the unit's position and that chase camera; not
// while the frame stands still, nor for a view in free look.
TEST_F(CameraTest, TheUpdateRunsTheRumbleRegionsForLocalPlayersUnits) {
  struct Check {
    unsigned int player;
    VekVector3 position;
    ChaseCamera* camera;
  };
  static std::vector<float> sTimes;
  static std::vector<Check> sChecks;
  sTimes.clear();
  sChecks.clear();
  CameraHooks::rumbleRegionsUpdate = [](float t) { sTimes.push_back(t); };
  CameraHooks::checkForRumble = [](unsigned int player, const VekVector3& p, ChaseCamera* c,
                                   float) { sChecks.push_back({player, p, c}); };
  CameraHooks::localIndex = [](int view) { return view == 0 ? 4 : -1; };
  Target unit;
  unit.MoveTo({3.0f, 1.0f, 2.0f});
  CameraManager& m = Manager();
  m.Update(0.1f);  // following nothing
  EXPECT_TRUE(sChecks.empty());
  m.Chase(&unit, 0);
  m.Update(0.1f);
  m.Update(0.0f);
  m.FreeLook(0);
  m.Update(0.1f);
  EXPECT_EQ(sTimes, (std::vector<float>{0.1f, 0.1f, 0.0f, 0.1f}));
  ASSERT_EQ(sChecks.size(), 1u);
  EXPECT_EQ(sChecks[0].player, 4u);
  EXPECT_EQ(sChecks[0].position, (VekVector3{3.0f, 1.0f, 2.0f}));
  EXPECT_EQ(sChecks[0].camera, &m.GetChaseCamera(0));
  m.ChaseMode(0);
  CameraHooks::localIndex = [](int) { return -1; };  // nobody of this machine
  m.Update(0.1f);
  EXPECT_EQ(sChecks.size(), 1u);
}

// The lens commands act on view 0's renderer camera and reply with its value.
TEST_F(CameraTest, LensCommandsActOnViewZerosCamera) {
  struct Lines : VuvConsoleOutput {
    std::vector<std::string> lines;
    void Print(const char* text) override { lines.emplace_back(text); }
  } out;
  const VuvCamera& camera = Manager().GetViewCamera(0);
  VuvCommandConsole::Process(&out, "nearplane 0.25");
  EXPECT_FLOAT_EQ(camera.GetNear(), 0.25f);
  VuvCommandConsole::Process(&out, "setviewrange 300");
  EXPECT_FLOAT_EQ(camera.GetFar(), 300.0f);
  EXPECT_FLOAT_EQ(camera.GetNear(), 0.25f);
  VuvCommandConsole::Process(&out, "fov 60");
  EXPECT_NEAR(camera.GetFOV(), 60.0f * 0.017453292f, 1e-5f);
  VuvCommandConsole::Process(&out, "aspectratio 0.5");
  EXPECT_NEAR(camera.GetFOV(), 60.0f * 0.017453292f, 1e-5f);
  EXPECT_FLOAT_EQ(camera.GetFar(), 300.0f);
  ASSERT_EQ(out.lines.size(), 4u);
  EXPECT_EQ(out.lines[0], "NearPlane: 0.250000");
  EXPECT_EQ(out.lines[1], "ViewRange: 300.000000");
  EXPECT_EQ(out.lines[2].rfind("FOV: 60.0", 0), 0u) << out.lines[2];
  EXPECT_EQ(out.lines[3], "AspectRatio: 0.500000");
  VuvCommandConsole::Process(nullptr, "aspectratio 0");  // back to the screen's
}

// "freecamlight 1" darkens the sun and the ambient to a quarter under a test light; "0" gives
// the exact colours back (scaling the quarters up would not: 255 / 4 x 4 is 252); a repeated
// switch changes nothing; a bare command does nothing.
TEST_F(CameraTest, FreeCamLightTwiceRestoresTheExactColours) {
  VuvLight::SetSunlightColor(VuvColor(255, 7, 130, 255));
  VuvLight::SetAmbientColor(VuvColor(1, 2, 3, 255));
  const VuvColor sun = VuvLight::_colorSunlight, ambient = VuvLight::_colorAmbient;
  VuvCommandConsole::Process(nullptr, "freecamlight");
  EXPECT_FALSE(FreeCamera::HasTestLight());
  VuvCommandConsole::Process(nullptr, "freecamlight 1");
  EXPECT_TRUE(FreeCamera::HasTestLight());
  EXPECT_EQ(VuvLight::_colorSunlight.r, 63);
  EXPECT_EQ(VuvLight::_colorSunlight.g, 1);
  VuvCommandConsole::Process(nullptr, "freecamlight 1");
  EXPECT_EQ(VuvLight::_colorSunlight.r, 63);  // not darkened twice
  VuvCommandConsole::Process(nullptr, "freecamlight 0");
  EXPECT_FALSE(FreeCamera::HasTestLight());
  EXPECT_EQ(VuvLight::_colorSunlight.r, sun.r);
  EXPECT_EQ(VuvLight::_colorSunlight.g, sun.g);
  EXPECT_EQ(VuvLight::_colorSunlight.b, sun.b);
  EXPECT_EQ(VuvLight::_colorAmbient.r, ambient.r);
  EXPECT_EQ(VuvLight::_colorAmbient.b, ambient.b);
}

// The free camera's developer tools, each update: with "rendercollision" (or "rendersphere") a
// marker where its line meets the world, 500 ahead at most (the normal 2 long, four spokes
// round it; yellow on an object, red elsewhere), asking for the hit object's shapes the
// switches name; the test light stands 0.75 short of what its line meets within 20 ahead. Its
// three switches have their keys.
TEST_F(CameraTest, TheFreeCamerasCollisionViewAndTestLightFollowItsLine) {
  InstallFreeCameraInputs();
  CameraManager& m = Manager();
  VekMatrix start = gMatrixIdentity;
  start.SetTranslation({0.0f, 2.0f, 0.0f});
  m.SetChaseCameraMatrix(0, start);
  m.FreeLook(0);
  static VekVector3 sOrigin, sDirection;
  static float sLength;
  static bool sModel, sSphere, sObject;
  static int sAsked;
  sAsked = 0;
  CameraHooks::collisionView = [](const VekVector3& origin, const VekVector3& direction, float length, bool model,
                                  bool sphere, VekVector3& normal, bool& object) {
    ++sAsked;
    sOrigin = origin;
    sDirection = direction;
    sLength = length;
    sModel = model;
    sSphere = sphere;
    normal = VekVector3{0.0f, 0.0f, 1.0f};
    object = sObject;
    return 0.02f;  // 10 ahead
  };
  CameraHooks::rayHit = [](const VekVector3&, const VekVector3&, const GameObject*, bool) {
    return 0.5f;
  };

  const struct {
    bool collision, sphere, object;
    int lines;
    VuvColor colour;
  } cases[] = {{false, false, true, 0, VuvColor::YELLOW},
               {true, false, true, 5, VuvColor::YELLOW},
               {false, true, false, 5, VuvColor(255, 0, 0, 255)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.collision << c.sphere);
    FreeCamera::sRenderCollision = c.collision;
    FreeCamera::sRenderSphere = c.sphere;
    sObject = c.object;
    sAsked = 0;
    VuvDebug::EndFrame();
    m.Update(0.0f);
    ASSERT_EQ(VuvDebug::GetLineCount(), c.lines);
    EXPECT_EQ(sAsked, c.lines > 0 ? 1 : 0);
    if (c.lines == 0) continue;
    EXPECT_EQ(sOrigin, (VekVector3{0.0f, 2.0f, 0.0f}));
    EXPECT_NEAR(Length(sDirection - VekVector3{0.0f, 0.0f, -1.0f}), 0.0f, 1e-5f);
    EXPECT_EQ(sLength, 500.0f);
    EXPECT_EQ(sModel, c.collision);
    EXPECT_EQ(sSphere, c.sphere);
    const VuvDebug::Line normal = VuvDebug::GetLine(0);
    EXPECT_NEAR(Length(normal.from - VekVector3{0.0f, 2.0f, -10.0f}), 0.0f, 1e-4f);
    EXPECT_NEAR(Length(normal.to - VekVector3{0.0f, 2.0f, -8.0f}), 0.0f, 1e-4f);
    for (int i = 0; i < c.lines; ++i) EXPECT_EQ(VuvDebug::GetLine(i).colour, c.colour) << i;
    for (int i = 1; i < c.lines; ++i) {
      const VuvDebug::Line spoke = VuvDebug::GetLine(i);
      // Half a unit out of the surface and a unit across it.
      EXPECT_NEAR(spoke.to.z - spoke.from.z, 0.5f, 1e-4f) << i;
      EXPECT_NEAR(Length(spoke.to - spoke.from - VekVector3{0.0f, 0.0f, 0.5f}), 1.0f, 1e-4f) << i;
    }
  }
  FreeCamera::sRenderCollision = false;
  FreeCamera::sRenderSphere = false;

  VuvCommandConsole::Process(nullptr, "freecamlight 1");
  ASSERT_NE(FreeCamera::GetTestLight(), nullptr);
  m.Update(0.0f);
  EXPECT_NEAR(Length(FreeCamera::GetTestLight()->GetPosition() - VekVector3{0.0f, 2.0f, -9.25f}), 0.0f, 1e-4f);
  VuvCommandConsole::Process(nullptr, "freecamlight 0");
  VuvDebug::EndFrame();

  for (const auto& [key, line] : {std::pair{40, "FreeCameraStop"}, std::pair{23, "FreeCameraInvertAxis"},
                                  std::pair{16, "FreeCameraQuakeMode"}}) {
    ASSERT_NE(VuvCommandConsole::FindKeyBinding(uint8_t(key)), nullptr) << key;
    EXPECT_STREQ(VuvCommandConsole::FindKeyBinding(uint8_t(key)), line);
  }
}

// "showflyerheights" draws, every update, a white grid of 9 + 9 lines 32 apart at the AI's
// maximum flying height, then one at its minimum, centred 128 ahead of view 0's camera.
TEST_F(CameraTest, ShowFlyerHeightsDrawsTwoGridsAtTheAIsHeights) {
  CameraHooks::flyHeights = [](float& minHeight, float& maxHeight) {
    minHeight = -5.0f;
    maxHeight = 50.0f;
    return true;
  };
  VuvDebug::EndFrame();
  Manager().SetChaseCameraMatrix(0, gMatrixIdentity);  // at the origin, Z axis +Z
  Manager().Update(0.1f);
  EXPECT_EQ(VuvDebug::GetLineCount(), 0);
  VuvCommandConsole::Process(nullptr, "showflyerheights 1");
  Manager().Update(0.1f);
  VuvCommandConsole::Process(nullptr, "showflyerheights 0");
  ASSERT_EQ(VuvDebug::GetLineCount(), 36);
  const VuvDebug::Line first = VuvDebug::GetLine(0);
  EXPECT_EQ(first.from, (VekVector3{-128.0f, 50.0f, 0.0f}));
  EXPECT_EQ(first.to, (VekVector3{-128.0f, 50.0f, -256.0f}));
  EXPECT_EQ(VuvDebug::GetLine(1).from, (VekVector3{128.0f, 50.0f, -256.0f}));
  EXPECT_EQ(VuvDebug::GetLine(18).from.y, -5.0f);
  EXPECT_EQ(VuvDebug::GetLine(35).to, (VekVector3{-128.0f, -5.0f, 0.0f}));
  VuvDebug::EndFrame();
}

// Each view has a sound listener: switched with the view count, placed every update 2.0 along
// the camera's Z axis (behind it: cameras look down -Z), 7.0 in first person, at the unit while
// its scope shows, moving with the followed body, reverb chosen where the unit stands; a zero
// frame time leaves it where it was.
TEST_F(CameraTest, TheListenerSitsBehindTheCameraOrAtTheScopedUnit) {
  CameraManager& m = Manager();
  Snd::Listener* ear = m.GetListener(0);
  ASSERT_NE(ear, nullptr);
  ASSERT_NE(m.GetListener(1), nullptr);
  EXPECT_TRUE(ear->IsInUse());
  EXPECT_FALSE(m.GetListener(1)->IsInUse());
  m.SetNumCameras(2);
  EXPECT_TRUE(m.GetListener(1)->IsInUse());
  m.SetNumCameras(1);
  EXPECT_FALSE(m.GetListener(1)->IsInUse());

  static const VekVector3 kVelocity{1.0f, 0.0f, 2.0f};
  static bool scoped = false;
  scoped = false;
  CameraHooks::objectVelocity = [](const GameObject*) { return kVelocity; };
  CameraHooks::isScoped = [](int) { return scoped; };
  Target body;
  body.setting.trackOffset = {0.0f, 0.0f, 5.0f};
  Rigid(body);
  body.MoveTo({3.0f, 0.0f, -4.0f});
  body.Track(0);
  auto behind = [&](float push) {
    const VekMatrix& M = m.GetViewCamera(0).GetMatrix();
    return M.GetTranslation() + M.GetZAxis() * push;
  };
  m.Update(0.05f);
  EXPECT_NEAR(Length(*ear->position - behind(2.0f)), 0.0f, 1e-5f);
  EXPECT_EQ(*ear->velocity, kVelocity);
  EXPECT_EQ(*ear->spacePosition, body.matrix.GetTranslation());
  EXPECT_EQ(*ear->front, m.GetViewCamera(0).GetMatrix().GetZAxis());
  EXPECT_NEAR(Length(ear->right - CrossProduct(*ear->up, *ear->front)), 0.0f, 1e-6f);

  const VekVector3 kept = *ear->position;
  body.MoveTo({9.0f, 0.0f, 9.0f});
  m.Update(0.0f);
  EXPECT_EQ(*ear->position, kept);

  body.mode = 2;  // a class always seen in first person
  m.Update(0.05f);
  EXPECT_NEAR(Length(*ear->position - behind(7.0f)), 0.0f, 1e-5f);

  scoped = true;
  m.Update(0.05f);
  const VekVector3 unit = body.matrix.GetTranslation() + m.GetViewCamera(0).GetMatrix().GetZAxis() * 7.0f;
  EXPECT_NEAR(Length(*ear->position - unit), 0.0f, 1e-5f);
}

// The followed unit's view switches the sound's centre-peak shaping and the listener's push:
// in first person (the class's mode, else the player's wish, as the tracker has it) no peak and
// the ear 7.0 behind the camera; otherwise the player's option and 2.0 (it takes effect on
// hardware voices over 5.1 speakers).
TEST_F(CameraTest, TheCentrePeakAndTheListenerFollowTheTrackersFirstPerson) {
  CameraManager& m = Manager();
  const uint32_t mix = Snd::Engine::GetMixConfig();
  const uint32_t speakers = Snd::EngineBase::smSpeakerConfig;
  Snd::Engine::SetMixConfig(Snd::Engine::kMixHardware);
  Snd::EngineBase::smSpeakerConfig = 6;
  static bool option = true;
  CameraHooks::centreSpeakerOption = [] { return option; };
  Target body;
  Rigid(body);
  body.Track(0);
  struct Case {
    int mode;  // the class's: 0 the player's choice, 1 never first person, 2 always
    bool wish;  // the player's first-person wish
    bool option;
    bool firstPerson;
  };
  const Case cases[] = {{0, false, true, false}, {2, false, true, true}, {1, true, true, false},
                        {0, true, true, true},   {0, false, false, false}};
  for (const Case& c : cases) {
    body.mode = 0;
    Tracker::SetFirstPersonView(0, c.wish);
    body.mode = c.mode;
    option = c.option;
    m.Update(0.05f);
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " wish " << c.wish);
    EXPECT_EQ(Snd::Engine::GetCentrePeakMode(), !c.firstPerson && c.option);
    const VekMatrix& M = m.GetViewCamera(0).GetMatrix();
    const float push = c.firstPerson ? 7.0f : 2.0f;
    EXPECT_NEAR(Length(*m.GetListener(0)->position - (M.GetTranslation() + M.GetZAxis() * push)),
                0.0f, 1e-5f);
  }
  Snd::Engine::SetCentrePeakMode(false);
  Snd::EngineBase::smSpeakerConfig = speakers;
  Snd::Engine::SetMixConfig(mix);
}
