// The demo's trooper seen from inside: mission start reads his class's first-person view model
// file and the common level's first-person animations through the program's loader, the view
// button switches his view model on and off, and the view model follows what he does. With
// rendering on, on a window of the test's own X server, his hands show in the lower right of
// the picture.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "DemoMissionFixture.h"
#include "ai/AIUtil.h"
#include "ai/ControllerManager.h"
#include "ai/ProcessedInputs.h"
#include "app/Skarnel.h"
#include "app/detail/GameHooksSetup.h"
#include "core/VekHash.h"
#include "entity/Controllable.h"
#include "entity/GameObject.h"
#include "entity/GameHooks.h"
#include "net/game/NetGame.h"
#include "port/BXWindow.h"
#include "render/VuvModel.h"
#include "render/SkarnelSceneManager.h"
#include "render/VuvRenderer.h"
#include "rules/Character.h"
#include "rules/CommandPostManager.h"
#include "rules/SpawnManager.h"
#include "view/CameraHooks.h"
#include "view/FirstPerson.h"
#include "view/FirstPersonHooks.h"
#include "view/FirstPersonRenderable.h"
#include "support/XvfbServer.h"
#include "tests/port/d3d/D3DDeviceFixture.h"

namespace {

class AppDemoFirstPerson : public DemoMissionTest {
 protected:
  // The program's hooks: which view a player has, the first-person loader and units.
  void InstallProgramHooks() override { InstallGameHooks(); }
  void ResetProgramHooks() override {
    FirstPersonHooks::Reset();
    CameraHooks::Reset();
    AIUtil::SetHooks({});
    Skarnel::_bFirstPersonEnabled = true;
  }
  // Turns of the mission as its frame runs them, with the player's move as the test writes
  // it (the input manager, which would overwrite it from the devices, stays out).
  void Step(int turns) {
    for (int i = 0; i < turns; ++i) {
      ControllerManager::Update(0.05f);
      GameState::_TimeBase.AdvanceTime(0.05f);
      Thread::UpdateAll(0.05f, false, false);
    }
  }
  void Press(int action) {
    ProcessedInputs& move = *NetGame::GetJoystick(0);
    move.SetPressed(action, true);
    Step(1);
    move.SetPressed(action, false);
    Step(1);
  }
  // The local player spawned at his side's post through the spawn rules, as the spawn screen
  // hands them his choice, then put on open floor clear of the bots; enemy fire spares him.
  Controllable* SpawnPlayer() {
    GameHooks::isInvincible = [] { return true; };
    Character* me = SpawnManager::Instance() ? SpawnManager::Instance()->FindPlayer(0) : nullptr;
    if (me == nullptr) return nullptr;
    me->SelectSpawn(1, 0, CommandPostManager::sInstance->FindPost("tam_post"));
    me->SetReady(true);
    *NetGame::GetJoystick(0) = ProcessedInputs{};
    for (int i = 0; i < 20 * 60 && me->GetUnit() == nullptr; ++i) Step(1);
    Controllable* unit = me->GetUnit();
    if (unit == nullptr) return nullptr;
    unit->GetGameObject()->SetMatrix(
        VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ, {-10.0f, 0.0f, -3.0f}));
    Step(10);  // he lands, and his buttons start released
    return unit;
  }

};

}  // namespace

TEST_F(AppDemoFirstPerson, TheTroopersViewButtonShowsHisHands) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  // Mission start read "FPM/demo_hands.lvl", which the trooper's class names.
  const VuvModel* hands = VuvModel::Find(VekHash("fp_demo_hands").Get());
  ASSERT_NE(hands, nullptr);
  for (int i : {0, 9, 44, 58}) EXPECT_NE(FirstPerson::GetAnimation(i), nullptr) << i;
  FirstPersonRenderable* view = FirstPerson::GetRenderable(0);
  ASSERT_NE(view, nullptr);

  Controllable* soldier = SpawnPlayer();
  ASSERT_NE(soldier, nullptr);
  if (FirstPerson::IsActive(0)) Press(ProcessedInputs::kView);  // the profile's start view
  ASSERT_FALSE(view->IsActive());
  Press(ProcessedInputs::kView);
  ASSERT_TRUE(FirstPerson::IsActive(0));
  EXPECT_TRUE(view->IsActive());
  Step(30);  // the hands come up, then idle
  EXPECT_EQ(FirstPerson::GetModel(0), hands);
  EXPECT_TRUE(view->IsModelReady());
  EXPECT_EQ(view->GetViewKind(), FirstPersonRenderable::kSoldier);
  EXPECT_EQ(view->GetWeaponKind(), 0);  // the trooper's rifle
  EXPECT_EQ(view->GetSlot(), FirstPersonRenderable::kIdle);
  EXPECT_EQ(view->GetShownWeapon(), soldier->GetCurWpn());
  EXPECT_NE(view->GetShownWeapon(), nullptr);

  ProcessedInputs& move = *NetGame::GetJoystick(0);
  move.axes[1] = 1.0f;
  Step(10);
  EXPECT_EQ(view->GetSlot(), FirstPersonRenderable::kRun);
  move.axes[1] = 0.0f;
  Step(10);

  Press(ProcessedInputs::kView);
  EXPECT_FALSE(FirstPerson::IsActive(0));
  EXPECT_FALSE(view->IsActive());
}

