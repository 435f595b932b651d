#include "rules/Character.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "BattleFixture.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "entity/GameHooks.h"
#include "tools/chunk/ChunkWriter.h"
#include "core/VekStateFolder.h"
#include "core/VekValues.h"
#include "effects/SKEffectClass.h"
#include "support/RecordFile.h"
#include "support/RecordingEffect.h"
#include "tests/support/TempFolder.h"
#include "net/transport/NetPktGroup.h"
#include "render/VuvPath.h"
#include "rules/BoundaryManager.h"
#include "rules/PlayerPrefs.h"
#include "rules/PlayerStats.h"
#include "rules/VoiceOverManager.h"
#include "view/Trackable.h"
#include "view/Tracker.h"
#include "weapon/DamageDesc.h"

namespace {

struct Message {
  int kind;
  const Character* victim;
  const Character* killer;
  friend bool operator==(const Message&, const Message&) = default;
};
std::vector<Message> gMessages;
void Record(int kind, const Character* victim, const Character* killer, const EntityClass*,
            const WeaponClass*, int) {
  gMessages.push_back({kind, victim, killer});
}

class RulesCharacter : public BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    gMessages.clear();
  }
  // Team 1 of `bots` bots (and `humans` local players) of the trooper class, 100
  // reinforcements, holding one post; team 2 of `enemies` bots holding another.
  void Battle(int bots, int humans = 0, int enemies = 0) {
    SpawnManager::sSession.localPlayers = humans;
    Side(1).AddClass(&trooper, bots + humans);
    Side(1).SetUnitCount(bots + humans);
    Side(1).SetReinforcementCount(100);
    Side(2).AddClass(&trooper, enemies);
    Side(2).SetUnitCount(enemies);
    Side(2).SetReinforcementCount(100);
    Post(1, 0.0f);
    Post(2, 50.0f);
    SpawnManager::InitialUpdate();
  }
  // The game time (from now) at which the character first has a unit; -1 within limit.
  static float TimeToSpawn(const Character& character, float limit, float dt = 0.05f) {
    for (float t = dt; t <= limit + 1e-3f; t += dt) {
      Thread::UpdateAll(dt, false, false);
      if (character.GetUnit()) return t;
    }
    return -1.0f;
  }
  static void Kill(Character& victim, Character* killer, int killerTeam) {
    DamageOwner owner;
    owner.character = killer;
    owner.team = killerTeam;
    victim.GetUnit()->GetGameObject()->InstantDeath(owner, false);
  }

  BattleUnitClass trooper{"trooper"};
};

}  // namespace

// Two bots queued at one post come out one sub-interval apart, in the first wave after their
// respawn (15 s by default), in ticket order.
TEST_F(RulesCharacter, TwoBotsAtOnePostSpawnOneSubIntervalApart) {
  Battle(2);
  Character* first = Side(1).GetCharacter(0);
  Character* second = Side(1).GetCharacter(1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->GetTicket(), 0);
  EXPECT_EQ(second->GetTicket(), 1);
  EXPECT_EQ(first->GetSpawnWave(), 1);
  const float a = TimeToSpawn(*first, 20.0f);
  const float b = a + TimeToSpawn(*second, 5.0f);
  EXPECT_NEAR(a, 15.0f, 0.06f);
  EXPECT_NEAR(b - a, SpawnManager::kDefaultWaveStep, 0.06f);
  EXPECT_EQ(Side(1).GetLiveUnits(), 2);
  // At their post's spawn points, on their team, linked back to their characters.
  GameObject* unit = first->GetUnit()->GetGameObject();
  EXPECT_EQ(unit->GetTeam(), 1);
  EXPECT_NEAR(std::abs(unit->GetMatrix().GetTranslation().z), 4.0f, 1e-4f);
  EXPECT_EQ(first->GetUnit()->GetCharacter(), first);
  EXPECT_EQ(Side(1).FindByUnit(second->GetUnit()), second);
  EXPECT_EQ(Side(1).FindByUnit(nullptr), nullptr);
}

