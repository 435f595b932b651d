// The demo's trooper seen from inside: mission start reads his class's first-person view model
// file and the common level's first-person animations through the program's loader, the view
// button switches his view model on and off, and the view model follows what he does. With
// rendering on, on a window of the test's own X server, his hands show in the lower right of
// the picture, and a heavy hit tints his picture red for a moment. Killed, his death camera
// turns to look his killer in the eyes; the console's damage hits him unless on a network client.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "DemoMissionFixture.h"
#include "ai/AIUtil.h"
#include "ai/ControllerManager.h"
#include "ai/ProcessedInputs.h"
#include "ai/TargetInfo.h"
#include "app/Skarnel.h"
#include "app/detail/GameHooksSetup.h"
#include "core/VekHash.h"
#include "core/VuvCommandConsole.h"
#include "core/VekQuaternion.h"
#include "entity/Controllable.h"
#include "entity/ControllableClass.h"
#include "entity/GameObject.h"
#include "entity/GameHooks.h"
#include "entity/Damageable.h"
#include "entity/EntitySoldier.h"
#include "net/game/NetGame.h"
#include "platform/PlatformKey.h"
#include "port/BXWindow.h"
#include "render/VuvModel.h"
#include "render/SkarnelSceneManager.h"
#include "render/VuvRenderer.h"
#include "rules/Character.h"
#include "rules/CommandPostManager.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "view/CameraHooks.h"
#include "view/CameraManager.h"
#include "view/DeathCamera.h"
#include "weapon/DamageDesc.h"
#include "view/FirstPerson.h"
#include "view/FirstPersonHooks.h"
#include "view/FirstPersonRenderable.h"
#include "view/Tracker.h"
#include "vehicle/EntityDroid.h"
#include "vehicle/EntityHover.h"
#include "weapon/Weapon.h"
#include "support/XvfbServer.h"
#include "tests/port/d3d/D3DDeviceFixture.h"

namespace {

class AppDemoFirstPerson : public DemoMissionTest {
 protected:
  // A test may switch first person off for its mission.
  void ResetProgramHooks() override { Skarnel::_bFirstPersonEnabled = true; }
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
  // How far view 0's camera is from the soldier's eyes.
  static float CameraFromEyes(const Controllable* unit) {
    const auto* soldier = static_cast<const EntitySoldier*>(unit->GetGameObject());
    const VuvCamera& camera = CameraManager::Instance().GetViewCamera(0);
    return Length(camera.GetMatrix().GetTranslation() - soldier->GetEyePoint());
  }
};

}  // namespace

TEST_F(AppDemoFirstPerson, TheTroopersViewButtonShowsHisHands) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  // Mission start read "FPM/demo_hands.lvl", which the trooper's class names.
  const VuvModel* hands = VuvModel::Find(VekHash("fp_demo_hands").Get());
  ASSERT_NE(hands, nullptr);
  for (int i = 0; i < FirstPersonRenderable::kAnimationCount; ++i) {
    EXPECT_NE(FirstPerson::GetAnimation(i), nullptr) << FirstPersonRenderable::kAnimationNames[i];
  }
  FirstPersonRenderable* view = FirstPerson::GetRenderable(0);
  ASSERT_NE(view, nullptr);

  Controllable* soldier = SpawnPlayer();
  ASSERT_NE(soldier, nullptr);
  if (FirstPerson::IsActive(0)) Press(ProcessedInputs::kView);  // the profile's start view
  ASSERT_FALSE(view->IsActive());
  // Headless, the view model runs but nothing is drawn.
  static int sHandsDrawn = 0;
  sHandsDrawn = 0;
  VuvModel::sRenderObserver = [](const VuvModel& model, const VekMatrix&, VuvColor, uint32_t) {
    sHandsDrawn += &model == VuvModel::Find(VekHash("fp_demo_hands").Get());
  };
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

  EXPECT_EQ(sHandsDrawn, 0);
  VuvModel::sRenderObserver = nullptr;

  // Tumbling, he shows no hands in his view.
  auto* body = static_cast<EntitySoldier*>(soldier->GetGameObject());
  EXPECT_FALSE(FirstPersonHooks::HideHands(0));
  ASSERT_TRUE(body->SetState(SoldierState::Tumble));
  EXPECT_TRUE(FirstPersonHooks::HideHands(0));
  body->SetState(SoldierState::Stand);
  // Looking through his weapon's zoom, which his target information tells, hides them too.
  ASSERT_EQ(body->GetTargetInfo(), static_cast<const TargetInfo*>(soldier));
  soldier->zoomed = true;
  EXPECT_TRUE(FirstPersonHooks::HideHands(0));
  soldier->zoomed = false;
  EXPECT_FALSE(FirstPersonHooks::HideHands(0));

  Press(ProcessedInputs::kView);
  EXPECT_FALSE(FirstPerson::IsActive(0));
  EXPECT_FALSE(view->IsActive());
}

