// The demo mission played with the keyboard and the mouse as a new player meets it: his keys and
// buttons posted into the platform's event queue, the program's own frames (event pump, then the
// state machine) polling them into his move and the menu inputs. The spawn screen answers the
// keyboard and says why "Ok" cannot spawn him; a tip offering to board a vehicle shows only where
// the use key boards it; a parked vehicle over his head never kills him; and F1 to F4 give squad
// orders that the status display names.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "DemoMissionFixture.h"
#include "app/GameMain.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionModel.h"
#include "entity/Controllable.h"
#include "entity/EntitySoldier.h"
#include "entity/EntitySoldierClass.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "platform/PlatformEvents.h"
#include "platform/PlatformKey.h"
#include "rules/Character.h"
#include "rules/CommandPost.h"
#include "rules/CommandPostManager.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "ui/SpawnDisplay.h"
#include "ui/SquadCommandGroup.h"
#include "ui/TeamDisplay.h"
#include "ui/StatusDisplay.h"
#include "ui/ToolTipsDisplay.h"
#include "ui/elements/VuvTextElement.h"

namespace {

constexpr int kTipBoardVehicle = 4;
constexpr char kHomePost[] = "tam_post";

class AppDemoPlayerKeys : public DemoMissionTest {
 protected:
  // The demo entered with a keyboard and a mouse, as a run with a window has them (the headless
  // start gives the silent substitutes); the state's start-up wired the player's slot to them.
  void EnterWithDevices() {
    ASSERT_NO_FATAL_FAILURE(EnterDemo());
    VuvInputManager::sNoRender = false;
    VuvInputManager::Init();
    SKInputManager::Create(1);
  }
  // Program frames of 50 ms: the event pump, then the state machine's frame.
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      clock.Advance(50000);
      ASSERT_TRUE(bxProcessEvents());
      GameState::Update();
    }
  }
  template <class Condition>
  bool FramesUntil(Condition done, int limit) {
    for (int i = 0; i < limit && !done(); ++i) {
      clock.Advance(50000);
      if (!bxProcessEvents()) return false;
      GameState::Update();
    }
    return done();
  }
  // A key pressed for one frame and released.
  void Tap(uint16_t key) {
    ASSERT_TRUE(PlatformEvents::PostKey(key, true));
    Frames(1);
    ASSERT_TRUE(PlatformEvents::PostKey(key, false));
    Frames(1);
  }
  static Character* Me() { return SpawnManager::Instance()->FindPlayer(0); }
  // The player spawned through the spawn rules at his side's home post (the first class),
  // where enemy fire spares him.
  EntitySoldier* SpawnMe() {
    GameHooks::isInvincible = [] { return true; };
    Character* me = Me();
    me->SelectSpawn(1, 0, CommandPostManager::sInstance->FindPost(kHomePost));
    me->SetReady(true);
    if (!FramesUntil([me] { return me->GetUnit() != nullptr; }, 20 * 60)) return nullptr;
    Frames(10);  // he lands, and his buttons start released
    return dynamic_cast<EntitySoldier*>(me->GetUnit()->GetGameObject());
  }
  // Stands him on the ground at (x, z), facing along (fx, fz).
  static void Place(EntitySoldier& soldier, float x, float z, float fx, float fz) {
    const VekVector3 facing = Normalize(VekVector3{fx, 0.0f, fz});
    soldier.SetMatrix(VekMatrix(CrossProduct(gVectorUnitY, facing), gVectorUnitY, facing, {x, 0.0f, z}));
  }
  // The vehicle of a kind (its type name) parked within 2 m of (x, z).
  static GameObject* ParkedAt(const char* kind, float x, float z) {
    GameObject* found[64];
    const int n = CollisionManager::GetObjectsInRange({x, 2.0f, z}, 2.0f, found, 64, nullptr, 0xC);
    for (int i = 0; i < n; ++i) {
      if (std::strcmp(found[i]->GetDerivedRttiName(), kind) == 0) return found[i];
    }
    return nullptr;
  }
  static int CurrentTip() {
    const ToolTipsDisplay* tips = ToolTipsDisplay::Instance();
    return tips != nullptr ? tips->GetCurrentTip() : -1;
  }
  static const GameObject* Boarded() {
    const Controllable* seat = Me()->GetVehicle();
    return seat != nullptr ? seat->GetGameObject() : nullptr;
  }
  static std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }
};

