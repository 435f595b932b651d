// The map display: map coordinates with round and square clipping, the radar window by speed,
// the layout scaled by the screen width, the "map" toggle and its shared latch, the full map
// replacing the status display, the window without posts; the icons' visibility, colours and
// fades; the target table's limits and stale entries; the objectives text.

#include "ui/MapDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "rules/Objective.h"
#include "rules/PlanetaryBonusManager.h"
#include "rules/PlayerPrefs.h"
#include "support/LogCapture.h"
#include "tests/ui/MapDisplayFixture.h"
#include "net/game/NetGame.h"
#include "net/transport/NetComm.h"
#include "ui/HudFrame.h"
#include "ui/SpawnDisplay.h"
#include "ui/StatusDisplay.h"
#include "view/input/RawControllerInputs.h"

namespace {

// Posts at x = +-156: the full map is a window of half extent 256 (scale 2^-9) around 0.
class UiMapDisplay : public MapDisplayFixture {
 protected:
  void SetUp() override {
    MapDisplayFixture::SetUp();
    MapPost(1, -156.0f, 0.0f);
    MapPost(2, 156.0f, 0.0f);
  }
};

}  // namespace

TEST_F(UiMapDisplay, CoordinatesClipToTheCircleOrTheSquare) {
  Start();
  ASSERT_FLOAT_EQ(map->GetHalfExtent(MapDisplay::kFull), 256.0f);
  struct Case {
    int mode;
    VekVector3 p;
    bool clamp;
    bool inside;
    float x, y;
  };
  const Case cases[] = {
      {MapDisplay::kFull, {256.0f, 0.0f, 0.0f}, false, true, 180.0f, 0.0f},   // on the rim: inside
      {MapDisplay::kFull, {257.0f, 0.0f, 0.0f}, false, false, 0.0f, 0.0f},    // just outside
      {MapDisplay::kFull, {0.0f, 0.0f, 512.0f}, true, true, 0.0f, 180.0f},    // pulled onto the rim
      {MapDisplay::kFull, {300.0f, 0.0f, 300.0f}, true, true, 127.279f, 127.279f},
      {MapDisplay::kHidden, {358.4f, 0.0f, 102.4f}, true, true, 64.0f, 18.2857f},  // (0.7, 0.2)
      {MapDisplay::kHidden, {200.0f, 0.0f, 200.0f}, false, true, 50.0f, 50.0f},    // the square's corner
      {MapDisplay::kHidden, {300.0f, 0.0f, 100.0f}, false, false, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << ": " << c.p.x << ", " << c.p.z);
    map->SetMapMode(c.mode);
    float x = 0.0f, y = 0.0f;
    EXPECT_EQ(map->CalculateRadarCoordinates(c.p, x, y, c.clamp), c.inside);
    if (!c.inside) continue;
    EXPECT_NEAR(x, c.x, 0.01f);
    EXPECT_NEAR(y, c.y, 0.01f);
  }
}

TEST_F(UiMapDisplay, TheRadarWindowGrowsWithTheTrackedSpeed) {
  Start();
  GameObject& unit = Spawn();
  const float cases[][2] = {{0.0f, 125.0f}, {10.0f, 125.0f}, {55.0f, 187.5f}, {150.0f, 250.0f}};
  for (const auto& c : cases) {
    unit.SetVelocity(VekVector3{0.0f, 30.0f, c[0]});  // the vertical speed does not count
    Frames(1, 0.05f);
    EXPECT_FLOAT_EQ(map->GetHalfExtent(MapDisplay::kRadar), c[1]) << c[0];
  }
  EXPECT_TRUE(map->GetGroup().mVisible);
}

// The display as the mission start-up makes it: the player's arrow is drawn with a drop
// shadow, so it reads on a light map picture.
TEST_F(UiMapDisplay, ThePlayersArrowCarriesADropShadow) {
  Start();
  EXPECT_EQ(map->mPlayerIcon.mShadow, 1u);
}

// So are every target and post icon and every ring, a registered target's icon included.
TEST_F(UiMapDisplay, EveryMapIconAndRingCarriesADropShadow) {
  Start();
  TestGameObject& enemy = Target(2, 20.0f, 0.0f);
  for (int i = 0; i < MapDisplay::kMaxTargets; ++i) ASSERT_EQ(map->mTargetIcons[i].mShadow, 1u) << i;
  for (int i = 0; i < MapDisplay::kMaxPosts; ++i) {
    EXPECT_EQ(map->mPostIcons[i].mShadow, 1u) << i;
    EXPECT_EQ(map->mRings[i].mShadow, 1u) << i;
  }
  MapDisplay::RemoveTargetAll(&enemy);
}