// Bots queued at their side's post that is taken from under them give their tickets back to
// the counter they took them from: once the side holds the post again its queue starts afresh
// (the next bot's ticket 0), and the half for allies holds nobody.
TEST_F(RulesCharacter, TicketsOfAPostThatChangedHandsGoBackWhereTheyCameFrom) {
  Battle(2);
  Character* first = Side(1).GetCharacter(0);
  Character* second = Side(1).GetCharacter(1);
  ASSERT_TRUE(first && second);
  CommandPost* post = first->GetSpawnPost();
  ASSERT_NE(post, nullptr);
  ASSERT_EQ(second->GetSpawnPost(), post);
  ASSERT_EQ(second->GetTicket(), 1);
  GameObject* carrier = post->GetCarrier();
  carrier->SetTeam(2);  // lost: neither bot may spawn there, nor anywhere else
  Run(0.1f);
  EXPECT_EQ(first->GetTicket(), -1);
  EXPECT_EQ(second->GetTicket(), -1);
  carrier->SetTeam(1);
  const int ownerBot = post->PushSpawnQueue(false, true);
  const int allyBot = post->PushSpawnQueue(false, false);
  EXPECT_EQ(ownerBot, 0);
  EXPECT_EQ(allyBot, 0);
  post->PopSpawnQueue(false, true);
  post->PopSpawnQueue(false, false);
}

// A post whose carrier is destroyed (it stands in ruins, its post no longer active) takes
// nobody: the bots and the player waiting there come out at the side's other post, and the
// bots' tickets leave the ruined post's queue.
TEST_F(RulesCharacter, NobodySpawnsAtAPostWhoseCarrierWasDestroyed) {
  Battle(2, 1);
  Character* human = Manager().FindPlayer(0);
  Character* bot = Side(1).GetCharacter(1);
  ASSERT_TRUE(human && bot && bot->IsBot());
  CommandPost* ruined = bot->GetSpawnPost();
  ASSERT_NE(ruined, nullptr);
  ASSERT_EQ(human->GetSpawnPost(), ruined);
  ASSERT_GE(bot->GetTicket(), 0);
  const float otherX = Post(1, 20.0f).GetCarrier()->GetMatrix().GetTranslation().x;
  ruined->GetCarrier()->SetAlive(false);
  ruined->Kill();  // as a carrier does when it is destroyed
  human->SetReady(true);
  Run(SpawnManager::kDefaultWavePeriod + 1.0f);
  for (const Character* c : {human, bot}) {
    ASSERT_NE(c->GetUnit(), nullptr) << c->GetName();
    EXPECT_NEAR(c->GetUnit()->GetGameObject()->GetMatrix().GetTranslation().x, otherX, 1e-3f) << c->GetName();
  }
  EXPECT_EQ(ruined->PushSpawnQueue(false, true), 0);  // nobody left in its queue
  ruined->PopSpawnQueue(false, true);
}

// A human on a single machine spawns once ready and its 4 s have passed, without a wave; a bot
// of a side whose reinforcements equal its live units waits, the human does not.
TEST_F(RulesCharacter, AHumanIsNotGatedAndABotNeedsAFreeReinforcement) {
  Battle(1, 1);
  Character* human = Manager().FindPlayer(0);
  ASSERT_NE(human, nullptr);
  Character* bot = Side(1).GetCharacter(1);
  ASSERT_TRUE(bot && bot->IsBot());
  EXPECT_FALSE(human->IsReady());
  EXPECT_EQ(TimeToSpawn(*human, 1.0f), -1.0f);  // not ready: the spawn screen has not chosen
  human->SetReady(true);
  EXPECT_NEAR(TimeToSpawn(*human, 1.0f), 0.05f, 1e-4f);

  Kill(*human, nullptr, 0);
  EXPECT_EQ(human->GetUnit(), nullptr);
  // Reinforcements now equal the live units (none): the bot waits through waves, the human
  // comes back 4 s after its death (ready again from the spawn screen).
  Side(1).SetReinforcements(0, 0, Team::kNoPostSeconds, -1, false);
  Run(Character::kRespawnDelay + 0.1f);
  EXPECT_EQ(human->GetUnit(), nullptr);
  EXPECT_FALSE(human->IsReady());  // a new life waits for the spawn screen again
  human->SetReady(true);
  EXPECT_NEAR(TimeToSpawn(*human, 1.0f), 0.05f, 1e-4f);
  EXPECT_EQ(TimeToSpawn(*bot, 20.0f), -1.0f);
}

