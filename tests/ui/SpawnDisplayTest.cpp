// The spawn screen on a battle of the rule tests, with a generated "ifs_pc_SpawnSelect" tree:
// the slots it offers, the spawn request of ready mode and its withdrawal, the countdown, the
// post check, the vehicle list and a screen that lacks its elements.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/VekHash.h"
#include "core/VekRandom.h"
#include "core/VuvCommandConsole.h"
#include "entity/EntitySoldierClass.h"
#include "net/game/NetGame.h"
#include "net/transport/NetComm.h"
#include "rules/PlayerPrefs.h"
#include "rules/PlayerStats.h"
#include "rules/VehicleSpawn.h"
#include "tests/entity/GeometryTestKind.h"
#include "tests/rules/BattleFixture.h"
#include "ui/FlashyTextElement.h"
#include "ui/FlashyTextManager.h"
#include "ui/HudFrame.h"
#include "ui/MapDisplay.h"
#include "ui/SpawnDisplay.h"
#include "ui/UIHooks.h"
#include "ui/elements/VuvBitmapElement.h"
#include "ui/elements/VuvInterfaceScreen.h"
#include "vehicle/EntityGorvakClass.h"
#include "weapon/DamageDesc.h"
#include "view/input/GUIInputs.h"
#include "view/input/SKInputManager.h"

namespace {

std::vector<std::string> gPushed;
std::string gCurrent;

// A state of the simulation's generator whose next draw picks entry `index` of `count` (the spawn
// rules' random post: the next 32-bit value modulo the count).
uint32_t StateDrawing(uint32_t index, uint32_t count) {
  for (uint32_t state = 1;; ++state) {
    VekRandom draw;
    draw.SetState(state);
    if (draw.GetUInt32() % count == index) return state;
  }
}

class SpawnDisplayTest : public BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    gPushed.clear();
    gCurrent.clear();
    UIHooks::pushScreen = [](int, const char* name, int) {
      gPushed.emplace_back(name);
      gCurrent = name;
    };
    UIHooks::popScreen = [](int) { gCurrent.clear(); };
    UIHooks::currentScreen = [](int) { return gCurrent.c_str(); };
    VuvInterfaceScreen::s_screenFull.SetDimensions(800, 600);
  }
  void TearDown() override {
    SpawnDisplay::Destroy();
    MapDisplay::Destroy();
    FlashyTextManager::Clean();
    elements.clear();
    VuvInterfaceElement::Reset();
    UIHooks::Reset();
    SKInputManager::Reset();
    SpawnDisplay::gDrawDudes = true;
    BattleFixture::TearDown();
  }

  // Team 1 with three selectable classes and a hero, a local player and a bot (or, in split
  // screen, the second local player); team 2 one class. A post for each side.
  void Battle(int localPlayers = 1) {
    SpawnManager::sSession.localPlayers = localPlayers;
    Side(1).AddClass(&a, 1);
    Side(1).AddClass(&b, 1);
    Side(1).AddClass(&c, 0);
    Side(1).AddSpecialClass(&hero);
    Side(1).SetUnitCount(2);
    Side(1).SetReinforcementCount(100);
    Side(2).AddClass(&enemy, 1);
    Side(2).SetUnitCount(1);
    Side(2).SetReinforcementCount(100);
    own = &Post(1, 0.0f);
    Post(2, 100.0f);
    SpawnManager::InitialUpdate();
  }

  // Named elements as the interface script builds them.
  template <class T>
  T* Element(const std::string& name) {
    auto element = std::make_unique<T>();
    T* raw = element.get();
    raw->AddToSearchList(name.c_str());
    elements.push_back(std::move(element));
    return raw;
  }
  void GenerateScreen(bool complete = true) {
    const std::string info = "ifs_pc_SpawnSelect.Info.";
    for (int i = 0; i < SpawnDisplay::kSlots; ++i) {
      const std::string slot = info + "SlotWindow" + std::to_string(i);
      Element<VuvGroupElement>(slot);
      if (complete || i % 2 == 0) {
        // Slot titles as flashy text, as the shell's screens make them.
        Element<FlashyTextElement>(slot + ".titleBarElement");
        Element<VuvTextElement>(slot + ".InfoText");
      }
    }
    if (!complete) return;
    Element<VuvTextElement>(info + "PopupWindow.Text");
    Element<VuvTextElement>(info + "PopupWindow.titleBarElement");
    Element<VuvGroupElement>(info + "PopupWindow");
    Element<VuvTextElement>(info + "ObjectiveWindow.Text");
    // The objectives title given as the wrong kind: held as null.
    Element<VuvGroupElement>(info + "ObjectiveWindow.titleBarElement");
    // "Ok": a bitmap of 100 x 40 pixels at the screen's centre.
    okGroup = std::make_unique<VuvScreenGroupElement>();
    auto* ok = Element<VuvBitmapElement>(info + "Ok.ChunkC");
    ok->SetRect(100.0f, 40.0f, 1, 1);
    okGroup->AddElement(ok);
    VuvInterfaceScreen::AddInterfaceElement(-1, okGroup.get(), 0.5f, 0.5f, false);
    // Team 2's side icon: 50 x 50 pixels, 200 to the left of the centre.
    Element<VuvGroupElement>(info + "SideIcon1");
    auto* side = Element<VuvBitmapElement>(info + "SideIcon1.ChunkC");
    side->SetRect(50.0f, 50.0f, 1, 1);
    side->SetPosition(-200.0f, 0.0f);
    okGroup->AddElement(side);
  }
  // One frame of the screen as the mission runs it (the tree drawn, so hot spots follow).
  void Frame(float dt = 0.05f) {
    VuvInterfaceScreen::s_screenFull.Render();
    SpawnDisplay::Instance()->Update(dt);
  }
  static void Click(float x, float y) {
    GUIInputs& gui = *SKInputManager::GetPlayerGuiInputs(0);
    gui.processed[GUIInputs::kAccept] = 1.0f;
    gui.mouseX = int32_t(x);
    gui.mouseY = int32_t(y);
  }
  static void Release() { SKInputManager::GetPlayerGuiInputs(0)->processed[GUIInputs::kAccept] = 0.0f; }
  Character& Player() { return *Manager().FindPlayer(0); }

  BattleUnitClass a{"unit_a"}, b{"unit_b"}, c{"unit_c"}, hero{"unit_hero"}, enemy{"unit_enemy"};
  CommandPost* own = nullptr;
  std::vector<std::unique_ptr<VuvInterfaceElement>> elements;
  std::unique_ptr<VuvScreenGroupElement> okGroup;
};

