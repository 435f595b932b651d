/*
 * Tests the planetary bonuses by setting bits for a side with ActivateBonus, stepping the manager
 * with Update, and reading back reinforcements, health, skill level, dropped items or the voice
 * lines played. AddHeroClass is called directly, without a turn. The managers, hooks and roster
 * are static state, so the fixtures set them up before each test and take them down afterwards.
 * When Update returns false the manager has ended itself, and Get() is null from then on.
 */
#include "rules/PlanetaryBonusManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/CombatUtil.h"
#include "core/Thread.h"
#include "entity/GameHooks.h"
#include "rules/CharacterRoster.h"
#include "rules/CommandPost.h"
#include "rules/CommandPostManager.h"
#include "rules/SpawnManager.h"
#include "rules/TeamManager.h"
#include "rules/VoiceOverManager.h"
#include "sound/GameSoundEngine.h"
#include "support/LogCapture.h"
#include "support/TestGameObject.h"
#include "tests/sound/StreamFixture.h"

namespace {

// Kept at namespace scope so that the captureless roster hooks can reach it. It owns the units,
// and TearDown clears it only after those hooks are reset.
std::vector<std::unique_ptr<TestGameObject>> gUnits;  // slot i: team 1 for even i, 2 for odd

class RulesBonus : public ::testing::Test {
 protected:
  void SetUp() override {
    TeamManager::Init();
    SpawnManager::Create();
    PlanetaryBonusManager::Create();
    CharacterRoster::count = [] { return int(gUnits.size()); };
    CharacterRoster::team = [](int i) { return 1 + i % 2; };
    CharacterRoster::unit = [](int i) -> GameObject* { return gUnits[size_t(i)].get(); };
    CombatUtil::gPlayerSkillLevel = CombatUtil::MEDIUM_PLAYER_DIFFICULTY;
  }
  void TearDown() override {
    // A manager that ended itself can no longer be reached through Get(), so the pointer saved by
    // Turn is what is left to free it by. This check has to come before Destroy, while Get() still
    // tells the two cases apart.
    if (PlanetaryBonusManager::Get() == nullptr) delete mEnded;  // the scheduler's delete
    PlanetaryBonusManager::Destroy();
    SpawnManager::Destroy();
    CharacterRoster::Reset();
    gUnits.clear();
    TeamManager::Init();
    GameHooks::Reset();
    Thread::Reset();
  }
  // One turn; remembers the manager in case it ends itself.
  bool Turn(float dt) {
    mEnded = PlanetaryBonusManager::Get();
    return mEnded->Update(dt);
  }
  static int Count(int team) {
    int count = 0;
    TeamManager::GetTeam(team)->GetReinforcements(&count, nullptr, nullptr);
    return count;
  }
  PlanetaryBonusManager* mEnded = nullptr;
};

TEST_F(RulesBonus, SabotageTakesItsShareOnceAndTheManagerEnds) {
  TeamManager::GetTeam(2)->SetReinforcementCount(100);
  PlanetaryBonusManager::ActivateBonus(1, PlanetaryBonusManager::kSabotage);
  EXPECT_TRUE(Turn(0.1f));
  EXPECT_EQ(Count(2), 81);  // 0.19999999 x 100 truncated: 19
  EXPECT_FALSE(PlanetaryBonusManager::IsBonusActive(1, PlanetaryBonusManager::kSabotage));
  // Sabotage was the one bonus set and it is spent, so this turn reports the end and takes nothing
  // more.
  EXPECT_FALSE(Turn(0.1f));
  EXPECT_EQ(Count(2), 81);
  EXPECT_EQ(PlanetaryBonusManager::Get(), nullptr);
}

// Both shares are of the 50 set at the start, not of the current count: the limit is 50 / 5 = 10
// and the gain 50 / 10 = 5, so 9 becomes 14.
TEST_F(RulesBonus, ReservesAddATenthOnceBelowAFifth) {
  Team* team = TeamManager::GetTeam(2);
  team->SetReinforcementCount(50);
  PlanetaryBonusManager::ActivateBonus(2, PlanetaryBonusManager::kReserves);
  team->AddReinforcements(-40);  // 10: not below 10
  Turn(0.1f);
  EXPECT_EQ(Count(2), 10);
  team->AddReinforcements(-1);  // 9
  Turn(0.1f);
  EXPECT_EQ(Count(2), 14);
  // 14 - 10 = 4 is below the limit of 10 again, but the bonus is used up and adds nothing.
  team->AddReinforcements(-10);
  Turn(0.1f);
  EXPECT_EQ(Count(2), 4);
}

TEST_F(RulesBonus, RegenerationIsCappedAndSkipsTheDead) {
  for (int i = 0; i < 3; ++i) {
    gUnits.push_back(std::make_unique<TestGameObject>());
    gUnits.back()->SetMaxHealth(200.0f);
    gUnits.back()->SetAlive(true);
  }
  gUnits[0]->SetCurHealth(100.0f, false, nullptr);  // team 1
  // One second gives 2 health, as unit 0 shows by going from 100 to 102; here 199 + 2 would pass
  // the maximum of 200, so the result stops there.
  gUnits[2]->SetCurHealth(199.0f, false, nullptr);  // team 1
  gUnits[1]->SetCurHealth(100.0f, false, nullptr);  // team 2: no bonus
  PlanetaryBonusManager::ActivateBonus(1, PlanetaryBonusManager::kRegeneration);
  Turn(1.0f);
  EXPECT_FLOAT_EQ(gUnits[0]->GetCurHealth(), 102.0f);
  EXPECT_FLOAT_EQ(gUnits[2]->GetCurHealth(), 200.0f);
  EXPECT_FLOAT_EQ(gUnits[1]->GetCurHealth(), 100.0f);
  // At 0 health the unit gets nothing, although its team's bonus is still running.
  gUnits[0]->SetCurHealth(0.0f, false, nullptr);
  Turn(1.0f);
  EXPECT_FLOAT_EQ(gUnits[0]->GetCurHealth(), 0.0f);
}

TEST_F(RulesBonus, NoBonusStepInAClientWorldAndSkillOnce) {
  TeamManager::GetTeam(2)->SetReinforcementCount(100);
  PlanetaryBonusManager::ActivateBonus(1, PlanetaryBonusManager::kSabotage | PlanetaryBonusManager::kAISkill);
  GameHooks::isNetworkPlay = [] { return true; };
  GameHooks::isClientWorld = [] { return true; };
  // In a client world the turn applies neither bonus but keeps both pending, and it returns true
  // so that the manager lives on for the turn after the hooks are reset.
  EXPECT_TRUE(Turn(0.1f));
  EXPECT_EQ(Count(2), 100);
  EXPECT_EQ(CombatUtil::gPlayerSkillLevel, CombatUtil::MEDIUM_PLAYER_DIFFICULTY);
  GameHooks::Reset();
  Turn(0.1f);
  EXPECT_EQ(Count(2), 81);
  // The bonus raises the player side's level by 4 over the (medium) preference.
  EXPECT_EQ(CombatUtil::gPlayerSkillLevel, CombatUtil::MEDIUM_PLAYER_DIFFICULTY + 4);
  // The bit is cleared once the level has been raised, so later turns cannot add the 4 again.
  EXPECT_FALSE(PlanetaryBonusManager::IsBonusActive(1, PlanetaryBonusManager::kAISkill));
  EXPECT_FALSE(PlanetaryBonusManager::IsBonusActive(3, PlanetaryBonusManager::kAISkill));
}

}  // namespace