// A player who spawns at this machine leaves his controller's pause menu; a bot, or a player
// without a controller here, closes none.
TEST_F(RulesCharacter, ASpawningLocalPlayerLeavesHisPauseMenu) {
  static std::vector<int> closed;
  closed.clear();
  GameHooks::joystickIndex = [](int player) { return player == 0 ? 1 : -1; };
  GameHooks::closePauseMenu = [](int joystick) { closed.push_back(joystick); };
  Battle(1, 2);
  Character& first = *Manager().FindPlayer(0);
  Character& second = *Manager().FindPlayer(1);
  Character* bot = Side(1).GetCharacter(2);
  ASSERT_TRUE(bot && bot->IsBot());
  ASSERT_TRUE(bot->Spawn());
  ASSERT_TRUE(second.Spawn());
  EXPECT_TRUE(closed.empty());
  first.SetReady(true);
  EXPECT_NEAR(TimeToSpawn(first, 1.0f), 0.05f, 1e-4f);
  EXPECT_EQ(closed, std::vector<int>{1});
}

// The spawn choices go into the high value checks, so that a run that parts from a recorded
// one is caught where the choices differ: the post a character asks for and takes (by its
// slot), its queue ticket, and on a turn in the spawn gate the wave clock and its own wave,
// after the spawn manager's own turn time and sub-interval number.
TEST_F(RulesCharacter, SpawnChoicesAreValueChecked) {
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  VekStateFolder::Set(folder.Path().c_str());
  struct Cleanup {
    ~Cleanup() {
      VekValues::End();
      VekValues::Reset();
      VekStateFolder::Set(nullptr);
    }
  } cleanup;
  SpawnManager::sSession.localPlayers = 0;
  Side(1).AddClass(&trooper, 2);
  Side(1).SetUnitCount(2);
  Side(1).SetReinforcementCount(100);
  Post(2, 50.0f);  // slot 0
  Post(1, 0.0f);   // slot 1: team 1's
  VekValues::Reset();
  VekValues::Begin(kValuesOff, kValuesOff, kValuesWrite);
  SpawnManager::InitialUpdate();
  VekValues::End();
  // Each bot's first life: the post asked for, the post taken, the ticket drawn there.
  const int32_t start[] = {1, 1, 0, 1, 1, 1};
  EXPECT_EQ(ReadRecordFile(folder.File("values_h_0.dat")),
            std::string(reinterpret_cast<const char*>(start), sizeof start));

  // A turn in the gate.
  VekValues::Begin(kValuesOff, kValuesOff, kValuesWrite);
  Thread::UpdateAll(0.05f, false, false);
  const int turn = VekValues::Get(kValuesHigh)->RecordCount();
  VekValues::End();
  // The spawn manager's turn time and sub-interval number as the turn found it; per bot the
  // post asked for and the post taken, then wave, sub-interval, sub-intervals per wave, its
  // wave and its ticket; then each post's four queue counters.
  EXPECT_EQ(turn, 2 + 2 * (2 + 5) + 2 * 4);
  const float dt = 0.05f;
  const int32_t clock[] = {0, 0};  // dt's place, then the sub-interval number before the turn
  std::string expected(reinterpret_cast<const char*>(clock), sizeof clock);
  std::memcpy(expected.data(), &dt, sizeof dt);
  // The spawn manager's task went first this turn: the bots see its clock as it left it.
  const int32_t gate[] = {1, 1, Manager().GetWaveNumber(), Manager().GetStepNumber(),
                          SpawnManager::GetStepsPerWave(), 1, 0};
  expected.append(reinterpret_cast<const char*>(gate), sizeof gate);
  EXPECT_EQ(ReadRecordFile(folder.File("values_h_1.dat")).substr(0, expected.size()), expected);
}

