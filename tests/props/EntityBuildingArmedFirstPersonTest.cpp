// An armed building seen by its own gunner in first person, with the first-person view model
// that mission start makes: in the gunner's view the view model takes the building's place (the
// turret's cockpit model drawn, the building not), other views draw the building and no view
// model, and back in third person the building shows again.

#include <gtest/gtest.h>

#include <vector>

#include "core/VekHash.h"
#include "entity/GameHooks.h"
#include "entity/MountedTurret.h"
#include "props/EntityBuildingArmed.h"
#include "render/SKRenderer.h"
#include "render/VuvModel.h"
#include "rules/Character.h"
#include "support/TestGameObject.h"
#include "view/CameraHooks.h"
#include "view/CameraManager.h"
#include "view/FirstPerson.h"
#include "view/FirstPersonHooks.h"
#include "view/FirstPersonRenderable.h"
#include "view/Tracker.h"
#include "BuildingWorld.h"

namespace {

class ArmedBuildingFirstPersonTest : public prop_test::BuildingWorld {
 protected:
  void SetUp() override {
    BuildingWorld::SetUp();
    new EntityBuildingArmedClass(VekHash("armedbuilding").Get());
    VuvModel::_HashTable.Add(VekHash("cockpitmodel").Get(), &mCockpit);
    sDrawn.clear();
    VuvModel::sRenderObserver = [](const VuvModel& model, const VekMatrix&, VuvColor,
                                   uint32_t flags) { sDrawn.push_back({&model, flags}); };
    GameHooks::joystickIndex = [](int player) { return player == 0 ? 0 : -1; };
    CameraHooks::joystickIndex = [](int player) { return player == 0 ? 0 : -1; };
    Tracker::Cleanup();
    // One view on screen: mission start makes its view model (a view model is drawn only
    // while a single view shows).
    CameraManager::Create(1);
    FirstPerson::PreInit();
    mCockpitId = FirstPerson::AddGeometry("turret_fp;cockpitmodel");
    FirstPerson::Init();
  }
  void TearDown() override {
    FirstPerson::Deinit();
    FirstPerson::PreInit();
    Tracker::Cleanup();
    CameraManager::Instance().SetNumCameras(0);
    CameraManager::Create(0);
    SKRenderer::SetCurrentViewport(0);
    VuvModel::sRenderObserver = nullptr;
    GameHooks::Reset();
    CameraHooks::Reset();
    FirstPersonHooks::Reset();
    BuildingWorld::TearDown();
  }

  struct Draw {
    const VuvModel* model;
    uint32_t flags;
  };
  // What a viewport's pass draws: the building, then the view model's phase.
  std::vector<Draw> DrawView(EntityBuildingArmed* building, unsigned viewport) {
    SKRenderer::SetCurrentViewport(viewport);
    sDrawn.clear();
    building->Render(0, 1.0f, 0);
    if (const FirstPersonRenderable* view = FirstPerson::GetRenderable(0)) {
      if (view->IsActive()) view->Render(0);
    }
    return sDrawn;
  }

  static inline std::vector<Draw> sDrawn;
  VuvModel mCockpit{prop_test::ModelInfo(0.5f, false)};
  int mCockpitId = -1;
};

TEST_F(ArmedBuildingFirstPersonTest, TheGunnersViewModelTakesTheBuildingsPlaceInHisView) {
  FirstPersonRenderable* view = FirstPerson::GetRenderable(0);
  ASSERT_NE(view, nullptr);
  ASSERT_GE(mCockpitId, 0);
  auto* c = static_cast<EntityBuildingArmedClass*>(
      Derive("armedbuilding", "gun", {{EntityBuildingClass::kGeometry, "x"},
                                  {EntityBuildingArmedClass::kTurretSection, "turret"}}));
  auto* b = static_cast<EntityBuildingArmed*>(PlaceBuilding(c, VekVector3{0, 0, 0}));
  ASSERT_NE(b, nullptr);
  Character player;
  player.SetPlayerIndex(0);
  TestGameObject gunner;
  TestPosition& seat = gunner.AddDriver(0);
  seat.SetCharacter(&player);
  MountedTurret* turret = b->GetTurret(0);
  turret->SetPilot(&seat);
  turret->Track(0);

  // Third person: the building in his view, no view model.
  std::vector<Draw> drawn = DrawView(b, 0);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_NE(drawn[0].model, &mCockpit);
  const VuvModel* building = drawn[0].model;
  EXPECT_FALSE(view->IsActive());

  // The view button: his view model comes on, and the turret's camera update places the
  // cockpit model the turret names.
  Tracker::SetFirstPersonView(0, true);
  ASSERT_TRUE(turret->IsFirstPersonView());
  EXPECT_TRUE(view->IsActive());
  FirstPerson::Update(0, FirstPerson::kCockpit, mCockpitId, turret, nullptr);
  VekMatrix camera;
  turret->SetupCameraTrackMatrix(camera, 0.05f);
  EXPECT_TRUE(view->IsModelReady());
  EXPECT_EQ(view->GetViewKind(), FirstPersonRenderable::kCockpit);

  // His own view: the cockpit with the first-person render flags, the building hidden.
  drawn = DrawView(b, 0);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].model, &mCockpit);
  EXPECT_EQ(drawn[0].flags & FirstPersonRenderable::kRenderFlags,
            FirstPersonRenderable::kRenderFlags);
  // Another viewport: the building, and no view model.
  drawn = DrawView(b, 1);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].model, building);

  // Back to third person: the building again, the view model off.
  Tracker::SetFirstPersonView(0, false);
  EXPECT_FALSE(view->IsActive());
  drawn = DrawView(b, 0);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].model, building);

  turret->SetPilot(nullptr);
}

}  // namespace