// The demo's two flying and hovering vehicles parked at the home side's vehicle spawns.
struct Parked {
  const char* kind;
  float x, z;
};
constexpr Parked kHover{"EntityHover", 8.0f, -17.0f};
constexpr Parked kFlyer{"EntityFlyer", 16.0f, -16.0f};
// The flyer parked far out on the plain, away from the fight.
constexpr Parked kFarFlyer{"EntityFlyer", 150.0f, -60.0f};

}  // namespace

// Up and Down (or W and S) move between the classes, wrapping; Return is "Ok". While his side
// holds no post Return leaves him on the screen, whose post window says why; once it holds one,
// Return spawns him as the class chosen.
TEST_F(AppDemoPlayerKeys, TheSpawnScreenAnswersTheKeyboard) {
  ASSERT_TRUE(PlatformEvents::Init());
  const PlatformEventsOpen eventsOpen;
  ASSERT_NO_FATAL_FAILURE(EnterWithDevices());
  SpawnDisplay* spawn = SpawnDisplay::Instance(0);
  ASSERT_NE(spawn, nullptr);
  ASSERT_TRUE(FramesUntil([spawn] { return spawn->IsShown() && spawn->GetMode() == SpawnDisplay::kSelect; }, 40));
  Character* me = Me();
  const Team* side = SpawnManager::Instance()->GetTeamPtr(me->GetTeamIndex());
  ASSERT_EQ(SpawnDisplay::SelectableCount(side), 2);
  ASSERT_EQ(spawn->GetSelectedSlot(), 0);

  struct Case {
    uint16_t key;
    int slot;
  };
  for (const Case& c : {Case{kKeyDown, 1}, Case{kKeyDown, 0}, Case{kKeyUp, 1}, Case{kKeyW, 0}, Case{kKeyS, 1}}) {
    SCOPED_TRACE(c.key);
    ASSERT_NO_FATAL_FAILURE(Tap(c.key));
    EXPECT_EQ(spawn->GetSelectedSlot(), c.slot);
    EXPECT_EQ(spawn->GetSoldierPreview().GetClass(), side->GetClass(c.slot));
  }

  // The other side takes every post of his: Return does not spawn him; the post window keeps
  // what it said and the line at the top says why.
  ASSERT_NE(spawn->GetPostTitle(), nullptr);
  ASSERT_NE(spawn->GetPostText(), nullptr);
  const std::u16string title = spawn->GetPostTitle()->GetText();
  const std::u16string text = spawn->GetPostText()->GetText();
  CommandPostManager& posts = *CommandPostManager::sInstance;
  for (const char* name : {kHomePost, "middle_post", "dru_post"}) {
    GameObject* carrier = posts.FindPost(name)->GetCarrier();
    carrier->SetTeam(2);
    carrier->SetPerceivedTeam(2);
  }
  Frames(2);
  ASSERT_NO_FATAL_FAILURE(Tap(kKeyReturn));
  Frames(5);
  EXPECT_EQ(spawn->GetMode(), SpawnDisplay::kSelect);
  EXPECT_EQ(me->GetUnit(), nullptr);
  EXPECT_EQ(spawn->GetPostTitle()->GetText(), title);
  EXPECT_EQ(spawn->GetPostText()->GetText(), text);
  TeamDisplay* strip = TeamDisplay::Instance(0);
  ASSERT_NE(strip, nullptr);
  EXPECT_TRUE(FramesUntil([strip] { return strip->mMessage.mVisible; }, 60));
  EXPECT_EQ(strip->mMessage.GetText(), u"Your side holds no post");

  // His character missing from the rules for a moment (not made yet) leaves the screen open,
  // in the mode it held: it closes only at the match's end or where the view has no player.
  me->SetPlayerIndex(-1);
  Frames(3);
  EXPECT_TRUE(spawn->IsShown());
  EXPECT_EQ(spawn->GetMode(), SpawnDisplay::kSelect);
  me->SetPlayerIndex(0);

  // His side takes its home post back: Return spawns him there as a medic.
  GameObject* home = posts.FindPost(kHomePost)->GetCarrier();
  home->SetTeam(1);
  home->SetPerceivedTeam(1);
  Frames(2);
  ASSERT_NO_FATAL_FAILURE(Tap(kKeyReturn));
  EXPECT_EQ(spawn->GetMode(), SpawnDisplay::kReady);
  // The countdown lasts long enough for its line's Esc: a second on he still waits, and Esc
  // takes him back to the choice, unspawned; Return again, and he spawns.
  Frames(30);
  EXPECT_EQ(spawn->GetMode(), SpawnDisplay::kReady);
  EXPECT_EQ(me->GetUnit(), nullptr);
  EXPECT_EQ(spawn->GetCountdownText().GetText(), u"2");
  ASSERT_NO_FATAL_FAILURE(Tap(kKeyEscape));
  EXPECT_EQ(spawn->GetMode(), SpawnDisplay::kSelect);
  Frames(60);
  EXPECT_EQ(me->GetUnit(), nullptr);
  EXPECT_FALSE(me->IsReady());
  ASSERT_NO_FATAL_FAILURE(Tap(kKeyReturn));
  EXPECT_EQ(spawn->GetMode(), SpawnDisplay::kReady);
  ASSERT_TRUE(FramesUntil([me] { return me->GetUnit() != nullptr; }, 20 * 60));
  EXPECT_EQ(me->GetUnit()->GetGameObject()->GetGameObjectClass(), side->GetClass(1));
}