// A player who leaves hands his slot to a bot: the vehicle he rode and the remote unit he drove
// both let go of his soldier, which is deleted.
TEST_F(RulesCharacter, ALeavingPlayerReleasesHisVehicleAndRemoteUnit) {
  Battle(0, 1);
  Character& player = *Manager().FindPlayer(0);
  player.SetReady(true);
  ASSERT_NEAR(TimeToSpawn(player, 1.0f), 0.05f, 1e-4f);
  Controllable* soldier = player.GetUnit();
  TestGameObject vehicle, droid;
  vehicle.AddDriver();
  droid.AddDriver();
  vehicle.driver->SetPilot(soldier);
  player.SetVehicle(vehicle.driver.get());
  droid.driver->SetPilot(soldier);
  player.SetRemote(&droid);
  Manager().RemovePlayer(0);
  EXPECT_TRUE(player.IsBot());
  EXPECT_EQ(player.GetUnit(), nullptr);
  EXPECT_EQ(player.GetVehicle(), nullptr);
  EXPECT_EQ(player.GetRemote(), nullptr);
  EXPECT_EQ(vehicle.driver->GetPilot(), nullptr);
  EXPECT_EQ(droid.driver->GetPilot(), nullptr);
}

// A full class pool falls back to the first class; when that is full too the character stays
// dead and no live count changes.
TEST_F(RulesCharacter, AFullClassPoolFallsBackToSlotZeroThenStaysDead) {
  BattleUnitClass full("full", 0);
  BattleUnitClass single("single", 1);
  SpawnManager::sSession.localPlayers = 2;
  Side(1).AddClass(&single, 1);
  Side(1).AddClass(&full, 1);
  Side(1).SetUnitCount(2);
  CommandPost& post = Post(1);
  SpawnManager::InitialUpdate();
  Character* one = Manager().FindPlayer(0);
  Character* two = Manager().FindPlayer(1);
  ASSERT_TRUE(one && two);
  one->SelectSpawn(1, 1, &post);
  EXPECT_EQ(one->GetClass(), &full);
  EXPECT_TRUE(one->Spawn());
  EXPECT_EQ(one->GetClassSlot(), 0);
  EXPECT_EQ(one->GetUnit()->GetGameObject()->GetGameObjectClass(), &single);
  two->SelectSpawn(1, 1, &post);
  EXPECT_FALSE(two->Spawn());
  EXPECT_EQ(two->GetUnit(), nullptr);
  EXPECT_EQ(Side(1).GetLiveUnits(), 1);
}

// Died: the message kind by who killed whom, the statistics, the counts and the respawn delay.
TEST_F(RulesCharacter, DiedSendsItsMessageKindAndCounts) {
  Battle(2, 1, 1);
  Character::sMessageHook = Record;
  Character* human = Manager().FindPlayer(0);
  Character* mate = Side(1).GetCharacter(1);
  Character* enemy = Side(2).GetCharacter(0);
  struct Case {
    const char* what;
    Character* killer;
    int killerTeam;
    int kind;
  };
  const Case cases[] = {
      {"suicide", nullptr, 1, Character::kSuicide},  // killer: the victim itself
      {"team kill", nullptr, 1, Character::kTeamKill},
      {"kill", nullptr, 2, Character::kKilled},
      {"death", nullptr, 0, Character::kDied},
  };
  Character* killers[] = {human, mate, enemy, nullptr};
  for (int i = 0; i < 4; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    gMessages.clear();
    human->SetReady(true);
    ASSERT_TRUE(human->Spawn());
    const int live = Side(1).GetLiveUnits();
    int count = 0;
    Side(1).GetReinforcements(&count, nullptr, nullptr);
    Kill(*human, killers[i], c.killerTeam);
    EXPECT_EQ(gMessages, (std::vector<Message>{{c.kind, human, killers[i]}}));
    EXPECT_EQ(Side(1).GetLiveUnits(), live - 1);
    int after = 0;
    Side(1).GetReinforcements(&after, nullptr, nullptr);
    EXPECT_EQ(after, count - 1);
    EXPECT_FLOAT_EQ(human->GetRespawnTimer(), Character::kRespawnDelay);
    EXPECT_EQ(human->GetUnit(), nullptr);
  }
  // The counts land in the slots' statistics records.
  const PlayerStats& victim = *human->GetPlayerStats();
  EXPECT_EQ(victim.GetDeaths(-1), 4);
  EXPECT_EQ(enemy->GetPlayerStats()->GetEnemyKills(-1), 1);  // an enemy's kill
  EXPECT_EQ(enemy->GetPlayerStats()->GetKillTableEntry(1, 0), 1);  // the victim's slot 0
  EXPECT_EQ(mate->GetPlayerStats()->GetTeamKills(-1), 1);   // a friend's kill counts against it
  EXPECT_EQ(victim.GetTeamKills(-1), 1);  // its own death by its own hand
  EXPECT_EQ(mate->GetCullScore(), -1);    // 1 kill - 2 x 1 team kill
  EXPECT_EQ(human->GetCullScore(), -1 - 2 * 4);
}