TEST_F(SpawnDisplayTest, OffersTheSelectableClassesOnly) {
  Battle();
  GenerateScreen();
  SpawnDisplay::Create();
  SpawnDisplay::Init();
  SpawnDisplay& screen = *SpawnDisplay::Instance();
  EXPECT_EQ(SpawnDisplay::SelectableCount(&Side(1)), 3);
  for (int i = 0; i < SpawnDisplay::kSlots; ++i) {
    ASSERT_NE(screen.GetSlotWindow(i), nullptr);
    EXPECT_EQ(screen.GetSlotWindow(i)->mVisible, i < 3) << "slot " << i;
    EXPECT_EQ(screen.GetSlotTitle(i)->mVisible, i < 3) << "slot " << i;
  }
  EXPECT_EQ(screen.GetSlotTitle(0)->mColor.a, 255) << "the selected slot is lit";
  EXPECT_EQ(screen.GetSlotTitle(1)->mColor.a, 128);

  // The titles flash in one after the other.
  auto* second = static_cast<FlashyTextElement*>(screen.GetSlotTitle(1));
  EXPECT_TRUE(second->IsRunning());
  EXPECT_FLOAT_EQ(second->mFirstPhaseTime, 0.05f);

  screen.SetSelectedSlot(7);
  screen.SetupSlots();
  EXPECT_EQ(screen.GetSelectedSlot(), 0);
}

// The screen first offers a post of the player's side drawn at random by the spawn rules, one
// draw of the simulation's generator: with two own posts, a draw of either one is what the
// screen selects, the one farther from the enemy as much as the nearer.
TEST_F(SpawnDisplayTest, TheFirstPostOfferedIsTheRulesRandomDraw) {
  Battle();
  GenerateScreen();
  CommandPost& nearer = Post(1, 50.0f);  // nearer the enemy's post at 100 than `own` at 0
  // Generator states whose next draw picks the first and the second of the side's two posts.
  const uint32_t picks[2] = {StateDrawing(0, 2), StateDrawing(1, 2)};
  const uint32_t saved = VekRandom::_Sim.GetState();
  for (int index = 0; index < 2; ++index) {
    VekRandom::_Sim.SetState(picks[index]);
    SpawnDisplay::Create();
    SpawnDisplay::Init();
    VekRandom once;
    once.SetState(picks[index]);
    once.GetUInt32();
    EXPECT_EQ(VekRandom::_Sim.GetState(), once.GetState()) << "one draw, index " << index;
    EXPECT_EQ(SpawnDisplay::Instance()->GetSelectedPost(), index == 0 ? own : &nearer) << index;
    SpawnDisplay::Destroy();
  }
  VekRandom::_Sim.SetState(saved);
}