namespace {

// Items of one supply class, counted.
class SupplyClass : public TestObjectClass {
 public:
  explicit SupplyClass(uint32_t typeId) : TestObjectClass(typeId) {}
  // The class keeps ownership of each item and hands out a plain pointer, so the test can count
  // the items and read their positions until the class object goes out of scope.
  Entity* Build(const EntityDesc& desc) override {
    items.push_back(std::make_unique<TestGameObject>(this, desc));
    return items.back().get();
  }
  std::vector<std::unique_ptr<TestGameObject>> items;
};

TEST_F(RulesBonus, SupplyDropsEveryTenSecondsAtTheTeamsPosts) {
  // Any of the three items may be the one dropped, so all three classes must exist, and the test
  // counts their sum rather than one class.
  SupplyClass a(PlanetaryBonusManager::kSupplyItems[0]), b(PlanetaryBonusManager::kSupplyItems[1]),
      c(PlanetaryBonusManager::kSupplyItems[2]);
  CommandPost::Create();
  CommandPostManager::sInstance = new CommandPostManager();
  TestGameObject mine, theirs;
  mine.SetTeam(1);
  theirs.SetTeam(2);
  CommandPostClass def;
  for (TestGameObject* carrier : {&mine, &theirs}) {
    CommandPost* post = CommandPost::BuildPost(carrier, &def);
    ASSERT_NE(post, nullptr);
    post->SetProperty(CommandPost::kRegionRadius, "5");
    post->Respawn();
  }
  PlanetaryBonusManager::ActivateBonus(1, PlanetaryBonusManager::kSupplyDrops);
  auto dropped = [&] { return a.items.size() + b.items.size() + c.items.size(); };
  Turn(0.5f);  // the timer starts at 0: the first drop at once
  EXPECT_EQ(dropped(), 1u);
  // The first drop sets the timer to a full 10 s without carrying over the 0.5 s overshoot: 20 x
  // 0.5 s brings it to exactly 0, and the next turn takes it below. With a carry it would start at
  // 9.5 and drop within this loop.
  for (int i = 0; i < 20; ++i) Turn(0.5f);  // 10 s: not below 0 yet
  EXPECT_EQ(dropped(), 1u);
  Turn(0.5f);
  EXPECT_EQ(dropped(), 2u);
  for (auto* items : {&a.items, &b.items, &c.items}) {
    // A region's draws reach pi/2 times its radius from its centre.
    for (const auto& item : *items) {
      // The length is taken from the origin, which serves as the region's centre because the
      // carriers are never moved; the limit is 5 x 1.5708, about 7.85.
      EXPECT_LE(LengthXZ(item->matrix.GetTranslation()), 5.0f * 1.5708f);
    }
  }
  CommandPost::Destroy();
  delete CommandPostManager::sInstance;
  CommandPostManager::sInstance = nullptr;
}

}  // namespace