// The player drives the demo's droid from afar (the operator's remote weapon builds it and he
// enters it): the view button switches the droid's view to first person and back.
TEST_F(AppDemoFirstPerson, TheViewButtonSwitchesTheDroidDriversView) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  EntitySoldier* op = nullptr;
  for (const Thread::Node* n = Thread::HostTurnList().GetFirstNode(); n != Thread::HostTurnList().GetSentinel();
       n = n->next) {
    auto* s = dynamic_cast<EntitySoldier*>(n->object);
    if (s && Length(s->GetPosition() - VekVector3{140.0f, 0.0f, 45.0f}) < 2.0f) op = s;
  }
  ASSERT_NE(op, nullptr);
  Character player;
  player.SetPlayerIndex(0);
  op->SetCharacter(&player);
  op->ReleaseController();
  *NetGame::GetJoystick(0) = ProcessedInputs{};
  for (int i = 0; i < 4; ++i) {
    op->GetButton(0).Update(true);
    Step(1);
  }
  EntityDroid* droid = nullptr;
  for (int i = 0; i < 10 && droid == nullptr; ++i) {
    op->GetButton(0).Update(false);
    Step(1);
    for (const Thread::Node* n = Thread::HostTurnList().GetFirstNode();
         droid == nullptr && n != Thread::HostTurnList().GetSentinel(); n = n->next) {
      droid = dynamic_cast<EntityDroid*>(n->object);
    }
  }
  ASSERT_NE(droid, nullptr);
  ASSERT_EQ(droid->GetPlayerIndex(), 0);
  ASSERT_NE(droid->GetTracker(), nullptr);
  Step(10);  // his controls start released
  if (FirstPerson::IsActive(0)) Press(ProcessedInputs::kView);  // the profile's start view
  ASSERT_FALSE(Tracker::GetTracker(0)->IsFirstPerson());
  Press(ProcessedInputs::kView);
  EXPECT_TRUE(Tracker::GetTracker(0)->IsFirstPerson());
  EXPECT_TRUE(FirstPerson::IsActive(0));
  Press(ProcessedInputs::kView);
  EXPECT_FALSE(Tracker::GetTracker(0)->IsFirstPerson());
  EXPECT_FALSE(FirstPerson::IsActive(0));
  op->ExitRemote();
  op->SetCharacter(nullptr);
}

// The player boards the hover on its pad and looks out of its cockpit: switching the view off
// makes the hover forget the player who looked out of it; switching it on again, still aboard,
// brings him back without his boarding again.
TEST_F(AppDemoFirstPerson, TheHoversCockpitKnowsItsViewerAgainWhenTheViewComesBack) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  Controllable* soldier = SpawnPlayer();
  ASSERT_NE(soldier, nullptr);
  EntityHover* hover = nullptr;
  for (const Thread::Node* n = Thread::HostTurnList().GetFirstNode(); n != Thread::HostTurnList().GetSentinel();
       n = n->next) {
    auto* h = dynamic_cast<EntityHover*>(n->object);
    if (h && std::fabs(h->GetMatrix().GetTranslation().x - 150.0f) < 1.0f) hover = h;
  }
  ASSERT_NE(hover, nullptr);
  auto* trooper = static_cast<EntitySoldier*>(soldier->GetGameObject());
  ASSERT_TRUE(trooper->EnterVehicle(hover));
  *NetGame::GetJoystick(0) = ProcessedInputs{};
  Step(10);  // his controls start released
  ASSERT_EQ(hover->GetPlayerIndex(), 0);
  if (FirstPerson::IsActive(0)) Press(ProcessedInputs::kView);  // the profile's start view
  for (const bool on : {true, false, true}) {
    SCOPED_TRACE(on);
    Press(ProcessedInputs::kView);
    ASSERT_EQ(FirstPerson::IsActive(0), on);
    EXPECT_EQ(hover->GetLastPlayerIndex(), on ? 0 : -1);
  }
  EXPECT_EQ(FirstPerson::GetRenderable(0)->GetControllable(), static_cast<Controllable*>(hover));
}