// The preview follows the chosen class's kind: a soldier class stands in the soldier preview,
// the Gorvak in its own, any other kind shows none. Both wait hidden until the screen first
// opens (not while a respawn delay runs), and ready mode hides the preview for the countdown.
TEST_F(SpawnDisplayTest, ThePreviewFollowsTheClassesKind) {
  EntitySoldierClass soldierRoot(VekHash("soldier").Get());
  std::unique_ptr<EntitySoldierClass> trooper(
      static_cast<EntitySoldierClass*>(soldierRoot.Derive(VekHash("preview_trooper").Get())));
  trooper->PostReadSetup();
  EntityGorvakClass gorvakRoot(VekHash("walkerdroid").Get());
  std::unique_ptr<EntityGorvakClass> gorvak(
      static_cast<EntityGorvakClass*>(gorvakRoot.Derive(VekHash("preview_gorvak").Get())));
  SpawnManager::sSession.localPlayers = 1;
  Side(1).AddClass(trooper.get(), 1);
  Side(1).AddClass(gorvak.get(), 0);
  Side(1).AddClass(&a, 0);
  Side(1).SetUnitCount(1);
  Side(1).SetReinforcementCount(100);
  Side(2).AddClass(&enemy, 1);
  Side(2).SetUnitCount(1);
  Side(2).SetReinforcementCount(100);
  own = &Post(1, 0.0f);
  Post(2, 100.0f);
  SpawnManager::InitialUpdate();
  GenerateScreen();
  SpawnDisplay::Create();
  SpawnDisplay::Init();
  SpawnDisplay& screen = *SpawnDisplay::Instance();

  Player().SetRespawnTimer(5.0f);
  Frame();
  EXPECT_FALSE(screen.IsShown());
  EXPECT_FALSE(screen.GetPreviewGroup().mVisible);
  EXPECT_FALSE(screen.GetCentreGroup().mVisible);
  Player().SetRespawnTimer(0.0f);
  Frame();
  ASSERT_TRUE(screen.IsShown());
  EXPECT_TRUE(screen.GetPreviewGroup().mVisible);

  struct Case {
    int slot;
    EntityElement* preview;
  };
  const Case cases[] = {{0, &screen.GetSoldierPreview()}, {1, &screen.GetGorvakPreview()}, {2, nullptr},
                        {0, &screen.GetSoldierPreview()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    screen.SetSelectedSlot(c.slot);
    screen.SetupSlots();
    Frame();
    EXPECT_EQ(screen.GetCurrentPreview(), c.preview);
    EXPECT_EQ(screen.GetSoldierPreview().mVisible, c.preview == &screen.GetSoldierPreview());
    EXPECT_EQ(screen.GetGorvakPreview().mVisible, c.preview == &screen.GetGorvakPreview());
  }
  EXPECT_EQ(screen.GetSoldierPreview().GetClass(), trooper.get());
  EXPECT_EQ(screen.GetGorvakPreview().GetClass(), gorvak.get());
  EXPECT_EQ(screen.GetGorvakPreview().GetScale(), 0.9f * (1.0f - 0.05f));  // a 800-pixel screen

  Click(400.0f, 300.0f);  // "Ok"
  Frame();
  Release();
  ASSERT_EQ(screen.GetMode(), SpawnDisplay::kReady);
  EXPECT_FALSE(screen.GetSoldierPreview().mVisible);
  EXPECT_FALSE(screen.GetBackdrop().mVisible);
}

TEST_F(SpawnDisplayTest, OkSendsTheChoiceOnceAndBackWithdrawsIt) {
  Battle();
  GenerateScreen();
  SpawnDisplay::Create();
  SpawnDisplay::Init();
  ASSERT_FALSE(Player().IsReady());
  Frame();
  SpawnDisplay& screen = *SpawnDisplay::Instance();
  ASSERT_TRUE(screen.IsShown()) << "the player has no unit and no respawn delay";
  EXPECT_EQ(gCurrent, "ifs_pc_SpawnSelect");

  Click(400.0f, 300.0f);
  Frame();
  Release();
  EXPECT_EQ(screen.GetMode(), SpawnDisplay::kReady);
  Frame();
  EXPECT_TRUE(screen.IsSpawnRequested());
  EXPECT_EQ(Player().GetSpawnPost(), own);
  EXPECT_EQ(gCurrent, "ifs_readyselect1");
  EXPECT_TRUE(screen.GetCountdownText().mVisible);
  // Offline the rules spawn a ready player at once: the screen holds the flag back for its own
  // countdown of 3 s, shown as it runs, so that "Back" can be used first.
  EXPECT_FALSE(Player().IsReady());
  EXPECT_EQ(screen.GetCountdownText().GetText(), u"3");
  for (int i = 0; i < 30; ++i) Frame();  // 1.5 s more
  EXPECT_FALSE(Player().IsReady());
  EXPECT_EQ(screen.GetCountdownText().GetText(), u"2");
  for (int i = 0; i < 30 && !Player().IsReady(); ++i) Frame();
  EXPECT_TRUE(Player().IsReady());

  // Sent once: a later frame does not set the flag again.
  Player().SetReady(false);
  Frame();
  EXPECT_FALSE(Player().IsReady());

  // Back: select mode, and the request is withdrawn.
  Player().SetReady(true);
  SKInputManager::GetPlayerGuiInputs(0)->processed[GUIInputs::kBack] = 1.0f;
  Frame();
  SKInputManager::GetPlayerGuiInputs(0)->processed[GUIInputs::kBack] = 0.0f;
  EXPECT_EQ(screen.GetMode(), SpawnDisplay::kSelect);
  Frame();
  EXPECT_FALSE(screen.IsSpawnRequested());
  EXPECT_FALSE(Player().IsReady());
}

// The countdown's text is written when its number changes only: a text put over it stays while
// the number is the same. The host's countdown for a player over the network is the screen's.
TEST_F(SpawnDisplayTest, TheCountdownIsNotRewrittenWhileItsNumberStays) {
  Battle();
  GenerateScreen();
  SpawnDisplay::Create();
  SpawnDisplay::Init();
  Frame();
  SpawnDisplay& screen = *SpawnDisplay::Instance();
  Click(400.0f, 300.0f);
  Frame();
  Release();
  Frame();
  ASSERT_EQ(screen.GetMode(), SpawnDisplay::kReady);
  const int shown = screen.GetShownCountdown();
  ASSERT_GE(shown, 1);
  const std::string number = std::to_string(shown);
  EXPECT_EQ(screen.GetCountdownText().GetText(), std::u16string(number.begin(), number.end()));
  screen.GetCountdownText().SetText("x");
  screen.UpdateTimer();
  EXPECT_EQ(screen.GetShownCountdown(), shown);
  EXPECT_EQ(screen.GetCountdownText().GetText(), u"x");

  // The host's network update works out a waiting player's countdown from the spawn waves, and
  // the screen's own countdown (offline, its hold before the ready flag) and text stay as they
  // are.
  const float own = screen.GetCountdownSeconds();
  EXPECT_EQ(own, screen.GetReadyHold());
  uint32_t turn = 1;
  float seconds = -1.0f;
  SpawnDisplay::NetCountdown(&Player(), turn, seconds);
  EXPECT_EQ(turn, NetGame::GetTurnNumber());
  EXPECT_EQ(seconds, SpawnDisplay::WaitSeconds(&Player()));
  SpawnDisplay::NetCountdown(nullptr, turn, seconds);
  EXPECT_EQ(seconds, 0.0f);
  EXPECT_EQ(screen.GetCountdownSeconds(), own);
  EXPECT_EQ(screen.GetShownCountdown(), shown);
  EXPECT_EQ(screen.GetCountdownText().GetText(), u"x");
}

// In network play the screen sends only its own choice, to the host through the network
// game's spawn request: "Ok" sends it once without setting the ready flag (the host decides),
// and back withdraws it once.
TEST_F(SpawnDisplayTest, InNetworkPlayOkRequestsTheSpawnAndBackCancelsIt) {
  struct Request {
    int viewport, team, slot;
    CommandPost* post;
  };
  static std::vector<Request> requests;
  static std::vector<int> cancels;
  requests.clear();
  cancels.clear();
  SpawnDisplay::sNetSelectSpawn = [](int viewport, int team, int slot, CommandPost* post) {
    requests.push_back({viewport, team, slot, post});
  };
  SpawnDisplay::sNetCancelSpawn = [](int viewport) { cancels.push_back(viewport); };
  // The session's flags go back whatever the test finds.
  struct Session {
    Session() {
      netEnabled = true;
      NetCommP::GetLocalIndex(0) = 0;
    }
    ~Session() {
      netEnabled = false;
      NetCommP::GetLocalIndex(0) = -1;
      SpawnDisplay::sNetSelectSpawn = nullptr;
      SpawnDisplay::sNetCancelSpawn = nullptr;
    }
  } session;
  Battle();
  GenerateScreen();
  SpawnDisplay::Create();
  SpawnDisplay::Init();
  Frame();
  SpawnDisplay& screen = *SpawnDisplay::Instance();
  ASSERT_TRUE(screen.IsShown());

  Click(400.0f, 300.0f);
  Frame();
  Release();
  Frame();
  Frame();
  ASSERT_EQ(requests.size(), 1u) << "sent once";
  EXPECT_EQ(requests[0].viewport, 0);
  EXPECT_EQ(requests[0].team, 1);
  EXPECT_EQ(requests[0].slot, 0);
  EXPECT_EQ(requests[0].post, own);
  EXPECT_FALSE(Player().IsReady()) << "the host sets it";
  EXPECT_TRUE(cancels.empty());

  SKInputManager::GetPlayerGuiInputs(0)->processed[GUIInputs::kBack] = 1.0f;
  Frame();
  SKInputManager::GetPlayerGuiInputs(0)->processed[GUIInputs::kBack] = 0.0f;
  Frame();
  Frame();
  EXPECT_EQ(cancels, std::vector<int>{0});
  EXPECT_EQ(requests.size(), 1u);
}

// Split screen offline: the screen stands on view 0 for its player, and the second view's player,
// who has no screen, comes back after each death as he was, once his respawn delay has passed.
// Run through the mission's turns, the screen's task among the characters'.
TEST_F(SpawnDisplayTest, TheSecondViewsPlayerComesBackAfterEachDeath) {
  Battle(2);
  GenerateScreen();
  SpawnDisplay::Create();
  SpawnDisplay::Init();
  Character& second = *Manager().FindPlayer(1);
  ASSERT_FALSE(second.IsBot());
  ASSERT_EQ(second.GetTeamIndex(), 1);
  const int slot = second.GetClassSlot();

  Run(0.5f);
  const SpawnDisplay& screen = *SpawnDisplay::Instance();
  EXPECT_TRUE(screen.IsShown());
  EXPECT_EQ(screen.GetBoundCharacter(), &Player());
  EXPECT_EQ(Player().GetUnit(), nullptr) << "view 0's player waits for his own choice";
  ASSERT_NE(second.GetUnit(), nullptr) << "the second view's player spawns";

  for (int life = 0; life < 2; ++life) {
    SCOPED_TRACE(life);
    second.GetUnit()->GetGameObject()->InstantDeath(DamageOwner{}, false);
    ASSERT_EQ(second.GetUnit(), nullptr);
    Run(Character::kRespawnDelay - 0.5f);
    EXPECT_EQ(second.GetUnit(), nullptr) << "his respawn delay runs";
    Run(1.0f);
    ASSERT_NE(second.GetUnit(), nullptr) << "he comes back without a screen of his own";
    EXPECT_EQ(second.GetTeamIndex(), 1);
    EXPECT_EQ(second.GetClassSlot(), slot);
    EXPECT_EQ(second.GetSpawnPost(), own);
  }
  // View 0's screen stayed with its own player all along.
  EXPECT_EQ(screen.GetBoundCharacter(), &Player());
  EXPECT_EQ(Player().GetUnit(), nullptr);
  EXPECT_FALSE(Player().IsReady());
}

TEST_F(SpawnDisplayTest, ThePlayersTimeStandsWhileTheScreenIsOpen) {
  Battle();
  GenerateScreen();
  SpawnDisplay::Create();
  SpawnDisplay::Init();
  PlayerStats* record = Player().GetPlayerStats();
  ASSERT_NE(record, nullptr);
  Frame();
  ASSERT_TRUE(SpawnDisplay::Instance()->IsShown());
  EXPECT_EQ(record->GetPause(), 1);
  Player().SetRespawnTimer(4.0f);  // a respawn delay runs: the screen closes
  Frame();
  EXPECT_FALSE(SpawnDisplay::Instance()->IsShown());
  EXPECT_EQ(record->GetPause(), 0);
}

TEST_F(SpawnDisplayTest, LostPostInReadyModeMovesOrReturnsToSelect) {
  Battle();
  GenerateScreen();
  CommandPost& second = Post(1, 50.0f);
  SpawnDisplay::Create();
  SpawnDisplay::Init();
  SpawnDisplay& screen = *SpawnDisplay::Instance();
  Frame();
  screen.SetMode(SpawnDisplay::kReady);
  Frame();
  ASSERT_NE(screen.GetSelectedPost(), nullptr);
  CommandPost* lost = screen.GetSelectedPost();
  CommandPost* other = lost == own ? &second : own;
  lost->GetCarrier()->SetTeam(2);  // taken by the enemy
  Frame();
  EXPECT_EQ(screen.GetSelectedPost(), other) << "the post the rules offer now";
  EXPECT_EQ(screen.GetMode(), SpawnDisplay::kReady);
  other->GetCarrier()->SetTeam(2);
  Frame();
  EXPECT_EQ(screen.GetMode(), SpawnDisplay::kSelect) << "no post admits the team";
}

TEST_F(SpawnDisplayTest, TheOtherSidesIconSwitchesOnlyWhenAllowed) {
  struct Case {
    bool network;
    bool autoAssign;
    bool allowed;    // offline: the mission lets sides switch
    bool metagame;   // offline: metagame rules
    bool switches;
  };
  const Case cases[] = {
      {false, false, true, false, true},
      {false, false, true, true, false},
      {false, false, false, false, false},
      {true, false, false, false, true},
      {true, true, true, false, false},
  };
  static bool allowed = false;
  static bool metagame = false;
  for (const Case& c : cases) {
    netEnabled = c.network;
    HudFrame::sAutoAssignTeams = c.autoAssign;
    allowed = c.allowed;
    metagame = c.metagame;
    UIHooks::canSwitchSides = [] { return allowed; };
    UIHooks::metagameRules = [] { return metagame; };
    EXPECT_EQ(SpawnDisplay::CanSwitchSides(), c.switches)
        << c.network << c.autoAssign << c.allowed << c.metagame;
  }
  netEnabled = false;
  HudFrame::sAutoAssignTeams = false;

  // A click on team 2's icon while team 1 is shown.
  Battle();
  GenerateScreen();
  SpawnDisplay::Create();
  SpawnDisplay::Init();
  SpawnDisplay& screen = *SpawnDisplay::Instance();
  allowed = true;
  Frame();  // opens with the icons shown
  allowed = false;
  Click(200.0f, 300.0f);
  Frame();
  EXPECT_EQ(screen.GetSelectedTeam(), 1) << "switching is not allowed";
  allowed = true;
  Frame();
  EXPECT_EQ(screen.GetSelectedTeam(), 2);
  EXPECT_EQ(screen.GetSelectedSlot(), 0);
  EXPECT_GT(screen.GetSideFlipAngle(), 3.0f);
  Release();
  Frame();
  EXPECT_NEAR(screen.GetSideFlipAngle(), 3.14159265f - 15.0f * 0.05f, 1e-4f);
}

TEST(SpawnDisplayCountdownTest, WavesAndPositions) {
  struct Case {
    int characterWave, characterPosition, wave, position;
    float toNextPosition, toNextWave;
    float seconds;
    int shown;
  };
  const Case cases[] = {
      {1, 5, 1, 2, 0.3f, 10.0f, 1.3f, 2},  // this wave: (5 - 2 - 1) x 0.5 + 0.3
      {2, 4, 1, 0, 0.1f, 6.0f, 8.0f, 9},   // the next wave: 4 x 0.5 + 0 x 15 + 6.0
      {1, 3, 1, 2, 0.4f, 9.0f, 0.4f, 1},   // below a second shows 1
      {1, 7, 1, 2, 0.4f, 9.0f, 2.4f, 3},
  };
  for (const Case& c : cases) {
    const float t = SpawnDisplay::CountdownSeconds(c.characterWave, c.characterPosition, c.wave,
                                                   c.position, c.toNextPosition, c.toNextWave,
                                                   0.5f, 15.0f);
    EXPECT_NEAR(t, c.seconds, 1e-5f);
    EXPECT_EQ(SpawnDisplay::CountdownNumber(t), c.shown);
  }
}

TEST(SpawnVehicleListTest, DuplicatesOnceAndTheLastEntryReplacedPast32) {
  std::vector<std::unique_ptr<BattleUnitClass>> classes;
  for (int i = 0; i < 40; ++i) {
    classes.push_back(std::make_unique<BattleUnitClass>(("vehicle_" + std::to_string(i)).c_str()));
  }
  SpawnVehicleList list;
  list.AddEntity(classes[0].get());
  list.AddEntity(classes[0].get());
  list.AddEntity(nullptr);
  EXPECT_EQ(list.GetCount(), 1);
  int length = 0;
  while (list.GetText()[length]) ++length;
  EXPECT_EQ(length, 10) << "\"0x\" and eight hex digits, once";
  for (int i = 1; i < 40; ++i) list.AddEntity(classes[i].get());
  EXPECT_EQ(list.GetCount(), SpawnVehicleList::kMaxEntries - 1);
  length = 0;
  while (list.GetText()[length]) ++length;
  EXPECT_LT(length, SpawnDisplay::kTextUnits);
  EXPECT_GT(length, 240) << "the text keeps growing within its 256 units";
}

// The backdrop's cube is drawn close behind the screen (its depth 0.009 of the interface
// camera's distance) at 1.25 times the screen's scale (1 at 800 pixels wide).
VekMatrix gBackdropDrawn;
int gBackdropDraws = 0;

TEST_F(SpawnDisplayTest, ToggleDudesClosesTheScreenAndLeavesTheBackdrop) {
  Battle();
  geometry_test::ClearFixtures();
  geometry_test::FileGameModel("shell_cube", geometry_test::Box({-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}));
  gBackdropDraws = 0;
  VuvModel::sRenderObserver = [](const VuvModel& model, const VekMatrix& world, VuvColor, uint32_t) {
    if (&model == VuvModel::Find(VekHash("shell_cube").Get())) {
      gBackdropDrawn = world;
      ++gBackdropDraws;
    }
  };
  GenerateScreen();
  SpawnDisplay::Create();
  SpawnDisplay::Init();
  Frame();
  SpawnDisplay& screen = *SpawnDisplay::Instance();
  ASSERT_TRUE(screen.IsShown());
  // The console line bound to key 58 toggles it.
  const char* line = VuvCommandConsole::FindKeyBinding(58);
  ASSERT_NE(line, nullptr);
  EXPECT_STREQ(line, "ToggleDudes");
  VuvCommandConsole::Process(nullptr, line);
  Frame();
  EXPECT_FALSE(screen.IsShown());
  EXPECT_TRUE(screen.GetBackdrop().mVisible);
  EXPECT_TRUE(screen.GetCentreGroup().mVisible);
  VuvInterfaceScreen::ForView(0)->SetDimensions(800, 600);
  VuvInterfaceScreen::ForView(0)->Render();
  ASSERT_EQ(gBackdropDraws, 1);
  const float fWidth = std::sqrt(3.0f) * 0.6666667f;
  EXPECT_NEAR(gBackdropDrawn.GetTranslation().z, -800.0f / fWidth * 0.009f, 1e-3f);
  EXPECT_NEAR(Length(gBackdropDrawn.GetYAxis()), 1.25f, 1e-4f);
  VuvModel::sRenderObserver = nullptr;
  geometry_test::ClearFixtures();
  VuvCommandConsole::Process(nullptr, "ToggleDudes");
  Frame();
  EXPECT_TRUE(screen.IsShown());
}

TEST_F(SpawnDisplayTest, AScreenMissingHalfItsElementsOpens) {
  Battle();
  GenerateScreen(false);
  SpawnDisplay::Create();
  SpawnDisplay::Init();
  SpawnDisplay& screen = *SpawnDisplay::Instance();
  Click(400.0f, 300.0f);
  Frame();
  Frame();
  EXPECT_TRUE(screen.IsShown());
  EXPECT_EQ(screen.GetSlotTitle(1), nullptr);
  EXPECT_EQ(screen.GetPostText(), nullptr);
  screen.SetMode(SpawnDisplay::kReady);
  for (int i = 0; i < 61; ++i) Frame();  // the offline hold of 3 s
  EXPECT_TRUE(Player().IsReady());
}

TEST_F(SpawnDisplayTest, ATeamWithoutClassesKeepsSlotZero) {
  SpawnManager::sSession.localPlayers = 1;
  Side(1).SetUnitCount(1);
  SpawnManager::InitialUpdate();
  GenerateScreen();
  SpawnDisplay::Create();
  SpawnDisplay::Init();
  SpawnDisplay& screen = *SpawnDisplay::Instance();
  screen.SelectTeam(1);
  EXPECT_EQ(screen.GetSelectedSlot(), 0);
  for (int i = 0; i < SpawnDisplay::kSlots; ++i) EXPECT_FALSE(screen.GetSlotWindow(i)->mVisible);
}

}  // namespace