TEST_F(UiMapDisplay, TheLayoutScalesWithTheScreenWidth) {
  Start();
  for (const uint32_t width : {800u, 1024u, 1280u}) {
    SCOPED_TRACE(width);
    VuvInterfaceScreen::s_screenFull.SetDimensions(width, 600);
    map->SetMapMode(MapDisplay::kRadar);
    const float k = static_cast<float>(width) / 800.0f;
    float x0, y0, x1, y1;
    map->mTerrainMap.GetRect(x0, y0, x1, y1);
    EXPECT_FLOAT_EQ(x1 - x0, 112.0f * k);
    EXPECT_FLOAT_EQ(map->GetGroup().mMatrix.GetTranslation().x, 56.0f * k);
    EXPECT_FLOAT_EQ(map->GetGroup().mMatrix.GetTranslation().y, -56.0f * k);
    EXPECT_EQ(map->GetGroup().mScreenY, 1.0f);  // bottom left
    map->SetMapMode(MapDisplay::kFull);
    map->mTerrainMap.GetRect(x0, y0, x1, y1);
    EXPECT_FLOAT_EQ(x1 - x0, 360.0f * k);
    float u0, v0, u1, v1;
    map->mTerrainMap.GetTexCoords(u0, v0, u1, v1);
    EXPECT_FLOAT_EQ(u0, 0.0f);  // the full map shows the whole picture
    EXPECT_FLOAT_EQ(u1, 1.0f);
    EXPECT_EQ(map->mTerrainMap.GetMaskTextureHash(), MapDisplay::kCircleMask);
  }
}

TEST_F(UiMapDisplay, TheMapActionTogglesOncePerPressThroughTheSharedLatch) {
  Start();
  Spawn();
  ProcessedInputs& inputs = *SKInputManager::GetPlayerInputs(0);
  auto press = [&](bool down) {
    inputs.SetPressed(kActionMap, down);
    Frames(1, 0.05f);
  };
  press(true);
  EXPECT_EQ(map->GetMapMode(), MapDisplay::kFull);
  press(true);  // held
  EXPECT_EQ(map->GetMapMode(), MapDisplay::kFull);
  press(false);
  press(true);
  EXPECT_EQ(map->GetMapMode(), MapDisplay::kRadar);
  // The latch is shared: when the other display last sampled its player's flag set, this
  // display's press does not toggle.
  press(false);
  MapDisplay::sToggleLatch = true;
  press(true);
  EXPECT_EQ(map->GetMapMode(), MapDisplay::kRadar);
  map->SetMapMode(MapDisplay::kHidden);
  press(false);
  press(true);
  EXPECT_EQ(map->GetMapMode(), MapDisplay::kHidden);  // mode 2 stays
  map->SetMapMode(MapDisplay::kRadar);
  map->SetSpawnMode(true);
  press(false);
  press(true);
  EXPECT_EQ(map->GetMapMode(), MapDisplay::kRadar);  // ignored on the spawn screen
}

TEST_F(UiMapDisplay, TheFullMapReplacesTheStatusDisplay) {
  Start();
  StatusDisplay::Create();
  StatusDisplay::InitBoth();
  StatusDisplay::Bind(0);
  map->SetMapMode(MapDisplay::kFull);
  EXPECT_FALSE(StatusDisplay::Instance(0)->IsEnabled());
  EXPECT_TRUE(map->mDimmer.mVisible);
  EXPECT_TRUE(map->mObjectives.mVisible);
  map->SetMapMode(MapDisplay::kRadar);
  EXPECT_TRUE(StatusDisplay::Instance(0)->IsEnabled());
  EXPECT_FALSE(map->mDimmer.mVisible);
  map->SetSpawnMode(true);
  map->SetMapMode(MapDisplay::kFull);
  EXPECT_FALSE(map->mObjectives.mVisible);  // the spawn screen has its own panel
  StatusDisplay::Destroy();
}

