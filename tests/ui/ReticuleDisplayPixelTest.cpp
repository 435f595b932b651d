// The reticule drawn on the test's own X server with the HUD texture writer's textures: the
// player's rifle shows its reticule picture at the view's centre, in the colour of an aim at
// nothing, and an enemy under the aim turns it red.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "support/FollowedUnit.h"
#include "tests/render/RendererWindowFixture.h"
#include "tests/ui/HudWindow.h"
#include "tests/rules/BattleFixture.h"
#include "ui/ReticuleDisplay.h"
#include "ui/elements/VuvInterfaceScreen.h"
#include "view/CameraManager.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"
#include "weapon/WeaponDesc.h"

namespace {

constexpr int kWidth = 256, kHeight = 128;

// A driver position that aims one weapon on channel 0.
class ArmedPosition : public TestPosition {
 public:
  using TestPosition::TestPosition;
  int GetWeaponIndex(int channel) const override { return channel == 0 ? 0 : -1; }
  Weapon* GetWeaponPtr(int index) const override { return index == 0 ? weapon : nullptr; }
  Weapon* weapon = nullptr;
};

// A battle unit whose driver is armed.
class ArmedUnit : public BattleUnit {
 public:
  ArmedUnit(TestObjectClass* definition, const EntityDesc& desc) : BattleUnit(definition, desc) {
    GetControllables().Remove(&driver->mPositionLink);
    auto armed = std::make_unique<ArmedPosition>(this, &definition->controls, desc.playerIndex);
    GetControllables().Add(&armed->mPositionLink, armed.get());
    driver = std::move(armed);
  }
};

class ArmedUnitClass : public BattleUnitClass {
 public:
  using BattleUnitClass::BattleUnitClass;
  Entity* Build(const EntityDesc& desc) override { return new ArmedUnit(this, desc); }
};

class UiReticulePixels : public BattleFixture {
 protected:
  void SetUp() override {
    hud.Open(kWidth, kHeight);
    if (!hud.IsOpen() || HasFatalFailure()) return;

    BattleFixture::SetUp();
    CameraManager::Instance().SetNumCameras(1);
    SpawnManager::sSession.localPlayers = 1;
    Side(1).AddClass(&trooper, 2);
    Side(1).SetUnitCount(1);
    Side(1).SetReinforcementCount(100);
    Side(2).AddClass(&trooper, 0);
    Side(2).SetUnitCount(0);
    Post(1, 0.0f);
    Post(2, 50.0f);
    SpawnManager::InitialUpdate();
    player = Manager().FindPlayer(0);
    ASSERT_NE(player, nullptr);
    player->SetReady(true);
    ASSERT_TRUE(player->Spawn());
    position = static_cast<ArmedPosition*>(player->GetUnit());
    rifle.reticuleTexture = VekHash("demo_reticule").Get();
    WeaponDesc desc;
    desc.owner = position;
    position->weapon = rifle.Build(desc);
    ASSERT_NE(position->weapon, nullptr);
    position->weapon->Select();
    // He looks straight ahead along the view: the aim projects to the view's middle.
    position->aimOrigin = VekVector3{0.0f, 0.0f, 0.0f};
    position->aimDirection = VekVector3{0.0f, 0.0f, -1.0f};
    followed = std::make_unique<FollowedUnit>(player->GetUnit()->GetGameObject());
    CameraManager::Instance().Chase(followed.get(), 0);

    ReticuleDisplay::Create();
    ReticuleDisplay::InitBoth();
    ReticuleDisplay::Bind(0);
    display = ReticuleDisplay::Instance(0);
    // The main group on the full screen, at its middle.
    VuvInterfaceScreen::RemoveInterfaceElement(0, &display->GetGroup());
    VuvInterfaceScreen::AddInterfaceElement(-1, &display->GetGroup(), 0.5f, 0.5f, false);
  }
  void TearDown() override {
    if (!hud.IsOpen()) return;
    if (display) VuvInterfaceScreen::RemoveInterfaceElement(-1, &display->GetGroup());
    ReticuleDisplay::Destroy();
    CameraManager::Instance().ForgetTrackable(followed.get());
    followed.reset();
    if (position) {
      delete position->weapon;
      position->weapon = nullptr;
    }
    CameraManager::Instance().SetNumCameras(0);
    BattleFixture::TearDown();
    hud.Close();
  }
  static Rgba Centre() {
    VuvRenderer::pcSetClearColor(VuvColor::BLACK);
    VuvRenderer::BeginFrame();
    VuvInterfaceScreen::s_screenFull.Render();
    return D3DDeviceFixture::ReadPixel(VuvRenderer::pcGetDevice()->GetBackBufferSurface(), kWidth / 2, kHeight / 2);
  }

  HudWindow hud;
  ArmedUnitClass trooper{"armed_trooper"};
  WeaponClass rifle{"WeaponClass", VekHash("pixel_rifle").Get()};
  Character* player = nullptr;
  ArmedPosition* position = nullptr;
  std::unique_ptr<FollowedUnit> followed;
  ReticuleDisplay* display = nullptr;
};

void ExpectNear(const Rgba& p, int r, int g, int b) {
  EXPECT_NEAR(p[0], r, 3);
  EXPECT_NEAR(p[1], g, 3);
  EXPECT_NEAR(p[2], b, 3);
}

}  // namespace

TEST_F(UiReticulePixels, TheReticuleShowsItsColourAtTheViewsCentre) {
  if (!hud.IsOpen() || HasFatalFailure()) return;
  display->Update(0.05f);
  ASSERT_TRUE(display->GetGroup().mVisible);
  ASSERT_TRUE(display->mReticules[0].mVisible);
  ExpectNear(Centre(), 67, 167, 242);  // nothing under the aim

  TestGameObject enemy;
  position->SetChannelTarget(0, &enemy, -1);
  display->Update(0.05f);
  ExpectNear(Centre(), 223, 32, 32);
}