TEST_F(SpawnDisplayTest, AClickOnAnOwnPostOnTheMapSelectsIt) {
  Battle();
  // A second post of the player's side, whose carrier shows on the map.
  static TestObjectClass carrierClass{VekHash("spawn_map_carrier").Get()};
  carrierClass.SetProperty(EntityClass::kMapTexture, "post_icon");
  carriers.push_back(std::make_unique<TestGameObject>(&carrierClass));
  TestGameObject& carrier = *carriers.back();
  carrier.matrix.GetTranslation() = VekVector3{-60.0f, 0.0f, 0.0f};
  carrier.SetTeam(1);
  carrier.SetPerceivedTeam(1);
  CommandPost* built = CommandPost::BuildPost(&carrier, &def);
  ASSERT_NE(built, nullptr);
  built->Respawn();
  CommandPost& second = *built;
  MapDisplay::Create();
  for (CommandPostItor it = posts.GetItor(); it; ++it) MapDisplay::AddPostAll(*it);
  MapDisplay::InitBoth();
  MapDisplay::Bind(0);
  GenerateScreen();
  const uint32_t saved = VekRandom::_Sim.GetState();
  VekRandom::_Sim.SetState(StateDrawing(0, 2));  // the screen first offers the first post
  SpawnDisplay::Create();
  SpawnDisplay::Init();
  VekRandom::_Sim.SetState(saved);
  Frame();
  SpawnDisplay& screen = *SpawnDisplay::Instance();
  ASSERT_TRUE(screen.IsShown());
  ASSERT_EQ(screen.GetSelectedPost(), own);
  MapDisplay& map = *MapDisplay::Instance(0);
  map.Update(0.05f);
  Frame();
  VuvInterfaceScreen::ForView(0)->SetDimensions(800, 600);  // one view over the whole screen
  VuvInterfaceScreen::ForView(0)->Render();  // the view's screen drawn: the icons' hot spots follow

  // Where the second post's icon is drawn on the screen.
  int x = -1, y = -1;
  for (int py = 0; py < 600 && x < 0; py += 2) {
    for (int px = 0; px < 800 && x < 0; px += 2) {
      if (map.GetPost(float(px), float(py)) == &second) x = px, y = py;
    }
  }
  ASSERT_GE(x, 0) << "the post's icon is on the spawn screen's map";
  Click(float(x), float(y));
  Frame();
  Release();
  EXPECT_EQ(screen.GetSelectedPost(), &second);
  EXPECT_EQ(screen.GetMode(), SpawnDisplay::kSelect) << "a post click does not ready the player";
}

