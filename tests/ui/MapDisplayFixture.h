#pragma once
// A battle for the map and match displays: side 1 (the local player's) and side 2 with 100
// reinforcements each, posts on carriers that carry a map texture, the map display of viewport
// 0 created, initialised and bound as the mission start-up does, an 800-pixel screen, and a
// mission clock the test sets. Frames run the display's task body directly.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "entity/EntityClass.h"
#include "tests/rules/BattleFixture.h"
#include "ui/MapDisplay.h"
#include "ui/UIHooks.h"
#include "ui/elements/VuvInterfaceScreen.h"
#include "view/input/SKInputManager.h"

inline float gMapTestNow = 0.0f;

class MapDisplayFixture : public BattleFixture {
 public:
  using BattleFixture::Side;

 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    VuvInterfaceScreen::s_screenFull.SetDimensions(800, 600);
    gMapTestNow = 0.0f;
    UIHooks::missionTime = [] { return gMapTestNow; };
    GameHooks::mapAddPost = MapDisplay::AddPostAll;
    GameHooks::mapRemovePost = MapDisplay::RemovePostAll;
    trooper.SetProperty(EntityClass::kMapTexture, "soldier_icon");
    carrierClass.SetProperty(EntityClass::kMapTexture, "post_icon");
    carrierClass.SetProperty(EntityClass::kMapScale, "2");
    SpawnManager::sSession.localPlayers = 1;
    Side(1).AddClass(&trooper, 2);
    Side(1).SetUnitCount(2);
    Side(1).SetReinforcementCount(100);
    Side(2).AddClass(&trooper, 0);
    Side(2).SetUnitCount(0);
    Side(2).SetReinforcementCount(100);
  }
  void TearDown() override {
    MapDisplay::Destroy();
    *SKInputManager::GetPlayerInputs(0) = ProcessedInputs{};
    VuvInterfaceScreen::s_screenFull.SetDimensions(0, 0);
    UIHooks::Reset();
    MapDisplay::gMapDisplayAll.Set(false);
    BattleFixture::TearDown();
  }
  // The rules start and the display comes up: created, initialised, bound to view 0.
  void Start() {
    SpawnManager::InitialUpdate();
    player = Manager().FindPlayer(0);
    ASSERT_NE(player, nullptr);
    MapDisplay::Create();
    for (CommandPostItor it = posts.GetItor(); it; ++it) MapDisplay::AddPostAll(*it);
    MapDisplay::InitBoth();
    MapDisplay::Bind(0);
    map = MapDisplay::Instance(0);
  }
  // An active post on a carrier (with a map texture) of the team at (x, 0, z).
  CommandPost& MapPost(int team, float x, float z) {
    carriers.push_back(std::make_unique<TestGameObject>(&carrierClass));
    TestGameObject& carrier = *carriers.back();
    carrier.matrix.GetTranslation() = VekVector3{x, 0.0f, z};
    carrier.SetTeam(team);
    carrier.SetPerceivedTeam(team);
    carrier.SetMaxHealth(100.0f);
    carrier.SetCurHealth(100.0f, false, nullptr);
    CommandPost* post = CommandPost::BuildPost(&carrier, &def);
    EXPECT_NE(post, nullptr);
    post->Respawn();
    return *post;
  }
  // The player's unit, moved to the origin and facing world -z.
  GameObject& Spawn() {
    player->SetReady(true);
    EXPECT_TRUE(player->Spawn());
    GameObject& unit = *player->GetUnit()->GetGameObject();
    unit.SetMaxHealth(100.0f);
    unit.SetCurHealth(100.0f, false, nullptr);
    VekMatrix m = unit.GetMatrix();
    m.SetYAxis(0.0f, 1.0f, 0.0f, 0.0f);
    m.SetZAxis(0.0f, 0.0f, -1.0f, 0.0f);
    m.SetXAxis(-1.0f, 0.0f, 0.0f, 0.0f);
    m.SetTranslation(0.0f, 0.0f, 0.0f, 1.0f);
    unit.SetMatrix(m);
    return unit;
  }
  // A map target of the team at (x, 0, z), alive.
  TestGameObject& Target(int team, float x, float z, bool hideable = true) {
    objects.push_back(std::make_unique<TestGameObject>(&trooper));
    TestGameObject& object = *objects.back();
    object.matrix.GetTranslation() = VekVector3{x, 0.0f, z};
    object.SetTeam(team);
    object.SetPerceivedTeam(team);
    object.SetMaxHealth(100.0f);
    object.SetCurHealth(100.0f, false, nullptr);
    MapDisplay::AddTargetAll(&object, hideable);
    return object;
  }
  // The slot of a registered object, or -1.
  static int SlotOf(const GameObject* object) {
    for (int i = 0; i < MapDisplay::kMaxTargets; ++i) {
      if (MapDisplay::sTarget[i].object.Get() == object) return i;
    }
    return -1;
  }
  void Frames(int n, float dt) {
    for (int i = 0; i < n; ++i) {
      gMapTestNow += dt;
      map->Update(dt);
    }
  }

  BattleUnitClass trooper{"trooper"};
  TestObjectClass carrierClass{VekHash("map_test_carrier").Get()};
  std::vector<std::unique_ptr<TestGameObject>> objects;
  Character* player = nullptr;
  MapDisplay* map = nullptr;
};