TEST_F(RulesCharacter, HitMarkersFollowTheAttitudeAndFade) {
  Battle(1, 0, 1);
  Character* bot = Side(1).GetCharacter(0);
  bot->RegisterHit(2);
  EXPECT_FLOAT_EQ(bot->GetObjectHitValue(-1), 1.0f);
  EXPECT_FLOAT_EQ(bot->GetObjectHitValue(1), 0.0f);
  bot->Update(0.45f);
  EXPECT_NEAR(bot->GetObjectHitValue(-1), 0.5f, 1e-5f);  // 10 x 0.05 s left
  bot->Update(0.1f);
  EXPECT_FLOAT_EQ(bot->GetObjectHitValue(-1), 0.0f);

  // The network state carries a bit per marker and 7 bits for a running one.
  bot->RegisterHit(1);
  NetPktGroup group;
  bot->Write(group);
  EXPECT_EQ(group.GetBitCount(), 3 + 7);
  Character copy;
  copy.Read(group);
  EXPECT_FLOAT_EQ(copy.GetObjectHitValue(1), 1.0f);
  EXPECT_FLOAT_EQ(copy.GetObjectHitValue(-1), 0.0f);
  EXPECT_FALSE(group.Failed());
}

// The end phase: after 900 s without a free reinforcement the team's bot with the lowest
// 5 x post points + kills - 2 x deaths dies, the first in list order on a tie.
TEST_F(RulesCharacter, TheEndPhaseCullsTheWorstBot) {
  Battle(3);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Side(1).GetCharacter(i)->Spawn());
  Character* best = Side(1).GetCharacter(0);
  Character* tied = Side(1).GetCharacter(1);
  Character* later = Side(1).GetCharacter(2);
  best->GetPlayerStats()->AddCommandPostPoints(1);
  Side(1).SetReinforcements(3, 3, Team::kNoPostSeconds, -1, false);
  for (int turn = 0; turn < 1800; ++turn) Side(1).Update(0.5f, {100, 1});
  EXPECT_EQ(Side(1).GetLiveUnits(), 3);
  EXPECT_TRUE(Side(1).Update(0.5f, {100, 1}));
  EXPECT_EQ(tied->GetUnit(), nullptr);
  EXPECT_NE(later->GetUnit(), nullptr);
  EXPECT_NE(best->GetUnit(), nullptr);
  EXPECT_EQ(Side(1).GetLiveUnits(), 2);
}