// A host that serves without a player of its own shows the full map with no player bound,
// every side's units whole (an undetected enemy too) and the posts in the first side's colours,
// moved as a whole by the offset its screen gives it.
TEST_F(UiMapDisplay, ADedicatedHostShowsTheWholeBattleOnTheFullMap) {
  Start();
  TestGameObject& enemy = Target(2, 20.0f, 0.0f);
  const bool inShell = netInShell, host = netIsHost;
  netInShell = false;
  netEnabled = true;
  netIsHost = true;
  HudFrame::sDedicated = true;
  ASSERT_TRUE(HudFrame::IsDedicatedHost());
  Frames(1, 0.5f);  // mission time 0.5: outside the blink
  EXPECT_EQ(map->GetMapMode(), MapDisplay::kFull);
  EXPECT_TRUE(map->GetGroup().mVisible);
  EXPECT_FALSE(map->mPlayerIcon.mVisible);
  const VuvBitmapElement& icon = map->mTargetIcons[SlotOf(&enemy)];
  EXPECT_TRUE(icon.mVisible);
  EXPECT_EQ(icon.mColor.a, 255);
  for (int i = 0; i < 2; ++i) {
    const VuvColor want = Side(1).GetColor(i + 1);
    EXPECT_TRUE(map->mPostIcons[i].mVisible);
    EXPECT_EQ(map->mPostIcons[i].mColor.r, want.r);
    EXPECT_EQ(map->mPostIcons[i].mColor.g, want.g);
  }
  // The server's screen moves the whole map by the offset it hands it; the map lays itself out
  // again with it at its next update.
  const VekVector3 laidOut = map->GetGroup().mMatrix.GetTranslation();
  map->SetPlacement(12.0f, -7.0f);
  Frames(1, 0.5f);
  const VekVector3 moved = map->GetGroup().mMatrix.GetTranslation();
  EXPECT_FLOAT_EQ(moved.x, laidOut.x + 12.0f);
  EXPECT_FLOAT_EQ(moved.y, laidOut.y - 7.0f);
  map->SetPlacement(0.0f, 0.0f);
  HudFrame::sDedicated = false;
  netEnabled = false;
  netInShell = inShell;
  netIsHost = host;
  MapDisplay::RemoveTargetAll(&enemy);
}

TEST_F(MapDisplayFixture, WithoutPostsTheFullMapFallsBackToTheWholePicture) {
  Start();
  EXPECT_FLOAT_EQ(map->GetHalfExtent(MapDisplay::kFull), 100.0f);
  map->SetMapMode(MapDisplay::kFull);
  float u0, v0, u1, v1;
  map->mTerrainMap.GetTexCoords(u0, v0, u1, v1);
  EXPECT_FLOAT_EQ(u0, 0.0f);
  EXPECT_FLOAT_EQ(v1, 1.0f);
  float x, y;
  EXPECT_TRUE(map->CalculateRadarCoordinates({50.0f, 0.0f, 0.0f}, x, y, false));
  EXPECT_FLOAT_EQ(x, 90.0f);
}

TEST_F(MapDisplayFixture, TheTerrainPictureIsNamedFromABoundedName) {
  Start();
  MapDisplay::SetTerrainName("demo");
  EXPECT_EQ(map->GetTerrainTexture(), VekHash("demo_map").Get());
  EXPECT_EQ(map->mTerrainMap.GetTextureHash(), VekHash("demo_map").Get());
  const std::string longName(400, 'a');
  MapDisplay::SetTerrainName(longName.c_str());
  EXPECT_EQ(map->GetTerrainTexture(), VekHash((std::string(255, 'a') + "_map").c_str()).Get());
}

// --- Icons ----------------------------------------------------------------------------------