// The tip "Press the use key to board the vehicle." shows only where the use key boards: walked
// up to the parked hover and to the parked flyer, facing them, E boards each where the tip shows;
// and the tip goes the moment the player turns away from the vehicle (where E no longer boards),
// rather than fading out over two seconds with its offer.
TEST_F(AppDemoPlayerKeys, ATipOfferingToBoardMeansTheUseKeyBoards) {
  ASSERT_TRUE(PlatformEvents::Init());
  const PlatformEventsOpen eventsOpen;
  ASSERT_NO_FATAL_FAILURE(EnterWithDevices());
  EntitySoldier* soldier = SpawnMe();
  ASSERT_NE(soldier, nullptr);
  // Every tip shows each time, seen or not.
  ToolTipsDisplay::SetModes(true, false);
  // Walks him from 6 m west of the vehicle toward it (W held) until the board tip shows.
  auto walkUpTo = [&](const GameObject& vehicle) {
    const VekVector3 at = vehicle.GetMatrix().GetTranslation();
    Place(*soldier, at.x - 6.0f, at.z, 1.0f, 0.0f);
    ToolTipsDisplay::CloseCurrentTipNow();
    Frames(2);
    EXPECT_NE(CurrentTip(), kTipBoardVehicle);
    EXPECT_TRUE(PlatformEvents::PostKey(kKeyW, true));
    const bool shown = FramesUntil([] { return CurrentTip() == kTipBoardVehicle; }, 60);
    EXPECT_TRUE(PlatformEvents::PostKey(kKeyW, false));
    Frames(1);
    return shown;
  };

  GameObject* hover = ParkedAt(kHover.kind, kHover.x, kHover.z);
  ASSERT_NE(hover, nullptr);
  // Turned away, he no longer faces it: the tip has gone, and E does not board.
  ASSERT_TRUE(walkUpTo(*hover));
  for (int i = 0; i < 60 && DotProduct(soldier->aimDirection, gVectorUnitX) > -0.5f; ++i) {
    ASSERT_TRUE(PlatformEvents::PostMouseMotion(200, 0));
    Frames(1);
  }
  ASSERT_LT(DotProduct(soldier->aimDirection, gVectorUnitX), -0.5f);
  EXPECT_NE(CurrentTip(), kTipBoardVehicle);
  ASSERT_NO_FATAL_FAILURE(Tap(kKeyE));
  EXPECT_EQ(Boarded(), nullptr);

  for (const Parked& parked : {kHover, kFlyer}) {
    SCOPED_TRACE(parked.kind);
    GameObject* vehicle = ParkedAt(parked.kind, parked.x, parked.z);
    ASSERT_NE(vehicle, nullptr);
    ASSERT_TRUE(walkUpTo(*vehicle));
    ASSERT_NO_FATAL_FAILURE(Tap(kKeyE));
    EXPECT_EQ(Boarded(), vehicle);
    // E again gets him out, on the ground beside it.
    ASSERT_NO_FATAL_FAILURE(Tap(kKeyE));
    Frames(5);
    EXPECT_EQ(Boarded(), nullptr);
    EXPECT_GT(soldier->GetCurHealth(), 0.0f);
  }
}