// The player's own Q key, posted into the platform's event queue as a real keyboard would:
// the program's frame polls it, binds it to the view action of his move, and his soldier
// switches to first person; Q again switches back.
TEST_F(AppDemoFirstPerson, TheQKeySwitchesTheTroopersView) {
  ASSERT_TRUE(PlatformEvents::Init());
  const PlatformEventsOpen eventsOpen;
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  // This run has devices, as a run with a window would.
  VuvInputManager::sNoRender = false;
  VuvInputManager::Init();
  SKInputManager::Create(1);
  Controllable* soldier = SpawnPlayer();
  ASSERT_NE(soldier, nullptr);
  // One program frame of 50 ms: the event pump, then the state machine's frame.
  auto frame = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      clock.Advance(50000);
      ASSERT_TRUE(bxProcessEvents());
      GameState::Update();
    }
  };
  auto pressQ = [&] {
    ASSERT_TRUE(PlatformEvents::PostKey(kKeyQ, true));
    frame(2);
    ASSERT_TRUE(PlatformEvents::PostKey(kKeyQ, false));
    frame(2);
  };
  frame(2);
  const bool before = FirstPerson::IsActive(0);
  pressQ();
  EXPECT_NE(FirstPerson::IsActive(0), before);
  EXPECT_EQ(soldier->GetTrackable()->IsFirstPersonView(), !before);
  pressQ();
  EXPECT_EQ(FirstPerson::IsActive(0), before);
  EXPECT_EQ(soldier->GetTrackable()->IsFirstPersonView(), before);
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

// The trooper's class smooths his view model's turns: the program's frames hand the class's
// rate to his view model, so at a sudden turn his hands lag behind his view, then catch up.
TEST_F(AppDemoFirstPerson, TheTroopersHandsTurnAfterHisViewAtHisClassesRate) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  FirstPersonRenderable* view = FirstPerson::GetRenderable(0);
  ASSERT_NE(view, nullptr);
  Controllable* soldier = SpawnPlayer();
  ASSERT_NE(soldier, nullptr);
  if (!FirstPerson::IsActive(0)) Press(ProcessedInputs::kView);
  ASSERT_TRUE(FirstPerson::IsActive(0));
  ControllableClass* settings = soldier->GetControllableClass();
  ASSERT_NE(settings, nullptr);
  // The class's value of key 0x104cd1b8: four per second.
  ASSERT_TRUE(settings->SetProperty(ControllableClass::kFirstPersonAimValue, "4.0", nullptr));
  // Whole program frames of 50 ms.
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      clock.Advance(50000);
      GameState::Update();
    }
  };
  // How far the hands' orientation is from the view's: 0 when they agree.
  auto lag = [&] {
    const VekQuaternion camera(CameraManager::Instance().GetViewCamera(0).GetMatrix());
    const VekQuaternion& hands = view->GetSmoothedOrientation();
    return 1.0f - std::fabs(camera.x * hands.x + camera.y * hands.y + camera.z * hands.z +
                            camera.w * hands.w);
  };
  frames(20);
  ASSERT_TRUE(view->IsPlaced());
  EXPECT_LT(lag(), 2e-3f);
  const VekVector3 was = CameraManager::Instance().GetViewCamera(0).GetMatrix().GetZAxis();
  GameObject* body = soldier->GetGameObject();
  VekMatrix turned;
  turned.SetRotateY(1.5f);
  turned.SetTranslation(body->GetMatrix().GetTranslation());
  body->SetMatrix(turned);
  frames(1);
  ASSERT_LT(DotProduct(CameraManager::Instance().GetViewCamera(0).GetMatrix().GetZAxis(), was), 0.5f)
      << "the view turned with him";
  EXPECT_GT(lag(), 0.05f) << "the hands lag behind";
  frames(40);
  EXPECT_LT(lag(), 2e-3f) << "and catch up";
}