namespace {

// The hero bit: with it and a hero class the side gets that class as its special class; the
// network game's option takes the bit away, a missing class only warns.
TEST_F(RulesBonus, HeroClassBecomesTheSidesSpecialClass) {
  // Constructing the class is enough for the manager to find it by the hash of its name;
  // "no_such_hero" has no such object and causes the one warning.
  TestObjectClass hero(VekHash("hero_soldier").Get());
  PlanetaryBonusManager::SetHeroClass(1, "hero_soldier");
  PlanetaryBonusManager::SetHeroClass(2, "no_such_hero");
  PlanetaryBonusManager::sHeroesEnabled = [] { return true; };
  LogCapture log;
  PlanetaryBonusManager::AddHeroClass();
  EXPECT_EQ(log.Count(), 1u);  // team 2's class is unknown
  Team& first = *SpawnManager::Instance()->GetTeamPtr(1);
  ASSERT_EQ(first.GetClassCount(), 1);
  EXPECT_EQ(first.GetSpecialCount(), 1);
  EXPECT_EQ(first.GetClass(0), &hero);
  EXPECT_EQ(SpawnManager::Instance()->GetTeamPtr(2)->GetClassCount(), 0);

  // A network game without heroes clears a bit the metagame set.
  GameHooks::isNetworkPlay = [] { return true; };
  PlanetaryBonusManager::sHeroesEnabled = [] { return false; };
  PlanetaryBonusManager::ActivateBonus(2, PlanetaryBonusManager::kHero);
  // Fresh teams make the class count of 0 below meaningful: team 1's hero from the first half
  // would otherwise still be there.
  SpawnManager::Destroy();
  SpawnManager::Create();
  PlanetaryBonusManager::AddHeroClass();
  EXPECT_FALSE(PlanetaryBonusManager::IsBonusActive(1, PlanetaryBonusManager::kHero));
  EXPECT_FALSE(PlanetaryBonusManager::IsBonusActive(2, PlanetaryBonusManager::kHero));
  EXPECT_EQ(SpawnManager::Instance()->GetTeamPtr(1)->GetClassCount(), 0);
  // TearDown does not name this hook, so the test clears it itself to keep it from reaching later
  // tests.
  PlanetaryBonusManager::sHeroesEnabled = nullptr;
}

// The bonus lines heard by a local player, on the offline sound engine: one voice-over stream
// holds them all.
std::vector<uint32_t> gLinesAsked;

class RulesBonusLines : public StreamFixture {
 protected:
  void SetUp() override {
    // The stream fixture comes up first and goes down last, so the sound side is there for as long
    // as the managers are.
    StreamFixture::SetUp();
    TeamManager::Init();
    SpawnManager::Create();
    PlanetaryBonusManager::Create();
    VoiceOverManager::Create();
    VoiceOverManager::Get()->Enable(true);
    // Only player 0 is local, on team 1, the side that gets the bonuses below; other indices
    // answer -1.
    VoiceOverManager::sLocalPlayerTeam = [](int which) { return which == 0 ? 1 : -1; };
    VoiceOverManager::sVoiceOverPlayed = [](uint32_t id) { gLinesAsked.push_back(id); };
    GameSoundEngine::gSoundEnabled = true;
    gLinesAsked.clear();
  }
  void TearDown() override {
    GameSoundEngine::gSoundEnabled = false;
    VoiceOverManager::sLocalPlayerTeam = nullptr;
    VoiceOverManager::sVoiceOverPlayed = nullptr;
    VoiceOverManager::Destroy();
    PlanetaryBonusManager::Destroy();
    SpawnManager::Destroy();
    TeamManager::Init();
    GameHooks::Reset();
    Thread::Reset();
    StreamFixture::TearDown();
  }
  static StreamSetDesc Line(const char* name, const char* segment) {
    return StreamSetDesc{name, "bonus_lines", {segment}, 1.0f, false, false, nullptr, 1.0f, 0.0f};
  }
};

// Two bonuses with a line each: after the 5 s delay the first line plays, and the second waits
// for it to play out rather than being lost on the busy stream; each is heard once.
TEST_F(RulesBonusLines, ALineWaitsUntilTheLastOneHasPlayedOut) {
  WriteStream("bonus_lines", {"regen", "supply"}, 0.3f);
  Snd::Stream* slot = OpenSlot();
  ASSERT_NE(slot, nullptr);
  LoadSets({Line("vo_regen", "regen"), Line("vo_supply", "supply")});
  PlanetaryBonusManager* manager = PlanetaryBonusManager::Get();
  manager->SetVoiceOver(0, 0, 0, "vo_regen");
  manager->SetVoiceOver(0, 0, 1, "vo_supply");
  PlanetaryBonusManager::ActivateBonus(1, PlanetaryBonusManager::kRegeneration |
                                              PlanetaryBonusManager::kSupplyDrops);
  std::vector<uint32_t> heard;
  int framesBeforeFirst = 0;
  // At 60 frames a second this is 420 frames, or 7 s: the 5 s delay and 2 s for both lines to
  // play.
  for (int frame = 0; frame < 60 * 7; ++frame) {
    ASSERT_TRUE(manager->Update(OfflineSound::kFrameSeconds));
    out.Frame();
    const uint32_t now = Playing(slot);
    if (heard.empty() && now == 0) ++framesBeforeFirst;
    // A line sounds for many frames, so an id is added only when it differs from the last one
    // heard; silent frames, where the id is 0, are passed over.
    if (now != 0 && (heard.empty() || heard.back() != now)) heard.push_back(now);
  }
  EXPECT_EQ(heard, (std::vector<uint32_t>{Id("regen"), Id("supply")}));
  // The hook reports the names of the sets, while the list above holds segment ids. It also
  // catches what that list would merge: the same line played twice in a row.
  EXPECT_EQ(gLinesAsked, (std::vector<uint32_t>{Id("vo_regen"), Id("vo_supply")}));
  // 299 silent frames are enough, which leaves one frame of slack around the 5 s mark.
  EXPECT_GE(framesBeforeFirst, 60 * 5 - 1);  // the delay
}

}  // namespace