// A mission without first person makes no view model, and the view button changes nothing.
TEST_F(AppDemoFirstPerson, WithoutFirstPersonTheViewButtonChangesNothing) {
  Skarnel::_bFirstPersonEnabled = false;
  gCommandLine.Skarnel._bFirstPersonEnabled = false;
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  EXPECT_EQ(FirstPerson::GetRenderable(0), nullptr);
  Controllable* soldier = SpawnPlayer();
  ASSERT_NE(soldier, nullptr);
  EXPECT_FALSE(FirstPerson::IsActive(0));
  Press(ProcessedInputs::kView);
  EXPECT_FALSE(FirstPerson::IsActive(0));
  EXPECT_FALSE(soldier->GetTrackable()->IsFirstPersonView());
}

namespace {

// The same mission drawn: rendering on, the renderer's device made on a window of the test's
// own X server at the state's set-up, as the program makes it on its own window.
class AppDemoFirstPersonDrawn : public AppDemoFirstPerson {
 protected:
  void SetUp() override {
    if (!XvfbServer::Installed()) GTEST_SKIP() << XvfbServer::kNotInstalled;
    ASSERT_TRUE(XvfbServer::Shared().Running()) << XvfbServer::Shared().Error();
    mStarted = true;
    AppDemoFirstPerson::SetUp();
  }
  void TearDown() override {
    if (mStarted) AppDemoFirstPerson::TearDown();
  }
  void InstallProgramHooks() override {
    AppDemoFirstPerson::InstallProgramHooks();
    drawn.Open();
  }
  void ResetProgramHooks() override {
    drawn.Close();
    AppDemoFirstPerson::ResetProgramHooks();
  }
  // Whole program frames at 30 per second: the mission's frame runs its turns and draws.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      clock.Advance(33333);
      GameState::Update();
    }
  }
  // The pixels of the demo hands' saturated cyan, lit or shaded, in a part of the last
  // frame's picture given in fractions of its size.
  static int Cyan(float x0, float y0, float x1, float y1) {
    const BXIDirect3DSurface* back = VuvRenderer::pcGetDevice()->GetBackBufferSurface();
    const int w = int(back->GetWidth()), h = int(back->GetHeight());
    int n = 0;
    for (int y = int(y0 * float(h)); y < int(y1 * float(h)); y += 4) {
      for (int x = int(x0 * float(w)); x < int(x1 * float(w)); x += 4) {
        const Rgba p = D3DDeviceFixture::ReadPixel(back, x, y);
        n += p[1] > p[0] + 60 && p[2] > p[0] + 60 && std::abs(p[1] - p[2]) < 50;
      }
    }
    return n;
  }

  bool mStarted = false;
  DemoWindow drawn;
};

}  // namespace

// After the view button the first-person frame shows the hands' cyan in its lower right, in
// front of the soldier standing ahead, and nothing of it once the view is back outside.
TEST_F(AppDemoFirstPersonDrawn, TheTroopersHandsShowInTheLowerRight) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  ASSERT_NE(VuvRenderer::pcGetDevice(), nullptr);
  Controllable* soldier = SpawnPlayer();
  ASSERT_NE(soldier, nullptr);
  if (FirstPerson::IsActive(0)) Press(ProcessedInputs::kView);
  Frames(10);
  const int thirdPerson = Cyan(0.5f, 0.5f, 1.0f, 1.0f);
  Press(ProcessedInputs::kView);
  ASSERT_TRUE(FirstPerson::IsActive(0));
  Frames(30);  // the view's transition ends, the hands come up
  EXPECT_GT(Cyan(0.5f, 0.5f, 1.0f, 1.0f), thirdPerson + 20);
  // Nothing of them in the upper left.
  EXPECT_LT(Cyan(0.0f, 0.0f, 0.5f, 0.5f), 5);
  Press(ProcessedInputs::kView);
  ASSERT_FALSE(FirstPerson::IsActive(0));
  Frames(10);
  EXPECT_LE(Cyan(0.5f, 0.5f, 1.0f, 1.0f), thirdPerson + 5);
}