// Killed by a bot, the trooper's view goes to the death camera with the bot as his killer; the
// program's answer to where the killer is looked at is the bot soldier's own eye point, and from
// 3.5 s the camera looks from the body toward it.
TEST_F(AppDemoFirstPerson, TheTroopersDeathCameraTurnsToHisKillersEyes) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  Controllable* soldier = SpawnPlayer();
  ASSERT_NE(soldier, nullptr);
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      clock.Advance(50000);
      GameState::Update();
    }
  };
  Team* other = SpawnManager::Instance()->GetTeamPtr(2);
  ASSERT_NE(other, nullptr);
  Character* bot = nullptr;
  for (int frame = 0; frame < 20 * 60 && bot == nullptr; ++frame) {
    for (int i = 0; i < other->GetCharacterCount() && bot == nullptr; ++i) {
      Character* c = other->GetCharacter(i);
      if (c->IsBot() && c->GetUnit() != nullptr) bot = c;
    }
    if (bot == nullptr) frames(1);
  }
  ASSERT_NE(bot, nullptr);
  DamageOwner owner;
  owner.character = bot;
  owner.team = 2;
  soldier->GetGameObject()->InstantDeath(owner, false);
  frames(1);
  CameraManager& cameras = CameraManager::Instance();
  ASSERT_TRUE(cameras.IsDeathMode(0));
  EXPECT_EQ(cameras.GetDeathCamera(0).GetKiller(), bot);
  GameObject* killerBody = bot->GetUnit()->GetGameObject();
  const auto* killerSoldier = dynamic_cast<const EntitySoldier*>(killerBody);
  ASSERT_NE(killerSoldier, nullptr);
  VekVector3 eye;
  ASSERT_NE(DeathCamera::sKillerEyePoint, nullptr);
  ASSERT_TRUE(DeathCamera::sKillerEyePoint(bot, eye));
  const VekVector3 expected = killerSoldier->GetEyePoint();
  EXPECT_EQ(eye.x, expected.x);
  EXPECT_EQ(eye.y, expected.y);
  EXPECT_EQ(eye.z, expected.z);
  EXPECT_GT(std::fabs(eye.y - (killerBody->GetMatrix().GetTranslation().y + 1.5f)), 0.1f)
      << "his eyes, not a fixed height over his feet";
  // The match goes on around the body and may kill the killer before the camera turns to him:
  // he is kept alive for the check.
  auto* killerHealth = const_cast<EntitySoldier*>(killerSoldier);
  killerHealth->SetMaxHealth(1.0e6f);
  killerHealth->SetCurHealth(1.0e6f, false, nullptr);
  frames(70);  // 3.55 s
  ASSERT_TRUE(cameras.IsDeathMode(0));
  ASSERT_TRUE(DeathCamera::sKillerEyePoint(bot, eye));
  const VekVector3 look =
      soldier->GetGameObject()->GetMatrix().GetTranslation() + VekVector3{0.0f, DeathCamera::kLookHeight, 0.0f};
  const VekVector3 toKiller = Normalize(eye - look);
  EXPECT_NEAR(DotProduct(cameras.GetDeathCamera(0).GetMatrix().GetZAxis(), -toKiller), 1.0f, 0.02f);
}

// The console's "damageobject" hits the body view 0 follows through the program's hook, also
// on the host of a network game; on a network client, where the host decides damage, it does
// nothing.
TEST_F(AppDemoFirstPerson, TheConsolesDamageHitsTheTrooperExceptOnAClient) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  Controllable* soldier = SpawnPlayer();
  ASSERT_NE(soldier, nullptr);
  GameHooks::isInvincible = nullptr;
  auto* body = static_cast<EntitySoldier*>(soldier->GetGameObject());
  struct Session {
    ~Session() {
      netEnabled = false;
      netIsHost = true;
    }
  } session;
  struct Case {
    const char* what;
    bool network, host;
    bool hit;
  };
  const Case cases[] = {{"offline", false, true, true},
                        {"the host of a network game", true, true, true},
                        {"a network client", true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    netEnabled = c.network;
    netIsHost = c.host;
    const float before = body->GetCurHealth();
    VuvCommandConsole::Process(nullptr, "damageobject 5");
    netEnabled = false;
    netIsHost = true;
    EXPECT_EQ(body->GetCurHealth() < before, c.hit);
  }
}