// As a new profile meets it (tips shown until read): the board tip stands for as long as E
// boards from where he stands, however long he waits and however often he has read it; right
// after getting out E boards exactly where the tip offers it; and walked away and back, the tip
// shows again where E boards.
TEST_F(AppDemoPlayerKeys, TheBoardTipAndTheUseKeyAgreeEveryTime) {
  ASSERT_TRUE(PlatformEvents::Init());
  const PlatformEventsOpen eventsOpen;
  ASSERT_NO_FATAL_FAILURE(EnterWithDevices());
  EntitySoldier* soldier = SpawnMe();
  ASSERT_NE(soldier, nullptr);
  ToolTipsDisplay::SetModes(false, false);
  GameObject* hover = ParkedAt(kHover.kind, kHover.x, kHover.z);
  ASSERT_NE(hover, nullptr);
  const VekVector3 at = hover->GetMatrix().GetTranslation();
  const auto walkUp = [&] {
    Place(*soldier, at.x - 6.0f, at.z, 1.0f, 0.0f);
    Frames(2);
    EXPECT_TRUE(PlatformEvents::PostKey(kKeyW, true));
    const bool shown = FramesUntil([] { return CurrentTip() == kTipBoardVehicle; }, 60);
    EXPECT_TRUE(PlatformEvents::PostKey(kKeyW, false));
    Frames(1);
    return shown;
  };
  for (int visit = 0; visit < 2; ++visit) {
    SCOPED_TRACE(visit == 0 ? "the first visit" : "back after reading it");
    ASSERT_TRUE(walkUp());
    // Read and held past the tips' hold time: it stays while E would board.
    Frames(int((ToolTipsDisplay::kHoldTime + ToolTipsDisplay::kFadeOutTime) / 0.05f) + 10);
    EXPECT_EQ(CurrentTip(), kTipBoardVehicle);
    ASSERT_NO_FATAL_FAILURE(Tap(kKeyE));
    ASSERT_EQ(Boarded(), hover);
    // Out, and E again at once: it boards exactly where the tip offers it.
    ASSERT_NO_FATAL_FAILURE(Tap(kKeyE));
    ASSERT_EQ(Boarded(), nullptr);
    const bool offered = CurrentTip() == kTipBoardVehicle;
    ASSERT_NO_FATAL_FAILURE(Tap(kKeyE));
    EXPECT_EQ(Boarded() == hover, offered) << "E right after getting out";
    if (Boarded() != nullptr) {
      ASSERT_NO_FATAL_FAILURE(Tap(kKeyE));
    }
    ASSERT_EQ(Boarded(), nullptr);
    Frames(5);
  }
}