// Special classes: the last characters of the team take them; a hero holds no reinforcement
// and dies as soon as its side's count falls to its live units.
TEST_F(RulesCharacter, HeroesTakeTheLastSlotsAndDieWithoutAFreeReinforcement) {
  BattleUnitClass hero("hero");
  Side(1).AddClass(&trooper, 3);
  ASSERT_TRUE(Side(1).AddSpecialClass(&hero));
  EXPECT_EQ(Side(1).GetSlotCount(0), 2);  // the hero's slot came from the first class
  Side(1).SetUnitCount(3);
  Side(1).SetReinforcementCount(10);
  Post(1);
  SpawnManager::InitialUpdate();
  Character* last = Side(1).GetCharacter(2);
  EXPECT_TRUE(last->IsSpecial());
  EXPECT_EQ(last->GetClass(), &hero);
  EXPECT_FALSE(Side(1).GetCharacter(0)->IsSpecial());
  // Ordinary bots draw among the ordinary classes only.
  EXPECT_EQ(Side(1).PickRandomSlot(Side(1).GetCharacter(0)), 0);
  EXPECT_EQ(Side(1).PickRandomSlot(last), 1);

  ASSERT_TRUE(last->Spawn());
  ASSERT_TRUE(Side(1).GetCharacter(0)->Spawn());
  EXPECT_EQ(Side(1).GetLiveUnits(), 1);
  last->Update(0.05f);
  EXPECT_NE(last->GetUnit(), nullptr);
  Side(1).SetReinforcements(1, 1, Team::kNoPostSeconds, -1, false);
  last->Update(0.05f);
  EXPECT_EQ(last->GetUnit(), nullptr);
  EXPECT_EQ(Side(1).GetLiveUnits(), 1);  // the hero's death takes no live unit
}

// A special class read from a level with a display name gives the character that takes it its
// name; an ordinary class leaves the name as it was.
TEST_F(RulesCharacter, ASpecialClassNamesTheCharacter) {
  BattleUnitClass base("battle_hero_base");
  GameHooks::localize = [](uint32_t key) -> const uint16_t* {
    return key == VekHash("entity.vexhero").Get() ? reinterpret_cast<const uint16_t*>(u"Commander V\u00e9x") : nullptr;
  };
  ChunkWriter w;
  w.Begin("entc");
  w.Begin("BASE");
  w.String("battle_hero_base");
  w.End();
  w.Begin("TYPE");
  w.String("vexhero");
  w.End();
  w.End();
  VekMemChunk chunk(w.Data().data(), w.Data().size());
  EntityClass::Read(chunk);
  std::unique_ptr<EntityClass> hero(EntityClass::Find(VekHash("vexhero").Get()));
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(hero->GetDisplayName(), nullptr);
  Side(1).AddClass(&trooper, 3);
  ASSERT_TRUE(Side(1).AddSpecialClass(hero.get()));
  Side(1).SetUnitCount(3);
  Post(1);
  SpawnManager::InitialUpdate();
  Character* last = Side(1).GetCharacter(2);
  ASSERT_TRUE(last->IsSpecial());
  EXPECT_STREQ(last->GetName(), "Commander V\xc3\xa9x");
  const std::string ordinary = Side(1).GetCharacter(0)->GetName();
  EXPECT_NE(ordinary, "Commander V\xc3\xa9x");
  GameHooks::localize = nullptr;
}

// The destroyer of an enemy carrier earns a post point, of its own side's carrier none.
TEST_F(RulesCharacter, DestroyingAnEnemyCarrierGivesAPostPoint) {
  Battle(1, 0, 1);
  Character* a = Side(1).GetCharacter(0);
  CommandPost& ours = *CommandPost::GetActive(0);
  CommandPost& theirs = *CommandPost::GetActive(1);
  DamageOwner owner;
  owner.character = a;
  owner.team = 1;
  for (CommandPost* post : {&theirs, &ours}) {
    post->GetCarrier()->InstantDeath(owner, false);
    post->Kill();
  }
  EXPECT_EQ(a->GetPlayerStats()->GetCommandPostPoints(-1), 1);
}