namespace {

// The same mission drawn: rendering on, the renderer's device made on a window of the test's
// own X server at the state's set-up, as the program makes it on its own window.
class AppDemoFirstPersonDrawn : public DrawnDemo<AppDemoFirstPerson> {
 protected:
  // Whole program frames at 30 per second: the mission's frame runs its turns and draws.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      clock.Advance(33333);
      GameState::Update();
    }
  }
  // The last frame's pixels, every step-th of each row and column, in a part of its picture
  // given in fractions of its size.
  static std::vector<Rgba> Pixels(float x0, float y0, float x1, float y1, int step) {
    const BXIDirect3DSurface* back = VuvRenderer::pcGetDevice()->GetBackBufferSurface();
    const int w = int(back->GetWidth()), h = int(back->GetHeight());
    std::vector<Rgba> out;
    for (int y = std::max(0, int(y0 * float(h))); y < std::min(h, int(y1 * float(h))); y += step) {
      for (int x = std::max(0, int(x0 * float(w))); x < std::min(w, int(x1 * float(w))); x += step) {
        out.push_back(D3DDeviceFixture::ReadPixel(back, x, y));
      }
    }
    return out;
  }
  // The pixels of the demo hands' saturated cyan, lit or shaded, in a part of the last
  // frame's picture given in fractions of its size.
  static int Cyan(float x0, float y0, float x1, float y1) {
    int n = 0;
    for (const Rgba& p : Pixels(x0, y0, x1, y1, 4)) {
      n += p[1] > p[0] + 60 && p[2] > p[0] + 60 && std::abs(p[1] - p[2]) < 50;
    }
    return n;
  }
  // How much redder than green and blue the last frame's picture is on average.
  static float Redness() {
    const std::vector<Rgba> pixels = Pixels(0.0f, 0.0f, 1.0f, 1.0f, 50);
    double sum = 0.0;
    for (const Rgba& p : pixels) sum += double(p[0]) - 0.5 * (double(p[1]) + double(p[2]));
    return float(sum / double(pixels.size()));
  }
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
  const auto* body = static_cast<const EntitySoldier*>(soldier->GetGameObject());
  Frames(10);
  const int thirdPerson = Cyan(0.5f, 0.5f, 1.0f, 1.0f);
  EXPECT_TRUE(body->WasDrawn());
  EXPECT_GT(body->GetDrawnAlpha(), 0.0f);  // his body in his chase view
  const float chase = CameraFromEyes(soldier);
  EXPECT_GT(chase, 1.0f);  // the chase camera behind him
  Press(ProcessedInputs::kView);
  ASSERT_TRUE(FirstPerson::IsActive(0));
  Frames(30);  // the view's transition ends, the hands come up
  EXPECT_GT(Cyan(0.5f, 0.5f, 1.0f, 1.0f), thirdPerson + 20);
  // Nothing of them in the upper left.
  EXPECT_LT(Cyan(0.0f, 0.0f, 0.5f, 0.5f), 5);
  EXPECT_EQ(body->GetDrawnAlpha(), 0.0f);  // his body is not drawn in his own view
  EXPECT_LT(CameraFromEyes(soldier), 0.5f);  // the camera at his eyes
  Press(ProcessedInputs::kView);
  ASSERT_FALSE(FirstPerson::IsActive(0));
  Frames(10);
  EXPECT_LE(Cyan(0.5f, 0.5f, 1.0f, 1.0f), thirdPerson + 5);
  // Back to the chase camera behind him, his body drawn again.
  EXPECT_TRUE(CameraManager::Instance().IsChaseMode(0));
  EXPECT_NEAR(CameraFromEyes(soldier), chase, 0.5f);
  EXPECT_GT(body->GetDrawnAlpha(), 0.0f);
}

// A heavy hit on the local player's soldier tints his view red in the next frame the program
// draws, and half a second later the tint is gone.
TEST_F(AppDemoFirstPersonDrawn, AHeavyHitTintsTheViewRedForAMoment) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  ASSERT_NE(VuvRenderer::pcGetDevice(), nullptr);
  Controllable* soldier = SpawnPlayer();
  ASSERT_NE(soldier, nullptr);
  GameObject* body = soldier->GetGameObject();
  GameHooks::isInvincible = nullptr;
  Frames(10);
  const float before = Redness();

  DamageDesc hit;  // a fifth of his health: the strongest flash, half red for 0.3 s
  hit.damage = 0.2f * body->GetMaxHealth();
  hit.owner.team = 2;
  body->ApplyDamage(hit, Damageable::kDamageHealth);
  ASSERT_TRUE(body->IsAlive());
  Frames(1);
  EXPECT_GT(Redness(), before + 40.0f);
  Frames(15);
  EXPECT_NEAR(Redness(), before, 8.0f);
}