TEST_F(UiMapDisplay, TargetVisibilityFollowsTheViewersRules) {
  struct Case {
    const char* name;
    int team;
    bool hideable;
    void (*arrange)(MapDisplayFixture&);
    bool shown;
    uint8_t alpha;
  };
  const Case cases[] = {
      {"an ally", 1, true, nullptr, true, 255},
      {"a building", 2, false, nullptr, true, 255},
      {"an enemy, undetected, fading", 2, true, nullptr, true, 255 - 32},
      {"map.displayall", 2, true, [](MapDisplayFixture&) { MapDisplay::gMapDisplayAll.Set(true); }, true, 255},
      {"a side at its last units", 2, true,
       [](MapDisplayFixture& f) { f.Side(2).SetReinforcementCount(0); }, true, 255},
      {"easy difficulty offline", 2, true,
       [](MapDisplayFixture&) { PlayerPrefs::GetRecord(0)->difficulty = 1; }, true, 255},
      {"the enemy jams sensors", 1, true,
       [](MapDisplayFixture&) { PlanetaryBonusManager::ActivateBonus(2, PlanetaryBonusManager::kMapTargets); },
       false, 0},
  };
  Start();
  Spawn();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerPrefs::InitAll();
    PlanetaryBonusManager::Create();
    Side(2).SetReinforcementCount(100);
    if (c.arrange) c.arrange(*this);
    TestGameObject& object = Target(c.team, 20.0f, 0.0f, c.hideable);
    map->mTargetAlpha[SlotOf(&object)] = 255.0f;  // seen until now
    Frames(1, 1.0f);
    const VuvBitmapElement& icon = map->mTargetIcons[SlotOf(&object)];
    EXPECT_EQ(icon.mVisible, c.shown);
    if (c.shown) {
      EXPECT_EQ(icon.mColor.a, c.alpha);
    }
    MapDisplay::RemoveTargetAll(&object);
    MapDisplay::gMapDisplayAll.Set(false);
    PlanetaryBonusManager::Destroy();
  }
  PlayerPrefs::InitAll();
}

TEST_F(UiMapDisplay, AnUndetectedEnemyFadesOutAndADetectorOrItsFireBringsItBack) {
  PlayerPrefs::InitAll();
  Start();
  Spawn();
  TestGameObject& enemy = Target(2, 30.0f, 0.0f);
  const int slot = SlotOf(&enemy);
  MapDisplay::gMapDisplayAll.Set(true);
  Frames(1, 0.1f);  // seen whole until now
  MapDisplay::gMapDisplayAll.Set(false);
  Frames(120, 1.0f / 30.0f);  // 4 s: half faded
  EXPECT_NEAR(map->mTargetIcons[slot].mColor.a, 127, 2);
  Frames(41, 0.1f);
  EXPECT_FALSE(map->mTargetIcons[slot].mVisible);  // gone after about 8 s

  // The player's own class reveals within 40 units.
  trooper.SetProperty(GameObjectClass::kUnnamedFloat1, "40");
  Frames(1, 0.1f);
  EXPECT_TRUE(map->mTargetIcons[slot].mVisible);
  EXPECT_EQ(map->mTargetIcons[slot].mColor.a, 255);
  trooper.SetProperty(GameObjectClass::kUnnamedFloat1, "0");
}

// A teammate within the class's sharing distance (35) lends his sight (40) to the player's map:
// an enemy 65 away, beyond the player's own sight, stays seen while the teammate stands 30
// away, and fades once he is gone. (An enemy's sight is never shared.)
TEST_F(UiMapDisplay, TeammatesNearbyShareTheirSightOnTheMap) {
  PlayerPrefs::InitAll();
  Start();
  Spawn();
  trooper.SetProperty(GameObjectClass::kUnnamedFloat1, "40");
  trooper.SetProperty(GameObjectClass::kUnnamedFloat2, "35");
  TestGameObject& enemy = Target(2, 65.0f, 0.0f);
  TestGameObject& mate = Target(1, 30.0f, 0.0f);
  const int slot = SlotOf(&enemy);
  MapDisplay::gMapDisplayAll.Set(true);
  Frames(1, 0.1f);
  MapDisplay::gMapDisplayAll.Set(false);
  Frames(60, 1.0f / 30.0f);
  EXPECT_EQ(map->mTargetIcons[slot].mColor.a, 255);
  MapDisplay::RemoveTargetAll(&mate);
  Frames(60, 1.0f / 30.0f);
  EXPECT_LT(map->mTargetIcons[slot].mColor.a, 255);
  trooper.SetProperty(GameObjectClass::kUnnamedFloat1, "0");
  trooper.SetProperty(GameObjectClass::kUnnamedFloat2, "0");
}