namespace {

std::vector<uint32_t> gVoiceOvers;

class RulesCharacterRules : public RulesCharacter {
 protected:
  void SetUp() override {
    RulesCharacter::SetUp();
    gVoiceOvers.clear();
    BoundaryManager::Create();
    VoiceOverManager::Create();
    VoiceOverManager::sVoiceOverPlayed = [](uint32_t id) { gVoiceOvers.push_back(id); };
  }
  void TearDown() override {
    VoiceOverManager::sVoiceOverPlayed = nullptr;
    VoiceOverManager::Destroy();
    BoundaryManager::Destroy();
    VuvPath::ClearPaths();
    RulesCharacter::TearDown();
  }
  static void MoveTo(Character& c, float x) {
    static_cast<TestGameObject*>(c.GetUnit()->GetGameObject())->matrix.GetTranslation() =
        VekVector3{x, 0.0f, 0.0f};
  }
};

// A unit outside the boundary dies after 10 s there; coming back in before that resets the
// clock, and a local player hears its side's warning each time it leaves.
TEST_F(RulesCharacterRules, OutOfBoundsForTenSecondsKills) {
  const VuvPath* field = VuvPath::Add(
      VekHash("field").Get(), {{-20.0f, 0.0f, -20.0f}, {-20.0f, 0.0f, 20.0f},
                               {20.0f, 0.0f, 20.0f}, {20.0f, 0.0f, -20.0f}});
  ASSERT_TRUE(BoundaryManager::Get()->AddPolygon(*field));
  BoundaryManager::SetOutOfBoundsVoiceOverID(1, "leaving");
  const uint32_t warning = BoundaryManager::GetOutOfBoundsVoiceOverID(1);
  ASSERT_NE(warning, 0u);
  Battle(1, 1);
  Character& human = *Manager().FindPlayer(0);
  Character& bot = *Side(1).GetCharacter(1);
  human.SetReady(true);
  ASSERT_TRUE(human.Spawn());
  ASSERT_TRUE(bot.Spawn());
  gVoiceOvers.clear();

  MoveTo(human, 100.0f);
  MoveTo(bot, 100.0f);
  for (int i = 0; i < 90; ++i) {  // 9 s outside
    human.Update(0.1f);
    bot.Update(0.1f);
  }
  MoveTo(human, 0.0f);  // back in: the clock starts again next time
  human.Update(0.1f);
  EXPECT_EQ(gVoiceOvers, std::vector<uint32_t>{warning});  // the bot is warned of nothing
  MoveTo(human, 100.0f);
  for (int i = 0; i < 90; ++i) human.Update(0.1f);
  EXPECT_NE(human.GetUnit(), nullptr);
  EXPECT_EQ(gVoiceOvers, (std::vector<uint32_t>{warning, warning}));

  for (int i = 0; i < 15 && bot.GetUnit(); ++i) bot.Update(0.1f);
  EXPECT_EQ(bot.GetUnit(), nullptr);  // 10 s out, in one stay
  for (int i = 0; i < 15 && human.GetUnit(); ++i) human.Update(0.1f);
  EXPECT_EQ(human.GetUnit(), nullptr);
}

// The announcer starts with the first spawn of the one local player, or of a player of the
// attacking side; bots never start it.
TEST_F(RulesCharacterRules, VoiceOversStartWithALocalPlayersSpawn) {
  Battle(1, 2, 1);  // two local players: neither is "the one"
  VoiceOverManager& voices = *VoiceOverManager::Get();
  ASSERT_FALSE(voices.IsEnabled());
  voices.SetAttackingTeam(1);  // team 2 attacks
  ASSERT_TRUE(Side(1).GetCharacter(2)->Spawn());
  Character& first = *Manager().FindPlayer(0);
  first.SetReady(true);
  ASSERT_TRUE(first.Spawn());
  EXPECT_FALSE(voices.IsEnabled());
  voices.SetAttackingTeam(0);  // team 1 attacks
  first.GetUnit()->GetGameObject()->InstantDeath(DamageOwner{}, false);
  ASSERT_TRUE(first.Spawn());
  EXPECT_TRUE(voices.IsEnabled());

  voices.Enable(false);
  voices.SetAttackingTeam(1);
  SpawnManager::sSession.localPlayers = 1;
  Character& second = *Manager().FindPlayer(1);
  ASSERT_TRUE(second.Spawn());
  EXPECT_FALSE(voices.IsEnabled());  // not local player 0
  first.GetUnit()->GetGameObject()->InstantDeath(DamageOwner{}, false);
  ASSERT_TRUE(first.Spawn());
  EXPECT_TRUE(voices.IsEnabled());
}

// Each turn of a ready character charges its record: time as its class, camping where it
// stands, and the health it is at (a recovery from below 10 % is a narrow escape).
TEST_F(RulesCharacter, TurnsChargeTheStatistics) {
  Battle(1);
  Character& bot = *Side(1).GetCharacter(0);
  ASSERT_TRUE(bot.Spawn());
  GameObject& unit = *bot.GetUnit()->GetGameObject();
  unit.SetMaxHealth(100.0f);
  for (int i = 0; i < 20; ++i) bot.Update(0.1f);
  const PlayerStats& record = *bot.GetPlayerStats();
  EXPECT_NEAR(record.GetTimePlayed(0), 2.0f, 1e-4f);
  EXPECT_EQ(record.GetFavoriteSoldierClass(0), &trooper);
  EXPECT_GT(record.GetLongestCamping(0), 1.8f);
  unit.SetCurHealth(5.0f, false, nullptr);
  bot.Update(0.1f);
  unit.SetCurHealth(100.0f, false, nullptr);
  bot.Update(0.1f);
  EXPECT_EQ(record.GetNarrowEscapes(0), 1);
  bot.SetReady(false);  // on the spawn screen nothing is charged
  bot.Update(0.1f);
  EXPECT_NEAR(record.GetTimePlayed(0), 2.2f, 1e-4f);
}

}  // namespace