// The post's text lists what its vehicle spawns bring for the post's side: each pad's vehicle
// and what delivers it, the side's carrier for a tank and nothing more for a flyer, each
// class once.
TEST_F(SpawnDisplayTest, ThePostTextListsEachPadsVehicleAndItsCarrier) {
  SpawnManager::sSession.localPlayers = 1;
  Side(1).AddClass(&a, 1);
  Side(1).SetUnitCount(1);
  Side(1).SetReinforcementCount(100);
  Side(2).AddClass(&enemy, 1);
  Side(2).SetUnitCount(1);
  Side(2).SetReinforcementCount(100);
  EntityDesc at;
  at.nameHash = VekHash("cp_pads").Get();
  carriers.push_back(std::make_unique<TestGameObject>(&TestGameObject::DefaultClass(), at));
  TestGameObject& carrier = *carriers.back();
  carrier.SetTeam(1);
  carrier.SetPerceivedTeam(1);
  CommandPost* post = CommandPost::BuildPost(&carrier, &def);
  ASSERT_NE(post, nullptr);
  post->Respawn();
  Post(2, 100.0f);
  SpawnManager::InitialUpdate();

  TestObjectClass tank(VekHash("pad_tank").Get()), gunship(VekHash("pad_gunship").Get()),
      dropship(VekHash("pad_dropship").Get());
  VehicleSpawn::sDelivery.isFlyerClass = [](const EntityClass* c) {
    return c->GetTypeId() == VekHash("pad_gunship").Get();
  };
  Side(1).SetCarrier("pad_dropship");
  Side(1).SetName("tam");  // the side whose label names the pads' vehicles
  VehicleSpawnClass padKind(VekHash("pad_kind").Get(), true);
  std::vector<std::unique_ptr<VehicleSpawn>> pads;
  for (const char* vehicle : {"pad_tank", "pad_gunship"}) {
    pads.push_back(std::make_unique<VehicleSpawn>(&padKind, EntityDesc()));
    pads.back()->SetProperty(VehicleSpawn::kCommandPostName, "cp_pads");
    pads.back()->SetProperty(VehicleSpawn::sSideLabel[1][0], vehicle);  // ClassTam
    ASSERT_EQ(pads.back()->GetPost(), post);
    ASSERT_NE(pads.back()->GetVehicleClass(1), nullptr);
  }

  GenerateScreen();
  char expected[64];
  std::snprintf(expected, sizeof expected, "0x%08X, 0x%08X, 0x%08X", tank.GetTypeId(), dropship.GetTypeId(),
                gunship.GetTypeId());
  const std::string text(expected);
  // In the client world of a network game the screen walks that world's copies of the posts,
  // while the pads still name the posts of the world they were loaded in.
  std::vector<std::unique_ptr<TestGameObject>> copies;
  // The session's flags go back whatever the test finds.
  struct Session {
    ~Session() {
      netOnClient = false;
      netEnabled = false;
      NetCommP::GetLocalIndex(0) = -1;
    }
  } session;
  for (bool clientWorld : {false, true}) {
    SCOPED_TRACE(clientWorld);
    CommandPost* shown = post;
    if (clientWorld) {
      std::vector<const CommandPost*> hostPosts;
      for (CommandPostItor it = posts.GetItor(); it; ++it) hostPosts.push_back(*it);
      CommandPost::EnterClient();
      for (const CommandPost* original : hostPosts) {
        const GameObject* from = original->GetCarrier();
        EntityDesc desc;
        desc.nameHash = from->GetInstanceName();
        copies.push_back(std::make_unique<TestGameObject>(&TestGameObject::DefaultClass(), desc));
        copies.back()->matrix = from->GetMatrix();
        copies.back()->SetTeam(from->GetTeam());
        copies.back()->SetPerceivedTeam(from->GetTeam());
        CommandPost::ForceIndex(original->GetIndex());
        CommandPost* copy = CommandPost::BuildPost(copies.back().get(), &def);
        ASSERT_NE(copy, nullptr);
        copy->Respawn();
      }
      shown = CommandPost::GetSlot(post->GetIndex());
      ASSERT_NE(shown, post);
      netEnabled = true;
      netOnClient = true;
      NetCommP::GetLocalIndex(0) = 0;
    }
    SpawnDisplay::Create();
    SpawnDisplay::Init();
    Frame();
    SpawnDisplay& screen = *SpawnDisplay::Instance();
    EXPECT_TRUE(screen.IsShown());
    EXPECT_EQ(screen.GetSelectedPost(), shown);
    ASSERT_NE(screen.GetPostText(), nullptr);
    EXPECT_EQ(screen.GetPostText()->GetText(), std::u16string(text.begin(), text.end()));
    SpawnDisplay::Destroy();
  }
  CommandPost::DestroyClient();
  CommandPost::LeaveClient();
  pads.clear();
  VehicleSpawn::sDelivery = {};
}