TEST_F(UiMapDisplay, AWreckIsDrawnHalfDarkGrey) {
  Start();
  Spawn();
  TestGameObject& wreck = Target(1, 10.0f, 0.0f);
  wreck.SetCurHealth(0.0f, true, nullptr);
  Frames(1, 0.1f);
  const VuvColor ally = Side(1).GetColor(1);
  const VuvBitmapElement& icon = map->mTargetIcons[SlotOf(&wreck)];
  EXPECT_EQ(icon.mColor.g, static_cast<uint8_t>(ally.g * 0.5f + 64 * 0.5f + 0.5f));
  EXPECT_EQ(icon.mColor.r, static_cast<uint8_t>(ally.r * 0.5f + 64 * 0.5f + 0.5f));
}

TEST_F(UiMapDisplay, PostsShowInTheirSidesColoursWhileTheirCarriersStand) {
  Start();
  Spawn();
  Frames(1, 0.5f);  // mission time 0.5: outside the blink
  ASSERT_EQ(MapDisplay::sPost[0].post, CommandPost::GetSlot(0));
  for (int i = 0; i < 2; ++i) {
    const VuvColor want = Side(1).GetColor(i + 1);
    EXPECT_TRUE(map->mPostIcons[i].mVisible);
    EXPECT_EQ(map->mPostIcons[i].mColor.r, want.r);
    EXPECT_EQ(map->mPostIcons[i].mColor.g, want.g);
  }
  // A post whose carrier is destroyed loses its icon.
  carriers[1]->SetCurHealth(0.0f, true, nullptr);
  Frames(1, 0.5f);
  EXPECT_FALSE(map->mPostIcons[1].mVisible);
  // A removed post frees its slot.
  MapDisplay::RemovePostAll(CommandPost::GetSlot(1));
  EXPECT_EQ(MapDisplay::sPost[1].post, nullptr);
}

// On the spawn screen the post the player would spawn at is ringed on the full map; the other
// post has no ring.
TEST_F(UiMapDisplay, TheSpawnScreensPostIsRinged) {
  Start();
  SpawnDisplay::Create();
  SpawnDisplay::Init();
  SpawnDisplay& screen = *SpawnDisplay::Instance();
  screen.Update(0.05f);  // opens for the player with a post of his side selected
  ASSERT_TRUE(screen.IsShown());
  const CommandPost* selected = screen.GetCommandPost();
  ASSERT_NE(selected, nullptr);
  map->SetSpawnMode(true);
  map->SetMapMode(MapDisplay::kFull);
  Frames(1, 0.05f);
  int rings = 0;
  for (int i = 0; i < MapDisplay::kMaxPosts; ++i) {
    if (MapDisplay::sPost[i].post == nullptr) continue;
    EXPECT_EQ(map->mRings[i].mVisible, MapDisplay::sPost[i].post == selected) << i;
    rings += map->mRings[i].mVisible ? 1 : 0;
  }
  EXPECT_EQ(rings, 1);
  SpawnDisplay::Destroy();
}

// In the client world of a network game the map holds that world's posts; the spawn screen's
// choice, a post of the host world, rings the client copy of the same index.
TEST_F(UiMapDisplay, TheSpawnScreensHostPostRingsItsClientCopy) {
  Start();
  SpawnDisplay::Create();
  SpawnDisplay::Init();
  SpawnDisplay& screen = *SpawnDisplay::Instance();
  screen.Update(0.05f);
  const CommandPost* selected = screen.GetCommandPost();
  ASSERT_NE(selected, nullptr);
  const int index = selected->GetIndex();
  // The client world gets its own copies, at the host posts' indices, and the map shows those.
  std::vector<CommandPost*> hostPosts;
  for (CommandPostItor it = posts.GetItor(); it; ++it) hostPosts.push_back(*it);
  for (CommandPost* post : hostPosts) MapDisplay::RemovePostAll(post);
  CommandPost::EnterClient();
  std::vector<CommandPost*> copies;
  for (const CommandPost* post : hostPosts) {
    CommandPost::ForceIndex(post->GetIndex());
    const VekVector3 at = post->GetCarrier()->GetMatrix().GetTranslation();
    copies.push_back(&MapPost(post->GetCarrier()->GetTeam(), at.x, at.z));
  }
  ASSERT_NE(CommandPost::GetSlot(index), selected);
  netEnabled = true;
  netOnClient = true;
  NetCommP::GetLocalIndex(0) = 0;
  map->SetSpawnMode(true);
  map->SetMapMode(MapDisplay::kFull);
  Frames(1, 0.05f);
  int rings = 0;
  for (int i = 0; i < MapDisplay::kMaxPosts; ++i) {
    if (MapDisplay::sPost[i].post == nullptr) continue;
    EXPECT_EQ(map->mRings[i].mVisible, MapDisplay::sPost[i].post == CommandPost::GetSlot(index)) << i;
    rings += map->mRings[i].mVisible ? 1 : 0;
  }
  EXPECT_EQ(rings, 1);
  // Outside the client world a post stands for itself.
  netOnClient = false;
  EXPECT_EQ(NetGame::ConvertCP(selected), selected);
  EXPECT_EQ(NetGame::ConvertCP(nullptr), nullptr);
  NetCommP::GetLocalIndex(0) = -1;
  netEnabled = false;
  SpawnDisplay::Destroy();
  CommandPost::DestroyClient();
  CommandPost::LeaveClient();
}