// At spawn, a local player's profile chooses first or third person for the camera that follows
// the new unit; a slot without a profile (or a bot) leaves the camera's choice alone. Every
// spawn starts the "spawn" effect at the unit. A change of team tells the map display.
TEST_F(RulesCharacter, SpawnPassesTheFirstPersonChoiceAndStartsTheSpawnEffect) {
  struct Followed : Trackable {} followed;
  followed.Track(0);
  trooper.trackable = &followed;
  RecordingEffectClass spawnEffect;
  SKEffect::s_EffectClasses.Add(VekHash("spawn").Get(), &spawnEffect);
  static std::vector<const Character*> mapped;
  mapped.clear();
  GameHooks::mapChangeTeams = [](const Character* c) { mapped.push_back(c); };
  GameHooks::profileFirstPerson = [](const char* name) {
    return std::strcmp(name, "cockpit") == 0 ? 1 : (std::strcmp(name, "chase") == 0 ? 0 : -1);
  };
  PlayerPrefs::InitAll();
  Battle(1, 1);
  Character& human = *Manager().FindPlayer(0);
  human.SetReady(true);
  struct Case {
    const char* profile;  // null: the record has none
    bool before, after;
  };
  const Case cases[] = {
      {"cockpit", false, true}, {"chase", true, false}, {nullptr, true, true},
      {"unknown", false, false},  // a name no local profile has: no choice
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile ? c.profile : "none");
    PlayerPrefs::InitAll();
    if (c.profile) PlayerPrefs::SetProfile(0, c.profile);
    Tracker::SetFirstPersonView(0, c.before);
    if (human.GetUnit()) human.GetUnit()->GetGameObject()->InstantDeath(DamageOwner{}, false);
    ASSERT_TRUE(human.Spawn());
    EXPECT_EQ(Tracker::GetTracker(0)->IsFirstPerson(), c.after);
  }
  EXPECT_EQ(spawnEffect.GetBuiltCount(), 4);
  EXPECT_EQ(spawnEffect.GetBuilt(3)->GetMatrix().GetTranslation(),
            human.GetUnit()->GetGameObject()->GetMatrix().GetTranslation());
  Character* bot = Side(1).GetCharacter(1);
  ASSERT_TRUE(bot && bot->IsBot());
  Tracker::SetFirstPersonView(0, false);
  PlayerPrefs::SetProfile(0, "cockpit");
  ASSERT_TRUE(bot->Spawn());  // a bot has no preference record
  EXPECT_FALSE(Tracker::GetTracker(0)->IsFirstPerson());

  EXPECT_TRUE(mapped.empty());
  human.SelectTeam(2);
  EXPECT_EQ(mapped, std::vector<const Character*>{&human});
  human.SelectTeam(2);  // already there: no change
  EXPECT_EQ(mapped.size(), 1u);

  SKEffect::s_EffectClasses.Remove(VekHash("spawn").Get());
  trooper.trackable = nullptr;
  Tracker::Cleanup();
  PlayerPrefs::InitAll();
}