// A parked flyer whose belly rests on his head (as where the ground rises under it): the push
// out from under it, which the ground under his feet turns sideways, is longer than the crush
// limit, yet the flyer stands still. He is pushed out from under it and lives; before, he died
// there with no killer.
TEST_F(AppDemoPlayerKeys, AParkedVehicleOverHisHeadNeverKillsHim) {
  ASSERT_TRUE(PlatformEvents::Init());
  const PlatformEventsOpen eventsOpen;
  ASSERT_NO_FATAL_FAILURE(EnterWithDevices());
  EntitySoldier* soldier = SpawnMe();
  ASSERT_NE(soldier, nullptr);
  GameHooks::isInvincible = nullptr;  // a crush kills whatever protects him from fire
  GameObject* flyer = ParkedAt(kFarFlyer.kind, kFarFlyer.x, kFarFlyer.z);
  ASSERT_NE(flyer, nullptr);
  Place(*soldier, kFarFlyer.x - 3.0f, kFarFlyer.z, 1.0f, 0.0f);
  Frames(5);
  // The hull's middle 0.8 m over the middle of his upper body, 5 cm ahead of it.
  const int upper = 4;
  const VekVector3 body =
      soldier->GetCollisionModel()->GetWorldMatrix(upper, soldier->GetMatrix(), nullptr).GetTranslation();
  const VekVector3 hullOffset =
      flyer->GetCollisionObject()->GetGridEntry().GetCollisionCenter() - flyer->GetMatrix().GetTranslation();
  VekMatrix parked = flyer->GetMatrix();
  parked.SetTranslation(body + VekVector3{0.05f, 0.8f, 0.0f} - hullOffset);
  flyer->SetMatrix(parked);
  Frames(10);
  ASSERT_NE(Me()->GetUnit(), nullptr) << "crushed under the parked flyer";
  EXPECT_GT(soldier->GetCurHealth(), 0.0f);
  const VekVector3 hull = flyer->GetCollisionObject()->GetGridEntry().GetCollisionCenter();
  const VekVector3 away = soldier->GetPosition() - hull;
  EXPECT_GT(std::sqrt(away.x * away.x + away.z * away.z), 1.5f);  // clear of the hull
}

// F1 to F4 give the four squad orders, and the status display names the one given, its arrow
// pointing the key's way (F3 up, F4 down, F2 right, F1 left).
TEST_F(AppDemoPlayerKeys, TheSquadKeysGiveOrdersTheStatusDisplayNames) {
  ASSERT_TRUE(PlatformEvents::Init());
  const PlatformEventsOpen eventsOpen;
  ASSERT_NO_FATAL_FAILURE(EnterWithDevices());
  EntitySoldier* soldier = SpawnMe();
  ASSERT_NE(soldier, nullptr);
  Place(*soldier, -10.0f, -3.0f, 0.0f, 1.0f);
  Frames(10);

  struct Case {
    uint16_t key;
    int slot;  // the status display's slot lit: 0 up, 1 down, 2 right, 3 left
    const char16_t* order;
  };
  const Case cases[] = {{kKeyF1, 3, u"Stand down"},
                        {kKeyF2, 2, u"Follow me"},
                        {kKeyF3, 0, u"Dismissed"},
                        {kKeyF4, 1, u"Hold this position"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_NO_FATAL_FAILURE(Tap(c.key));
    SquadCommandGroup* group = StatusDisplay::GetSquadGroup(0);
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->mVisible);
    for (int slot = 0; slot < SquadCommandGroup::kOrders; ++slot) {
      EXPECT_EQ(group->mCommands[slot].mColor.a == 255, slot == c.slot) << slot;
    }
    EXPECT_EQ(group->mCommands[c.slot].GetText(), c.order);
  }
}