// Closing the screen folds the map's objectives panel away, even for a player whose map
// returns to the full map that shows it.
TEST_F(SpawnDisplayTest, ClosingTheScreenHidesTheObjectives) {
  Battle();
  PlayerPrefs::InitAll();
  PlayerPrefs::mAllUserPrefs[0].mapMode = 1;
  MapDisplay::Create();
  MapDisplay::InitBoth();
  MapDisplay::Bind(0);
  GenerateScreen();
  SpawnDisplay::Create();
  SpawnDisplay::Init();
  Frame();
  SpawnDisplay& screen = *SpawnDisplay::Instance();
  ASSERT_TRUE(screen.IsShown());
  MapDisplay& map = *MapDisplay::Instance(0);
  EXPECT_FALSE(map.GetObjectivesGroup().mVisible);
  VuvCommandConsole::Process(nullptr, "ToggleDudes");
  Frame();
  ASSERT_FALSE(screen.IsShown());
  EXPECT_EQ(map.GetMapMode(), 1);
  EXPECT_FALSE(map.GetObjectivesGroup().mVisible);
  PlayerPrefs::InitAll();
}

// In the client world of a network game (here the one a playing host runs beside its own) the
// countdown is the host's, and when it shows its last second the local player's spawn time is
// stamped a second ahead, so that his spawn protection counts from his spawn.
TEST_F(SpawnDisplayTest, TheClientWorldsLastSecondStampsThePlayersSpawnTime) {
  struct Session {
    Session() {
      netEnabled = true;
      netIsHost = true;
      NetCommP::GetLocalIndex(0) = 0;
    }
    ~Session() {
      netOnClient = false;
      netEnabled = false;
      NetCommP::GetLocalIndex(0) = -1;
      netTime = 0.0f;
    }
  } session;
  Battle();
  GenerateScreen();
  SpawnDisplay::Create();
  SpawnDisplay::Init();
  Frame();
  SpawnDisplay& screen = *SpawnDisplay::Instance();
  Click(400.0f, 300.0f);
  Frame();
  Release();
  Frame();
  ASSERT_EQ(screen.GetMode(), SpawnDisplay::kReady);
  ASSERT_TRUE(screen.GetCountdownText().mVisible);
  Player().SetSpawnTime(-1000);
  netTime = 120.25f;

  netOnClient = true;
  // The host's update: 7.5 s to wait as of this turn.
  screen.SetCountdown(NetGame::GetTurnNumber(), 7.5f);
  Frame();
  EXPECT_EQ(screen.GetShownCountdown(), 8);
  EXPECT_EQ(screen.GetCountdownText().GetText(), u"8");
  EXPECT_EQ(Player().GetSpawnTime(), -1000) << "not yet the last second";
  screen.SetCountdown(NetGame::GetTurnNumber(), 0.5f);
  Frame();
  EXPECT_EQ(screen.GetShownCountdown(), 1);
  EXPECT_EQ(Player().GetSpawnTime(), 121);
}