TEST_F(UiMapDisplay, TheTargetTableRefusesThe451stAndReusesAFreedSlot) {
  Start();
  std::vector<std::unique_ptr<TestGameObject>> many;
  for (int i = 0; i < MapDisplay::kMaxTargets; ++i) {
    many.push_back(std::make_unique<TestGameObject>(&trooper));
    MapDisplay::AddTargetAll(many.back().get(), true);
  }
  MapDisplay::AddTargetAll(many[7].get(), false);  // again: same slot
  EXPECT_EQ(SlotOf(many[7].get()), 7);
  EXPECT_FALSE(MapDisplay::sTarget[7].hideable);
  TestGameObject extra(&trooper);
  {
    LogCapture log;
    MapDisplay::AddTargetAll(&extra, true);
    EXPECT_TRUE(log.Contains("450"));
  }
  EXPECT_EQ(SlotOf(&extra), -1);
  MapDisplay::RemoveTargetAll(many[12].get());
  MapDisplay::RemoveTargetAll(&extra);  // never registered: nothing
  MapDisplay::AddTargetAll(&extra, true);
  EXPECT_EQ(SlotOf(&extra), 12);
  TestGameObject plain;  // its class has no map texture: never registered
  MapDisplay::AddTargetAll(&plain, true);
  EXPECT_EQ(SlotOf(&plain), -1);
  for (auto& object : many) MapDisplay::RemoveTargetAll(object.get());
  MapDisplay::RemoveTargetAll(&extra);
}

TEST_F(UiMapDisplay, AnObjectGoneWithoutRemovingItselfLeavesNoEntry) {
  Start();
  Spawn();
  auto object = std::make_unique<TestGameObject>(&trooper);
  MapDisplay::AddTargetAll(object.get(), true);
  const int slot = SlotOf(object.get());
  ASSERT_GE(slot, 0);
  object.reset();  // destroyed while another world was current: its removal never came
  Frames(1, 0.1f);
  EXPECT_EQ(MapDisplay::sTarget[slot].object.GetRawPointer(), nullptr);
  EXPECT_FALSE(map->mTargetIcons[slot].mVisible);
}

TEST_F(UiMapDisplay, ObjectivesFillTheSpawnScreensBufferUpToItsSize) {
  Start();
  const std::string long1(300, 'x');
  Objective::Add(1, "vuv", "first objective");
  Objective::Add(1, "vuv", long1.c_str());
  Objective::Add(1, "orange", long1.c_str());
  Objective::Add(2, "vuv", "theirs");
  uint16_t buffer[512] = {};
  map->FillObjectives(buffer, sizeof buffer, 1);
  std::u16string text;
  for (uint16_t c : buffer) {
    if (c == 0) break;
    text.push_back(static_cast<char16_t>(c));
  }
  EXPECT_EQ(text.substr(0, 16), u"first objective\n");
  EXPECT_EQ(text.find(u"theirs"), std::u16string::npos);
  EXPECT_LE(text.size(), 511u);  // terminated inside 1024 bytes
  EXPECT_GE(text.size(), 509u);  // filled until fewer than 3 characters of room remained
  uint16_t small[4] = {};
  map->FillObjectives(small, sizeof small, 2);
  EXPECT_EQ(small[0], 't');
  EXPECT_EQ(small[2], 'e');
  EXPECT_EQ(small[3], 0);  // cut to the room, terminated; no room left for the line feed
  Objective::Destroy();
}
