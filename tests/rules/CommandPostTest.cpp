#include "rules/CommandPost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionPrimitive.h"
#include "tests/collision/CollisionTestObject.h"
#include "core/VekHash.h"
#include "core/Thread.h"
#include "core/VekRandom.h"
#include "core/VekStateFolder.h"
#include "core/VekValues.h"
#include "entity/EntityClass.h"
#include "entity/GameHooks.h"
#include "props/EntityHologram.h"
#include "props/EntityHologramClass.h"
#include "render/VuvModel.h"
#include "render/VuvPath.h"
#include "render/VuvRegion.h"
#include "rules/TeamManager.h"
#include "rules/TriggerRegionManager.h"
#include "rules/VoiceOverManager.h"
#include "sound/Music.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndKeys.h"
#include "sound/snd/SndSoundStream.h"
#include "support/ConfigChunkFile.h"
#include "support/LogCapture.h"
#include "support/RecordingEffect.h"
#include "support/TestGameObject.h"
#include "support/TestSphereBody.h"
#include "tests/sound/StreamFixture.h"
#include "tests/support/TempFolder.h"
#include "tools/chunk/ChunkWriter.h"
#include "tools/sound/SoundConfigWriter.h"

namespace {

struct Raised {
  int type;
  int player;
  int team;
  friend bool operator==(const Raised&, const Raised&) = default;
};
std::vector<Raised> gRaised;
void RecordPostEvent(int type, int player, int team, const CommandPost*) {
  gRaised.push_back({type, player, team});
}

// A driver position that answers with its definition's settings, as a soldier does.
class CapturingPosition : public TestPosition {
 public:
  CapturingPosition(GameObject* owner, ControllableClass* settings, int playerIndex)
      : TestPosition(owner, settings, playerIndex), mSettings(settings) {}
  const ControllableClass* GetControllableClass() const override { return mSettings; }
  ControllableClass* GetControllableClass() override { return mSettings; }

 private:
  ControllableClass* mSettings;
};

void AddCapturingDriver(TestGameObject& unit, ControllableClass* settings, int playerIndex) {
  unit.driver = std::make_unique<CapturingPosition>(&unit, settings, playerIndex);
  unit.GetControllables().Add(&unit.driver->mPositionLink, unit.driver.get());
}

// A static box of those half sizes at a position, added to the collision manager.
struct StaticBox {
  StaticBox(const VekVector3& half, const VekVector3& position)
      : model(BoxModel(half)), object(kCollisionStatic, model.get(), Placed(position)) {
    object.GetGridEntry().SetCollisionRadius(5.0f);
    object.GetGridEntry().SetCollisionCenter(position);
    object.RecalculateAABB();
    added = object.AddStaticToCollisionManager();
  }
  static std::unique_ptr<CollisionModel> BoxModel(const VekVector3& half) {
    CollisionPrimitive box;
    box.SetBox(half.x, half.y, half.z, -1.0f);
    auto made = std::make_unique<CollisionModel>();
    made->AddBody(new CollisionBodyPrimitive(box, "box", gMatrixIdentity, 0));
    return made;
  }
  static VekMatrix Placed(const VekVector3& position) {
    VekMatrix at;
    at.Reset();
    at.SetTranslation(position);
    return at;
  }
  std::unique_ptr<CollisionModel> model;  // before the object, which keeps a pointer to it
  collision_test::TestObject object;
  bool added = false;
};

CommandPost::Tally Units(int team, int count) {
  CommandPost::Tally tally;
  tally.capturingTeam = count > 0 ? team : 0;
  tally.counts[team] = count;
  return tally;
}

class RulesCommandPost : public ::testing::Test {
 protected:
  void SetUp() override {
    TeamManager::Init();
    CommandPost::Create();
    CommandPost::sMessageHook = RecordPostEvent;
    gRaised.clear();
  }
  void TearDown() override {
    CommandPost::Destroy();
    CommandPost::sMessageHook = nullptr;
    TeamManager::Init();
  }
  // A post on a carrier of the given team.
  CommandPost& Post(TestGameObject& carrier, int team) {
    carrier.SetTeam(team);
    carrier.SetPerceivedTeam(team);
    CommandPost* post = CommandPost::BuildPost(&carrier, &def);
    EXPECT_NE(post, nullptr);
    if (post) post->Respawn();
    return *post;
  }
  // Turns of 0.5 s until the carrier's team changes; the number of turns, or -1 after limit.
  static int TurnsToChange(CommandPost& post, const CommandPost::Tally& tally, int limit = 100) {
    const int team = post.GetTeam();
    for (int turn = 1; turn <= limit; ++turn) {
      post.Advance(0.5f, tally);
      if (post.GetTeam() != team) return turn;
    }
    return -1;
  }
  CommandPostClass def;
};

}  // namespace

TEST_F(RulesCommandPost, RateOfUnitsHalvesEachTerm) {
  const float expected[] = {0.0f, 1.0f, 1.5f, 1.75f};
  for (int n = 0; n < 4; ++n) EXPECT_FLOAT_EQ(CommandPost::Rate(n), expected[n]) << n;
  EXPECT_LE(CommandPost::Rate(200), 2.0f);
}

TEST_F(RulesCommandPost, CaptureTakesJustOverTheCaptureTime) {
  TestGameObject one, two;
  CommandPost& alone = Post(one, 0);
  CommandPost& pair = Post(two, 0);
  CommandPost::Tally credited = Units(1, 1);
  credited.playerMask = (1u << 3) | (1u << 9);
  EXPECT_EQ(TurnsToChange(alone, credited), 21);  // 10.0 s exactly is not enough
  EXPECT_EQ(alone.GetTeam(), 1);
  EXPECT_EQ(one.GetPerceivedTeam(), 1);
  EXPECT_EQ(TurnsToChange(pair, Units(2, 2)), 14);  // 10 / 1.5 s
  EXPECT_EQ(gRaised, (std::vector<Raised>{{CommandPost::kCaptured, 9, 1},  // the highest player
                                          {CommandPost::kCaptured, -1, 2}}));
  EXPECT_FLOAT_EQ(alone.GetCaptureRatio(), 1.0f);
}

TEST_F(RulesCommandPost, ANewTeamFirstUnwindsTheOthersProgressAndContestFreezes) {
  TestGameObject carrier;
  CommandPost& post = Post(carrier, 0);
  for (int i = 0; i < 8; ++i) post.Advance(0.5f, Units(1, 1));
  EXPECT_FLOAT_EQ(post.GetCaptureProgress(), 4.0f);
  CommandPost::Tally contested = Units(1, 1);
  contested.counts[2] = 3;
  contested.capturingTeam = -1;
  post.Advance(0.5f, contested);
  post.Advance(0.5f, CommandPost::Tally{});
  EXPECT_FLOAT_EQ(post.GetCaptureProgress(), 4.0f);
  EXPECT_EQ(post.GetProgressTeam(), 1);
  for (int i = 0; i < 10; ++i) post.Advance(0.5f, Units(2, 1));
  EXPECT_EQ(post.GetProgressTeam(), 2);
  EXPECT_FLOAT_EQ(post.GetCaptureProgress(), 1.0f);
  EXPECT_EQ(post.GetTeam(), 0);
}

TEST_F(RulesCommandPost, NeutralizationMessagesAndUnwinding) {
  TestGameObject carrier;
  CommandPost& post = Post(carrier, 1);
  // Enemies of one team alone: no "contested" message; leaving resets at once.
  post.Advance(0.5f, Units(2, 1));
  EXPECT_FLOAT_EQ(post.GetNeutralizeProgress(), 0.5f);
  post.Advance(0.5f, CommandPost::Tally{});
  EXPECT_FLOAT_EQ(post.GetNeutralizeProgress(), 0.0f);
  EXPECT_TRUE(gRaised.empty());

  // Owners and enemies: neutralization at the enemies' rate, "contested" when it starts.
  CommandPost::Tally both = Units(2, 2);
  both.counts[1] = 5;
  both.capturingTeam = -1;
  post.Advance(1.0f, both);
  EXPECT_FLOAT_EQ(post.GetNeutralizeProgress(), 1.5f);
  // The owners alone retake it: "defended", progress 0 at once.
  post.Advance(0.5f, Units(1, 1));
  EXPECT_FLOAT_EQ(post.GetNeutralizeProgress(), 0.0f);
  EXPECT_EQ(gRaised, (std::vector<Raised>{{CommandPost::kContested, -1, 1},
                                          {CommandPost::kDefended, -1, 1}}));

  gRaised.clear();
  EXPECT_EQ(TurnsToChange(post, Units(2, 1)), 12);  // 6 s of one unit's work
  EXPECT_EQ(gRaised, (std::vector<Raised>{{CommandPost::kLost, -1, 1}}));
  EXPECT_EQ(post.GetProgressTeam(), 2);
  EXPECT_FLOAT_EQ(post.GetNeutralizeRatio(), 1.0f);
}

TEST_F(RulesCommandPost, NoNeutralizationRightAfterACapture) {
  TestGameObject carrier;
  CommandPost& post = Post(carrier, 1);
  ASSERT_EQ(TurnsToChange(post, Units(2, 1)), 12);
  ASSERT_EQ(TurnsToChange(post, Units(2, 1)), 21);  // captured by team 2 from 0 progress
  gRaised.clear();
  post.Advance(0.5f, Units(1, 1));  // an enemy on the first owned update
  EXPECT_EQ(post.GetTeam(), 2);
  EXPECT_FLOAT_EQ(post.GetNeutralizeProgress(), 0.5f);
  EXPECT_TRUE(gRaised.empty());
}

TEST_F(RulesCommandPost, OnlyLiveUndisguisedCapturingUnitsCount) {
  ControllableClass capturing, other;
  capturing.captureFlag = true;
  TestGameObject counted, dead, disguised, noFlag, neutral, enemy;
  TestGameObject* all[] = {&counted, &dead, &disguised, &noFlag, &neutral, &enemy};
  for (TestGameObject* unit : all) {
    AddCapturingDriver(*unit, unit == &noFlag ? &other : &capturing, unit == &counted ? 7 : -1);
    unit->SetTeam(1);
    unit->SetPerceivedTeam(1);
  }
  dead.SetAlive(false);
  disguised.SetPerceivedTeam(2);
  neutral.SetTeam(0);
  neutral.SetPerceivedTeam(0);
  CommandPost::Tally tally;
  for (TestGameObject* unit : all) {
    if (unit != &enemy) CommandPost::CountUnit(tally, unit);
  }
  EXPECT_EQ(tally.capturingTeam, 1);
  EXPECT_EQ(tally.counts[1], 1);
  EXPECT_EQ(tally.playerMask, uint64_t{1} << 7);
  enemy.SetTeam(2);
  enemy.SetPerceivedTeam(2);
  CommandPost::CountUnit(tally, &enemy);
  EXPECT_EQ(tally.capturingTeam, -1);
  EXPECT_EQ(tally.counts[2], 1);
}

TEST_F(RulesCommandPost, BuildPostReusesForcesAndRefusesTheSeventeenth) {
  EntityDesc at;
  at.matrix.GetTranslation() = VekVector3{10.0f, 0.0f, 0.0f};
  auto gone = std::make_unique<TestGameObject>(&TestGameObject::DefaultClass(), at);
  CommandPost* first = CommandPost::BuildPost(gone.get(), &def);
  ASSERT_NE(first, nullptr);
  gone.reset();  // the carrier is destroyed; its post stays

  at.matrix.GetTranslation() = VekVector3{10.5f, 0.0f, 0.5f};  // within 1.0
  TestGameObject near(&TestGameObject::DefaultClass(), at);
  EXPECT_EQ(CommandPost::BuildPost(&near, &def), first);
  EXPECT_EQ(CommandPost::FindPostByObject(&near), first);

  CommandPost::ForceIndex(5);
  TestGameObject forced;
  CommandPost* fifth = CommandPost::BuildPost(&forced, &def);
  ASSERT_NE(fifth, nullptr);
  EXPECT_EQ(fifth->GetIndex(), 5);
  EXPECT_EQ(CommandPost::GetSlotCount(), 6);
  EXPECT_EQ(CommandPost::GetActive(5), nullptr);  // inactive until Respawn
  fifth->Respawn();
  EXPECT_EQ(CommandPost::GetActive(5), fifth);
  EXPECT_EQ(CommandPost::GetCount(), 1);

  LogCapture log;
  std::vector<std::unique_ptr<TestGameObject>> carriers;
  int built = 0;
  for (int i = 0; i < 12; ++i) {
    at.matrix.GetTranslation() = VekVector3{100.0f + 10.0f * float(i), 0.0f, 0.0f};
    carriers.push_back(std::make_unique<TestGameObject>(&TestGameObject::DefaultClass(), at));
    built += CommandPost::BuildPost(carriers.back().get(), &def) ? 1 : 0;
  }
  EXPECT_EQ(built, 10);  // slots 6 to 15
  EXPECT_TRUE(log.Contains("more than 16"));
  CommandPost::ForceIndex(16);
  EXPECT_EQ(CommandPost::BuildPost(&forced, &def), nullptr);
  EXPECT_TRUE(log.Contains("slot 16"));
}

TEST_F(RulesCommandPost, KeysRegionsAndTheTeamTally) {
  def.SetProperty(CommandPostClass::kCaptureTime, "12.5");
  def.SetProperty(CommandPostClass::kBleedValue, "x");  // does not parse: stays 100
  EXPECT_FLOAT_EQ(def.captureTime, 12.5f);
  EXPECT_EQ(def.bleedWeight, 100);

  VuvRegionDesc named;
  named.typeHash = VuvRegion::kBoxHash;
  named.nameHash = VekHash("post_test_region").Get();
  VuvRegion region(named);

  TestGameObject a, b, c;
  CommandPost& before = Post(a, 1);
  before.SetProperty(CommandPost::kRegionRadius, "8");
  ASSERT_NE(before.GetCaptureRegion(), nullptr);
  EXPECT_FLOAT_EQ(before.GetCaptureRegion()->GetSize().w, 8.0f);
  before.SetProperty(CommandPost::kCaptureRegion, "post_test_region");
  EXPECT_EQ(before.GetCaptureRegion(), &region);
  EXPECT_NE(before.GetControlRegion(), nullptr);

  CommandPost& after = Post(b, 2);
  after.SetProperty(CommandPost::kCaptureRegion, "post_test_region");
  after.SetProperty(CommandPost::kRegionRadius, "0");  // ignored
  EXPECT_EQ(after.GetControlRegion(), nullptr);
  after.SetProperty(CommandPost::kRegionRadius, "8");
  EXPECT_EQ(after.GetCaptureRegion(), &region);
  EXPECT_NE(after.GetControlRegion(), nullptr);
  after.SetProperty(CommandPost::kBleedValue, "40");

  Post(c, 0);
  EXPECT_EQ(CommandPost::TallyFor(1).score, 101);
  EXPECT_EQ(CommandPost::TallyFor(1).held, 1);
  EXPECT_EQ(CommandPost::TallyFor(2).score, 41);
  EXPECT_EQ(CommandPost::TallyFor(3).score, 1);
  EXPECT_EQ(CommandPost::TallyFor(3).held, 0);
}

// The turn's tally for all teams at once gives each team what its own tally gives, and says
// whether the world has posts at all.
TEST_F(RulesCommandPost, TheTallyOfAllTeamsIsEachTeamsOwn) {
  const auto expectEach = [](bool anyPost) {
    Team::PostTally all[Team::kTeamCount];
    CommandPost::TallyAll(all);
    for (int team = 1; team < Team::kTeamCount; ++team) {
      SCOPED_TRACE(team);
      const Team::PostTally own = CommandPost::TallyFor(team);
      EXPECT_EQ(all[team].score, own.score);
      EXPECT_EQ(all[team].held, own.held);
      EXPECT_EQ(all[team].anyPost, anyPost);
    }
  };
  {
    SCOPED_TRACE("no posts");
    expectEach(false);
  }
  TestGameObject a, b, c, d, e;
  const int teams[] = {1, 2, 0, 1, 5};
  TestGameObject* carriers[] = {&a, &b, &c, &d, &e};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i + 1);
    const std::string weight = std::to_string(10 * i + 7);
    Post(*carriers[i], teams[i]).SetProperty(CommandPost::kBleedValue, weight.c_str());
    expectEach(true);
  }
}

// The bots' weights per side: 100 unless the definition says otherwise, copied into each post.
TEST_F(RulesCommandPost, AttackAndDefendValuesPerSideAreCopiedIntoThePosts) {
  def.SetProperty(CommandPostClass::kAttackValueKeys[Team::kDru], "30");
  def.SetProperty(CommandPostClass::kDefendValueKeys[Team::kTam], "0");
  def.SetProperty(CommandPostClass::kAttackValueKeys[Team::kTam], "many");  // stays 100
  TestGameObject carrier;
  const CommandPost& post = Post(carrier, 1);
  const float attack[] = {100.0f, 100.0f, 30.0f, 100.0f, 100.0f, 100.0f};
  const float defend[] = {100.0f, 0.0f, 100.0f, 100.0f, 100.0f, 100.0f};
  for (int side = 0; side < CommandPostClass::kSideCount; ++side) {
    EXPECT_EQ(post.GetStrategicAttackValue(side), attack[side]) << side;
    EXPECT_EQ(post.GetStrategicDefendValue(side), defend[side]) << side;
  }
}

// The bleed weight and the AI values are "%d" numbers: a leading zero does not make them octal
// and a "0x" does not make them hex, as it does for the post number, a "%i" number.
TEST_F(RulesCommandPost, DecimalKeysKeepLeadingZerosDecimal) {
  struct Case {
    uint32_t key;
    const char* value;
    const int* field;
    int read;
  };
  const Case definitionCases[] = {
      {CommandPostClass::kBleedValue, "010", &def.bleedWeight, 10},
      {CommandPostClass::kAttackValueKeys[Team::kDru], "0x20", &def.attackValue[Team::kDru], 0},
      {CommandPostClass::kDefendValueKeys[Team::kKel], "-012", &def.defendValue[Team::kKel], -12},
  };
  for (const Case& c : definitionCases) {
    def.SetProperty(c.key, c.value);
    EXPECT_EQ(*c.field, c.read) << c.value;
  }

  TestGameObject held, spare;
  CommandPost& post = Post(held, 1);
  EXPECT_EQ(post.GetBleedWeight(), 10);
  EXPECT_EQ(post.GetStrategicAttackValue(Team::kDru), 0.0f);
  post.SetProperty(CommandPost::kBleedValue, "030");
  post.SetProperty(CommandPost::kPostNumber, "010");  // "%i": octal
  Post(spare, 2).SetProperty(CommandPost::kPostNumber, "0x10");
  EXPECT_EQ(CommandPost::TallyFor(1).score, 30);
  EXPECT_EQ(post.GetPostNumber(), 8);
  EXPECT_EQ(CommandPost::FindPostByObject(&spare)->GetPostNumber(), 16);
}

// An instance's own keys: its control and kill regions by name, its AI values per side (a
// value that does not read keeps the definition's) and the AI ban bits of values of 1 or more.
TEST_F(RulesCommandPost, InstanceKeysSetRegionsAIValuesAndBans) {
  VuvRegionDesc named;
  named.typeHash = VuvRegion::kBoxHash;
  named.nameHash = VekHash("post_key_region").Get();
  VuvRegion region(named);
  TestGameObject carrier;
  CommandPost& post = Post(carrier, 1);
  struct Case {
    uint32_t key;
    const char* value;
  };
  const Case cases[] = {
      {CommandPost::kControlRegion, "post_key_region"},
      {CommandPost::kKillRegion, "post_key_region"},
      {CommandPostClass::kAttackValueKeys[Team::kDru], "30"},
      {CommandPostClass::kDefendValueKeys[Team::kTam], "0"},
      {CommandPostClass::kAttackValueKeys[Team::kTam], "many"},
      {CommandPost::kAIBanKeys[0], "1"},  // soldiers
      {CommandPost::kAIBanKeys[5], "2"},  // flyers
      {CommandPost::kAIBanKeys[1], "0"},  // hovers: not banned
  };
  for (const Case& c : cases) post.SetProperty(c.key, c.value);
  EXPECT_EQ(post.GetControlRegion(), &region);
  EXPECT_EQ(post.GetKillRegion(), &region);
  EXPECT_EQ(post.GetStrategicAttackValue(Team::kDru), 30.0f);
  EXPECT_EQ(post.GetStrategicDefendValue(Team::kTam), 0.0f);
  EXPECT_EQ(post.GetStrategicAttackValue(Team::kTam), 100.0f);
  EXPECT_EQ(post.GetStrategicBan(), 1u | 32u);
  post.SetProperty(CommandPost::kKillRegion, "no_such_region");
  EXPECT_EQ(post.GetKillRegion(), nullptr);
}

// Destroying a post with a kill region sets off fifteen explosions inside the region and
// kills what stands in it, once.
TEST_F(RulesCommandPost, AKilledPostBlowsUpItsKillRegion) {
  ASSERT_TRUE(CollisionManager::Create(VekVector3(-1024.0f, 0.0f, -1024.0f),
                                       VekVector3(1024.0f, 0.0f, 1024.0f)));
  ASSERT_TRUE(TriggerRegionManager::Create());
  RecordingEffectClass big, medium, small;
  const char* names[] = {"explosion", "med_explosion", "small_explosion"};
  RecordingEffectClass* kinds[] = {&big, &medium, &small};
  for (int i = 0; i < 3; ++i) SKEffect::s_EffectClasses.Add(VekHash(names[i]).Get(), kinds[i]);
  VuvRegionDesc desc;
  desc.matrix.SetTranslation(VekVector3(50.0f, 0.0f, 0.0f));
  desc.size = VekVector4(6.0f, 2.0f, 4.0f, 7.5f);  // w: the bounding radius
  desc.typeHash = VuvRegion::kBoxHash;
  desc.nameHash = VekHash("post_kill_region").Get();
  VuvRegion region(desc);
  TestGameObject inside, outside;
  std::vector<std::unique_ptr<TestSphereBody>> bodies;
  for (auto [unit, x] : {std::pair{&inside, 52.0f}, std::pair{&outside, 70.0f}}) {
    unit->matrix.Reset();
    unit->matrix.SetTranslation(VekVector3(x, 0.0f, 0.0f));
    unit->SetMaxHealth(100.0f);
    unit->SetCurHealth(100.0f, false, nullptr);
    unit->SetAlive(true);
    bodies.push_back(std::make_unique<TestSphereBody>(unit, unit->matrix.GetTranslation(), 0.5f));
    unit->collision = bodies.back().get();
    CollisionManager::AddSoftBody(bodies.back().get());
  }
  TestGameObject carrier;
  CommandPost& post = Post(carrier, 1);
  post.SetProperty(CommandPost::kKillRegion, "post_kill_region");
  post.Kill();
  EXPECT_FALSE(inside.IsAlive());
  EXPECT_TRUE(outside.IsAlive());
  int explosions = 0;
  for (const RecordingEffectClass* kind : kinds) {
    explosions += kind->GetBuiltCount();
    for (int i = 0; i < kind->GetBuiltCount(); ++i) {
      const VekVector3 at = kind->GetBuilt(i)->GetMatrix().GetTranslation();
      EXPECT_LE(std::fabs(at.x - 50.0f), 6.0f);
      EXPECT_LE(std::fabs(at.y), 2.0f);
      EXPECT_LE(std::fabs(at.z), 4.0f);
    }
  }
  EXPECT_EQ(explosions, CommandPost::kKillRegionExplosions);

  // The client copy of a post, in the world a network player sees: its destruction shows the
  // same explosions, while the message stays the host's.
  gRaised.clear();
  Thread::EnterClient();
  TestGameObject copyCarrier;
  CommandPost& copy = Post(copyCarrier, 1);
  copy.SetProperty(CommandPost::kKillRegion, "post_kill_region");
  copy.Kill();
  Thread::LeaveClient();
  explosions = 0;
  for (const RecordingEffectClass* kind : kinds) explosions += kind->GetBuiltCount();
  EXPECT_EQ(explosions, 2 * CommandPost::kKillRegionExplosions);
  EXPECT_TRUE(gRaised.empty());
  for (const char* name : names) SKEffect::s_EffectClasses.Remove(VekHash(name).Get());
  Thread::Reset();
  TriggerRegionManager::Destroy();
  bodies.clear();
  CollisionManager::Destroy();
}

TEST_F(RulesCommandPost, SpawnPointsStayWithinTheAnnouncedCount) {
  def.SetProperty(CommandPostClass::kSpawnPoint, "1 2 3 90");  // before a count: ignored
  EXPECT_TRUE(def.spawnPoints.empty());
  def.SetProperty(CommandPostClass::kSpawnPointCount, "2");
  def.SetProperty(CommandPostClass::kSpawnPoint, "1 2 3 180");
  def.SetProperty(CommandPostClass::kSpawnPoint, "4");
  LogCapture log;
  def.SetProperty(CommandPostClass::kSpawnPoint, "7 7 7 0");
  EXPECT_TRUE(log.Contains("refused"));
  ASSERT_EQ(def.spawnPoints.size(), 2u);
  EXPECT_FLOAT_EQ(def.spawnPoints[0].position.z, 3.0f);
  EXPECT_NEAR(def.spawnPoints[0].rotation.y, 1.0f, 1e-6f);  // half of 180 degrees about +Y
  EXPECT_FLOAT_EQ(def.spawnPoints[1].position.x, 4.0f);
  EXPECT_FLOAT_EQ(def.spawnPoints[1].rotation.w, 1.0f);
}

TEST_F(RulesCommandPost, SpawnQueueTicketsAndSpawnRights) {
  TestGameObject carrier;
  CommandPost& post = Post(carrier, 1);
  for (int i = 0; i < 2; ++i) post.PushSpawnQueue(true, true);
  for (int i = 0; i < 3; ++i) post.PushSpawnQueue(false, true);
  EXPECT_EQ(post.PushSpawnQueue(true, true), 2);   // behind the two players
  EXPECT_EQ(post.PushSpawnQueue(false, true), 6);  // behind three bots and the three players
  EXPECT_EQ(post.PopSpawnQueue(false, true), 3 + 3);
  EXPECT_EQ(post.PopSpawnQueue(true, true), 2);
  EXPECT_EQ(post.PushSpawnQueue(true, false), 0);  // the ally half counts on its own

  // Owners spawn at the definition's points; a friend of the owners needs an ally path.
  EXPECT_FALSE(post.CanTeamSpawnHere(1));
  def.SetProperty(CommandPostClass::kSpawnPointCount, "1");
  def.SetProperty(CommandPostClass::kSpawnPoint, "0 0 0 0");
  EXPECT_TRUE(post.CanTeamSpawnHere(1));
  TeamManager::GetTeam(1)->SetAffiliation(3, 1);
  EXPECT_FALSE(post.CanTeamSpawnHere(3));
  EXPECT_FALSE(post.CanTeamSpawnHere(2));
  TestGameObject neutral;
  EXPECT_FALSE(Post(neutral, 0).CanTeamSpawnHere(1));  // a neutral post admits nobody
}

// Every turn of a post ends with its spawn queue counters in the high value checks: a run whose
// queues differ from the recorded one's parts from it there.
TEST_F(RulesCommandPost, EachTurnChecksTheSpawnQueues) {
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  VekStateFolder::Set(folder.Path().c_str());
  struct Cleanup {
    ~Cleanup() {
      VekValues::End();
      VekValues::Reset();
      VekStateFolder::Set(nullptr);
      CommandPost::Destroy();  // the posts leave the turn list before it is emptied
      Thread::Reset();
    }
  } cleanup;
  TestGameObject carrier;
  CommandPost& post = Post(carrier, 1);
  auto run = [&post](VekValuesMode mode, int allyBots) {
    VekValues::Begin(kValuesOff, kValuesOff, mode);
    post.PushSpawnQueue(true, true);
    for (int i = 0; i < allyBots; ++i) post.PushSpawnQueue(false, false);
    Thread::UpdateAll(0.5f, false, false);
    const int records = VekValues::Get(kValuesHigh)->RecordCount();
    const int mismatches = VekValues::Get(kValuesHigh)->MismatchCount();
    for (int i = 0; i < allyBots; ++i) post.PopSpawnQueue(false, false);
    post.PopSpawnQueue(true, true);
    VekValues::End();
    VekValues::Reset();  // the next run reads this one's cycle
    return std::pair(records, mismatches);
  };
  EXPECT_EQ(run(kValuesWrite, 2), std::pair(4, 0));
  EXPECT_EQ(run(kValuesCompare, 2), std::pair(4, 0));
  EXPECT_EQ(run(kValuesCompare, 3).second, 1);
}

TEST_F(RulesCommandPost, HardpointPatternsFormatOneIntegerOnly) {
  struct Case {
    const char* pattern;
    bool safe;
  };
  const Case cases[] = {
      {"hp_spawn_%d", true},  {"hp_%02i_spawn", true}, {"%-3d", true},
      {"hp_spawn", false},    {"hp_%s", false},        {"hp_%d_%d", false},
      {"hp_%d%%", false},     {"hp_%.2d", false},      {"hp_%n", false},
      {"hp_%", false},        {"%ld", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CommandPostClass::IsBonePattern(c.pattern), c.safe) << c.pattern;
  }
  def.SetProperty(CommandPostClass::kSpawnPointCount, "2");
  def.SetProperty(CommandPostClass::kSpawnPoint, "1 2 3");
  LogCapture log;
  def.SetProperty(CommandPostClass::kSpawnPointHardpoints, "hp_%s_%n 4");
  def.SetProperty(CommandPostClass::kSpawnPointHardpoints, "hp_%d 100000");
  def.SetProperty(CommandPostClass::kSpawnPointHardpoints, "hp_%d 4294967299");  // not read as 3
  EXPECT_EQ(log.Count(), 4u);  // the last: the count refused, then the line
  EXPECT_EQ(def.spawnPoints.size(), 1u);  // refused patterns leave the points
  def.SetProperty(CommandPostClass::kSpawnPointHardpoints, "hp_spawn_%d 3");
  EXPECT_TRUE(def.spawnPoints.empty());  // without a model no bone is found
  EXPECT_EQ(def.spawnPointCapacity, 3);
}

TEST_F(RulesCommandPost, PointsInTheCaptureRegionStayOffTheFootprintWithinBoundedDraws) {
  VuvRegionDesc sphere;
  sphere.typeHash = VuvRegion::kSphereHash;
  sphere.size.w = 10.0f;
  const VuvRegion region(sphere);
  VekMatrix carrier;
  carrier.Reset();
  const VekVector3 small[2] = {{-2.0f, 0.0f, -2.0f}, {2.0f, 5.0f, 2.0f}};
  float farthest = 0.0f;
  for (int i = 0; i < 200; ++i) {
    const VekVector3 p = CommandPost::DrawPointInRegion(region, carrier, &small[0], &small[1]);
    const float d = std::sqrt(p.x * p.x + p.z * p.z);
    EXPECT_TRUE(std::fabs(p.x) >= 2.0f || std::fabs(p.z) >= 2.0f) << p.x << " " << p.z;
    farthest = std::max(farthest, d);
  }
  EXPECT_GT(farthest, 11.0f);     // asin reaches beyond the radius...
  EXPECT_LE(farthest, 15.7080f);  // ...up to pi/2 times it

  // A region wholly inside the footprint: 32 draws of two values each, then the last point.
  const VekVector3 huge[2] = {{-100.0f, 0.0f, -100.0f}, {100.0f, 5.0f, 100.0f}};
  VekRandom::_Sim.SetState(77u);
  VekRandom expected(77u);
  for (int i = 0; i < 2 * CommandPost::kRegionDrawTries - 2; ++i) expected.GetFloat();
  const float a = 6.2831853f * expected.GetFloat();
  const float d = std::asin(expected.GetFloat()) * 10.0f;
  const VekVector3 last = CommandPost::DrawPointInRegion(region, carrier, &huge[0], &huge[1]);
  EXPECT_EQ(VekRandom::_Sim.GetState(), expected.GetState());
  EXPECT_FLOAT_EQ(last.x, d * std::cos(a));
  EXPECT_FLOAT_EQ(last.z, d * std::sin(a));
}

TEST_F(RulesCommandPost, MatrixInCaptureRegionDropsToTheGround) {
  TestGameObject carrier;
  CommandPost& post = Post(carrier, 1);
  const VekMatrix without = post.GetMatrixInCaptureRegion();
  EXPECT_FLOAT_EQ(without.GetTranslation().y, -8.0f);  // no region, no ground: 8 below
  post.SetProperty(CommandPost::kRegionRadius, "4");
  const VekMatrix m = post.GetMatrixInCaptureRegion();
  const VekVector3& t = m.GetTranslation();
  EXPECT_LE(std::sqrt(t.x * t.x + t.z * t.z), 4.0f * 1.5708f);
  EXPECT_FLOAT_EQ(t.y, -8.0f);
  EXPECT_NEAR(m.GetYAxis().y, 1.0f, 1e-6f);  // a turn about Y keeps it upright
}

// A spawn point whose line from the carrier's centre passes through a wall is pulled back to
// the wall; the matrix stays upright with the point's heading.
TEST_F(RulesCommandPost, SpawnMatrixStopsAtAWallOnTheLineFromTheCarrier) {
  ASSERT_TRUE(CollisionManager::Create(VekVector3(-100.0f, 0.0f, -100.0f),
                                       VekVector3(100.0f, 0.0f, 100.0f)));
  StaticBox wall(VekVector3{3.0f, 3.0f, 0.25f}, VekVector3{0.0f, 1.0f, 5.0f});
  ASSERT_TRUE(wall.added);

  def.SetProperty(CommandPostClass::kSpawnPointCount, "1");
  def.SetProperty(CommandPostClass::kSpawnPoint, "0 0 10 90");
  TestGameObject carrier;
  CommandPost& post = Post(carrier, 1);
  const VekMatrix m = post.GetMatrixOnSpawnPath(false);
  EXPECT_NEAR(m.GetTranslation().z, 4.75f, 1e-3f);
  EXPECT_NEAR(m.GetYAxis().y, 1.0f, 1e-6f);
  EXPECT_NEAR(m.GetZAxis().x, 1.0f, 1e-5f);  // turned 90 degrees about +Y
  // An ally without an ally path gets the carrier's matrix, upright.
  EXPECT_NEAR(post.GetMatrixOnSpawnPath(true).GetTranslation().z, 0.0f, 1e-6f);
  // The line starts at the centre of the carrier's body, not at its matrix: from a centre high
  // above its foot the line passes over the wall.
  for (const float height : {0.5f, 10.0f}) {
    SCOPED_TRACE(height);
    collision_test::TestObject body(kCollisionStatic, nullptr);
    body.GetGridEntry().SetCollisionCenter(VekVector3{0.0f, height, 0.0f});
    carrier.collision = &body;
    EXPECT_NEAR(post.GetMatrixOnSpawnPath(false).GetTranslation().z, height < 5.0f ? 4.75f : 10.0f, 1e-3f);
    carrier.collision = nullptr;
  }
  wall.object.RemoveFromCollisionManager();
  CollisionManager::Destroy();
}

// Spawn paths by name: owners spawn on the spawn path's points, settled on the floor under a
// roof; a friend of the owners only on the ally spawn path; a path without points is none.
TEST_F(RulesCommandPost, SpawnPathsSettleUnderARoofAndAdmitAllies) {
  ASSERT_TRUE(CollisionManager::Create(VekVector3(-100.0f, 0.0f, -100.0f),
                                       VekVector3(100.0f, 0.0f, 100.0f)));
  // A floor and a roof above the path's point.
  StaticBox floor(VekVector3{3.0f, 0.25f, 3.0f}, VekVector3{0.0f, 0.0f, 20.0f});
  StaticBox roof(VekVector3{3.0f, 0.25f, 3.0f}, VekVector3{0.0f, 4.0f, 20.0f});
  ASSERT_TRUE(floor.added && roof.added);
  VuvPath::Add(VekHash("post_spawn").Get(), {{0.0f, 1.0f, 20.0f}});
  VuvPath::Add(VekHash("ally_spawn").Get(), {{50.0f, 2.0f, 0.0f}, {50.0f, 2.0f, 0.0f}});
  VuvPath::Add(VekHash("empty_path").Get(), {});

  TestGameObject carrier;
  CommandPost& post = Post(carrier, 1);
  TeamManager::GetTeam(1)->SetAffiliation(3, 1);
  post.SetProperty(CommandPost::kSpawnPath, "empty_path");
  post.SetProperty(CommandPost::kAllySpawnPath, "empty_path");
  EXPECT_FALSE(post.CanTeamSpawnHere(1));
  EXPECT_FALSE(post.CanTeamSpawnHere(3));
  EXPECT_NEAR(post.GetMatrixOnSpawnPath(false).GetTranslation().z, 0.0f, 1e-6f);

  post.SetProperty(CommandPost::kSpawnPath, "post_spawn");
  post.SetProperty(CommandPost::kAllySpawnPath, "ally_spawn");
  EXPECT_TRUE(post.CanTeamSpawnHere(1));
  EXPECT_TRUE(post.CanTeamSpawnHere(3));
  EXPECT_FALSE(post.CanTeamSpawnHere(2));
  // Up to 0.1 below the roof's underside (3.75), then down to the floor's top (0.25).
  const VekMatrix m = post.GetMatrixOnSpawnPath(false);
  EXPECT_NEAR(m.GetTranslation().x, 0.0f, 1e-4f);
  EXPECT_NEAR(m.GetTranslation().y, 0.25f, 1e-3f);
  EXPECT_NEAR(m.GetTranslation().z, 20.0f, 1e-4f);
  EXPECT_NEAR(m.GetYAxis().y, 1.0f, 1e-6f);
  // Nothing above or below the ally path's points: the point itself.
  const VekMatrix ally = post.GetMatrixOnSpawnPath(true);
  EXPECT_NEAR(ally.GetTranslation().x, 50.0f, 1e-4f);
  EXPECT_NEAR(ally.GetTranslation().y, 2.0f, 1e-4f);

  floor.object.RemoveFromCollisionManager();
  roof.object.RemoveFromCollisionManager();
  CollisionManager::Destroy();
  VuvPath::ClearPaths();
}

namespace {

std::vector<uint32_t> gHeard;   // voice-overs played
std::vector<uint32_t> gPostSoundsPlayed;  // sounds played fire-and-forget

uint32_t H(const char* name) { return VekHash(name).Get(); }

}  // namespace

// The progress voice: the capture sound while one team works, the contested sound while
// several do, silence for nobody and once the change completes. The owner loop follows the
// owner's side; a neutral post keeps the old loop. Messages play their stream for the local
// player's side, with the definition's captured or lost sound.
TEST_F(RulesCommandPost, ProgressSoundsOwnerLoopAndVoiceOvers) {
  const std::pair<uint32_t, const char*> keys[] = {
      {CommandPostClass::kCaptureSound, "cp_capture"},
      {CommandPostClass::kContestedSound, "cp_contested"},
      {CommandPostClass::kNeutralizeSound, "cp_neutralize"},
      {CommandPostClass::kCapturedSound, "cp_captured"},
      {CommandPostClass::kLostSound, "cp_lost"},
      {CommandPostClass::kOwnerLoopSound, "dru dru_loop"},
      {CommandPostClass::kOwnerLoopSound, "tam tam_loop"},
      {CommandPostClass::kOwnerLoopSound, "tam"},  // one word: ignored
  };
  for (const auto& [key, text] : keys) def.SetProperty(key, text);
  // The owner loops wait for their first play to be looked up (their banks load later).
  EXPECT_EQ(def.ownerLoop[Team::kTam].GetPropertiesType(), GameSound::kDeferred);
  EXPECT_EQ(def.ownerLoop[Team::kTam].GetPropertiesHashID(), H("tam_loop"));
  TeamManager::GetTeam(1)->SetName("tam");
  TeamManager::GetTeam(2)->SetName("dru");
  gHeard.clear();
  gPostSoundsPlayed.clear();
  VoiceOverManager::sVoiceOverPlayed = [](uint32_t id) { gHeard.push_back(id); };
  GameSound::sPlayObserver = [](const GameSound& s, const VekVector3*, const VekVector3*, const Snd::VoiceVirtual*) {
    gPostSoundsPlayed.push_back(s.GetID());
  };

  TestGameObject carrier;
  CommandPost& post = Post(carrier, 0);
  post.SetProperty(0x13AD1EA0, "tam_hears_tam_captured");  // VoTamTamCaptured
  post.SetProperty(0xC0FC4645, "tam_hears_dru_lost");      // VoTamDruLost
  post.SetProperty(0x6F900A76, "dru_hears_dru_active");    // VoDruDruActive
  EXPECT_EQ(post.GetVoiceOverID(Team::kTam, Team::kDru, CommandPost::kStreamLost),
            H("tam_hears_dru_lost"));
  EXPECT_EQ(post.GetVoiceOverID(Team::kDru, Team::kDru, CommandPost::kStreamActive),
            H("dru_hears_dru_active"));
  EXPECT_EQ(post.GetVoiceOverID(Team::kVor, Team::kTam, CommandPost::kStreamLost), 0u);

  auto progress = [&] {
    return post.GetProgressSound().IsPlaying() ? post.GetProgressSound().GetPlayingID() : 0u;
  };
  post.Advance(0.5f, Units(1, 1));
  EXPECT_EQ(progress(), H("cp_capture"));
  CommandPost::Tally contested = Units(1, 1);
  contested.counts[2] = 1;
  contested.capturingTeam = -1;
  post.Advance(0.5f, contested);
  EXPECT_EQ(progress(), H("cp_contested"));
  post.Advance(0.5f, CommandPost::Tally{});
  EXPECT_EQ(progress(), 0u);
  EXPECT_GT(TurnsToChange(post, Units(1, 1)), 0);
  EXPECT_EQ(progress(), 0u);
  EXPECT_EQ(gHeard, std::vector<uint32_t>{H("tam_hears_tam_captured")});
  EXPECT_EQ(gPostSoundsPlayed, (std::vector<uint32_t>{H("tam_hears_tam_captured"), H("cp_captured")}));

  // The carrier's change of team reaches the post.
  post.SetTeam(0, 1);
  EXPECT_TRUE(post.GetOwnerLoop().IsPlaying());
  EXPECT_EQ(post.GetOwnerLoop().GetPlayingID(), H("tam_loop"));
  post.SetTeam(1, 1);  // no change
  EXPECT_EQ(post.GetOwnerLoop().GetPlayingID(), H("tam_loop"));

  // Team 2 neutralizes it: the neutralize sound, then "lost" for team 1's side.
  gHeard.clear();
  gPostSoundsPlayed.clear();
  post.Advance(0.5f, Units(2, 1));
  EXPECT_EQ(progress(), H("cp_neutralize"));
  EXPECT_GT(TurnsToChange(post, Units(2, 1)), 0);
  EXPECT_EQ(post.GetTeam(), 0);
  EXPECT_EQ(progress(), 0u);
  EXPECT_EQ(gHeard, std::vector<uint32_t>{});  // tam hears no "tam lost" entry: none was set
  EXPECT_EQ(gPostSoundsPlayed, std::vector<uint32_t>{H("cp_lost")});
  post.SetTeam(1, 0);
  EXPECT_FALSE(post.GetOwnerLoop().IsPlaying());
  EXPECT_EQ(post.GetOwnerLoopSound(), H("tam_loop"));  // kept for the next update
  post.SetTeam(0, 2);
  EXPECT_EQ(post.GetOwnerLoop().GetPlayingID(), H("dru_loop"));

  // A disabled voice-over manager silences the posts, and so does the end of the game.
  VoiceOverManager::Create();
  VoiceOverManager::sLocalPlayerTeam = [](int which) { return which == 0 ? 1 : -1; };
  gHeard.clear();
  post.PlayVoiceOver(Team::kTam, CommandPost::kStreamCaptured);
  EXPECT_TRUE(gHeard.empty());
  VoiceOverManager::Get()->Enable(true);
  post.PlayVoiceOver(Team::kTam, CommandPost::kStreamCaptured);
  EXPECT_EQ(gHeard, std::vector<uint32_t>{H("tam_hears_tam_captured")});
  GameHooks::isGameOver = [] { return true; };
  post.PlayVoiceOver(Team::kTam, CommandPost::kStreamCaptured);
  EXPECT_EQ(gHeard.size(), 1u);
  GameHooks::Reset();
  VoiceOverManager::Destroy();
  VoiceOverManager::sLocalPlayerTeam = nullptr;
  VoiceOverManager::sVoiceOverPlayed = nullptr;
  GameSound::sPlayObserver = nullptr;
  Thread::Reset();
}

// A capture or a loss that a player brought about plays the listening side's music for it; one

// A voice-over stream placed in the world speaks from the post's carrier; any other plays without
// a position. Team 1 ("tam") neutralizes team 2's post ("lost", a flat stream) and captures it
// ("captured", a positional stream).
struct HeardVoice {
  uint32_t id;
  bool placed;
  VekVector3 at;
};
std::vector<HeardVoice> gHeardVoices;

TEST_F(RulesCommandPost, APositionalVoiceOverStreamSpeaksFromTheCarrier) {
  ChunkWriter w;
  SoundConfigWriter config(w);
  config.BeginConfig();
  for (const auto& [name, placed] : {std::pair{"vo_near", true}, std::pair{"vo_flat", false}}) {
    config.BeginObject(Snd::Key::kTypeSoundStream);
    config.Word(Snd::Key::kName, H(name));
    if (placed) config.Float(Snd::Key::kMode3D, 1.0f);
    config.EndObject();
  }
  config.EndConfig();
  ReadSavedChunk(w, [](VekFileChunk& chunk) {
    Snd::EngineBase::LoadConfiguration(chunk, "test", false, nullptr, 0);
  });
  TeamManager::GetTeam(1)->SetName("tam");
  TeamManager::GetTeam(2)->SetName("dru");
  gHeardVoices.clear();
  GameSound::sPlayObserver = [](const GameSound& s, const VekVector3* at, const VekVector3*,
                                const Snd::VoiceVirtual*) {
    gHeardVoices.push_back({s.GetID(), at != nullptr, at ? *at : VekVector3{}});
  };
  TestGameObject carrier;
  carrier.matrix.Reset();
  carrier.matrix.SetTranslation(VekVector3(30.0f, 2.0f, 40.0f));
  CommandPost& post = Post(carrier, 2);
  post.SetProperty(0x13AD1EA0, "vo_near");  // VoTamTamCaptured
  post.SetProperty(0xC0FC4645, "vo_flat");  // VoTamDruLost
  EXPECT_GT(TurnsToChange(post, Units(1, 1)), 0);  // neutralized
  EXPECT_GT(TurnsToChange(post, Units(1, 1)), 0);  // captured
  ASSERT_EQ(gHeardVoices.size(), 2u);
  EXPECT_EQ(gHeardVoices[0].id, H("vo_flat"));
  EXPECT_FALSE(gHeardVoices[0].placed);
  EXPECT_EQ(gHeardVoices[1].id, H("vo_near"));
  ASSERT_TRUE(gHeardVoices[1].placed);
  EXPECT_EQ(gHeardVoices[1].at.x, 30.0f);
  EXPECT_EQ(gHeardVoices[1].at.y, 2.0f);
  EXPECT_EQ(gHeardVoices[1].at.z, 40.0f);
  GameSound::sPlayObserver = nullptr;
  Snd::SoundStream::Properties::DestroyAll();
  Thread::Reset();
}

// The capture sound rises from 0.9 toward 1.0 as the capture goes on (the default pitch range),
// the neutralize sound falls from 1.0 toward 0.9; the contested sound plays at its own pitch.
TEST_F(RulesCommandPost, ProgressSoundsPitchFollowsTheProgress) {
  def.SetProperty(CommandPostClass::kCaptureSound, "cp_capture");
  def.SetProperty(CommandPostClass::kContestedSound, "cp_contested");
  def.SetProperty(CommandPostClass::kNeutralizeSound, "cp_neutralize");
  TestGameObject neutral, owned;
  CommandPost& capture = Post(neutral, 0);
  CommandPost& neutralize = Post(owned, 1);
  struct Case {
    CommandPost* post;
    int team;
    float dt;
    float pitch;
  };
  const Case cases[] = {
      {&capture, 1, 2.5f, 0.925f},     // 2.5 of 10 s
      {&capture, 1, 5.0f, 0.975f},     // 7.5 of 10 s
      {&neutralize, 2, 1.5f, 0.975f},  // 1.5 of 6 s: a quarter gone
      {&neutralize, 2, 1.5f, 0.95f},   // half
  };
  for (const Case& c : cases) {
    c.post->Advance(c.dt, Units(c.team, 1));
    EXPECT_FLOAT_EQ(c.post->GetProgressSound().GetPitch(), c.pitch) << c.team << " " << c.dt;
  }
  CommandPost::Tally contested = Units(1, 1);
  contested.counts[2] = 1;
  contested.capturingTeam = -1;
  capture.Advance(0.5f, contested);
  EXPECT_EQ(capture.GetProgressSound().GetPlayingID(), H("cp_contested"));
  EXPECT_FLOAT_EQ(capture.GetProgressSound().GetPitch(), 1.0f);
}
// that nobody is credited with plays none, and a side without an entry hears nothing.
TEST_F(RulesCommandPost, CapturedAndLostMusicFollowTheListenersSide) {
  def.SetProperty(CommandPostClass::kCapturedMusic, "tam tam_victory");
  def.SetProperty(CommandPostClass::kCapturedMusic, "dru dru_victory");
  def.SetProperty(CommandPostClass::kLostMusic, "tam tam_defeat");
  def.SetProperty(CommandPostClass::kLostMusic, "tam");             // one word: ignored
  def.SetProperty(CommandPostClass::kLostMusic, "nobody x_defeat");  // the locals: kept apart
  EXPECT_EQ(def.lostMusic[Team::kTam], H("tam_defeat"));
  EXPECT_EQ(def.lostMusic[Team::kLocals], H("x_defeat"));
  TeamManager::GetTeam(1)->SetName("tam");  // the listener without a voice-over manager
  TeamManager::GetTeam(2)->SetName("dru");
  static std::vector<uint32_t> music;
  music.clear();
  VoiceOverManager::sMusicPlay = [](uint32_t id) { music.push_back(id); };

  struct Step {
    int team;
    bool credited;
    std::vector<uint32_t> heard;
  };
  TestGameObject carrier;
  CommandPost& post = Post(carrier, 0);
  const Step steps[] = {
      {1, true, {H("tam_victory")}},  // tam takes the neutral post: tam's captured music
      {2, false, {}},                 // dru neutralizes it unaided: no music
      {2, true, {H("tam_victory")}},  // dru captures it: the listener (tam) hears its own entry
      {1, true, {H("tam_defeat")}},   // tam neutralizes dru's post: "lost" for the owner's side
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    music.clear();
    CommandPost::Tally tally = Units(steps[i].team, 1);
    tally.playerMask = steps[i].credited ? uint64_t{1} << 3 : 0;
    ASSERT_GT(TurnsToChange(post, tally), 0);
    EXPECT_EQ(music, steps[i].heard);
  }
  VoiceOverManager::sMusicPlay = nullptr;
  Thread::Reset();
}

// A capture's music is asked for only while its item is ready to play: right after it played
// and stopped, the item rests its minimum inactive time, and a capture then brings no music
// (asked for, it would wait and start long after the capture); once rested, the next one does.
class RulesPostMusic : public StreamFixture {
 protected:
  void SetUp() override {
    StreamFixture::SetUp();
    TeamManager::Init();
    CommandPost::Create();
    TeamManager::GetTeam(1)->SetName("tam");  // the listener without a voice-over manager
    TeamManager::GetTeam(2)->SetName("dru");
    WriteStream("tunes", {"win"}, 0.5f);
    ASSERT_NE(OpenSlot(), nullptr);
    LoadSets({{"win_set", "tunes", {"win"}, 1.0f, false, true}});
    ChunkWriter w;
    WriteMusic(w, {{.name = Id("tam_win"), .stream = Id("win_set"), .priority = 1.0f, .fadeIn = 0.25f,
                    .fadeOut = 0.25f, .minInactiveTime = 2.0f}});
    WithChunk(w, [](VekFileChunk& c) { Music::Load(c); });
    def.SetProperty(CommandPostClass::kCapturedMusic, "tam tam_win");
    asked.clear();
    VoiceOverManager::sMusicPlay = [](uint32_t id) { asked.push_back(id); };
  }
  void TearDown() override {
    VoiceOverManager::sMusicPlay = nullptr;
    CommandPost::Destroy();
    TeamManager::Init();
    Thread::Reset();
    Music::DestroyAll();
    StreamFixture::TearDown();
  }
  // Frames of the engine and the music.
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) {
      out.Frame();
      Music::UpdateAll(OfflineSound::kFrameSeconds);
    }
  }
  // A unit of the team, ridden by player 3, stays on the post until it changes hands.
  static void ChangeHands(CommandPost& post, int team) {
    CommandPost::Tally tally = Units(team, 1);
    tally.playerMask = uint64_t{1} << 3;
    const int before = post.GetTeam();
    for (int turn = 0; turn < 100 && post.GetTeam() == before; ++turn) post.Advance(0.5f, tally);
  }
  CommandPostClass def;
  static inline std::vector<uint32_t> asked;
};

TEST_F(RulesPostMusic, ACaptureAsksForItsMusicOnlyOnceTheItemHasRested) {
  TestGameObject carrier;
  carrier.SetTeam(0);
  carrier.SetPerceivedTeam(0);
  CommandPost* post = CommandPost::BuildPost(&carrier, &def);
  ASSERT_NE(post, nullptr);
  post->Respawn();
  const uint32_t win = Id("tam_win");
  GameMusic tune;
  tune.SetID("tam_win");
  ChangeHands(*post, 1);  // loaded rested: tam's capture brings it
  EXPECT_EQ(asked, std::vector<uint32_t>{win});

  tune.Play();  // it plays, and stops
  Run(20);
  ASSERT_EQ(Music::FindByHash(win)->GetState(), Music::kPlaying);
  tune.Stop();
  Run(30);
  ASSERT_EQ(Music::FindByHash(win)->GetState(), Music::kStopped);
  asked.clear();
  ChangeHands(*post, 2);  // dru neutralizes it (no lost music is set)
  ChangeHands(*post, 2);  // and captures it: tam's captured music, still resting
  EXPECT_EQ(post->GetTeam(), 2);
  EXPECT_TRUE(asked.empty());

  Run(120);  // two seconds of rest
  ChangeHands(*post, 1);
  ChangeHands(*post, 1);
  EXPECT_EQ(post->GetTeam(), 1);
  EXPECT_EQ(asked, std::vector<uint32_t>{win});
}

// The hologram stands at the carrier, hides once a capture or neutralization is within the
// hide lead of completing, and comes back wearing the new owner's model and team; a killed post
// switches it off, and a network host's own world makes none.
TEST_F(RulesCommandPost, HologramHidesBeforeAChangeAndComesBackInTheOwnersColours) {
  auto* root = new EntityHologramClass(VekHash("hologram").Get());
  root->Derive(VekHash("post_holo").Get());
  struct Cleanup {
    ~Cleanup() {
      CommandPost::Destroy();  // the holograms go before their classes
      EntityClass::UnlinkAll();
      EntityHologramClass::Reset();
      GameHooks::Reset();
    }
  } cleanup;
  def.SetProperty(CommandPostClass::kHoloClass, "post_holo");
  ASSERT_NE(def.holoClass, nullptr);
  def.SetProperty(CommandPostClass::kHoloSideModel, "tam");            // one word: ignored
  def.SetProperty(CommandPostClass::kHoloSideModel, "nobody model");   // no such side
  EXPECT_EQ(std::count(std::begin(def.holoSideModel), std::end(def.holoSideModel), nullptr),
            CommandPostClass::kSideCount);
  VuvModel tamModel, druModel;
  def.holoSideModel[Team::kTam] = &tamModel;
  def.holoSideModel[Team::kDru] = &druModel;
  TeamManager::GetTeam(1)->SetName("tam");
  TeamManager::GetTeam(2)->SetName("dru");

  TestGameObject carrier;
  carrier.matrix.SetTranslation(VekVector3{5.0f, 0.0f, 7.0f});
  CommandPost& post = Post(carrier, 0);
  const EntityHologram* holo = post.GetHologram();
  ASSERT_NE(holo, nullptr);
  EXPECT_EQ(holo->GetStoredMatrix().GetTranslation(), (VekVector3{5.0f, 0.0f, 7.0f}));
  EXPECT_TRUE(holo->IsOn());

  // Capture time 10 s, hide lead 2 s: one unit hides it from 8 s of progress.
  int shownTurns = 0;
  while (holo->IsOn() && shownTurns < 40) {
    post.Advance(0.5f, Units(1, 1));
    if (holo->IsOn()) ++shownTurns;
  }
  EXPECT_EQ(shownTurns, 15);
  EXPECT_EQ(post.GetTeam(), 0);
  EXPECT_EQ(TurnsToChange(post, Units(1, 1)), 5);
  post.Advance(0.5f, CommandPost::Tally{});
  EXPECT_TRUE(holo->IsOn());
  EXPECT_EQ(holo->GetModel(), &tamModel);
  EXPECT_EQ(holo->GetTeam(), 1);

  // Neutralize time 6 s: hidden from 4 s, and neutral afterwards with no side's model.
  shownTurns = 0;
  while (holo->IsOn() && shownTurns < 40) {
    post.Advance(0.5f, Units(2, 1));
    if (holo->IsOn()) ++shownTurns;
  }
  EXPECT_EQ(shownTurns, 7);
  EXPECT_EQ(TurnsToChange(post, Units(2, 1)), 4);
  EXPECT_EQ(holo->GetModel(), nullptr);
  EXPECT_EQ(holo->GetTeam(), 0);
  post.Advance(0.5f, CommandPost::Tally{});
  EXPECT_TRUE(holo->IsOn());
  post.Kill();
  EXPECT_FALSE(holo->IsOn());

  GameHooks::isNetworkPlay = [] { return true; };
  TestGameObject hosted;
  EXPECT_EQ(Post(hosted, 0).GetHologram(), nullptr);
}

// Through the posts' own turn updates in a small networked world: a unit in the capture region
// takes the neutral post and then, as an enemy, neutralises it; each change of hands raises one
// change-team event on the host, and none while the post stays with its team. In a client world
// the unit counts only while a local player is near the post.
TEST_F(RulesCommandPost, ChangingHandsRaisesTheChangeTeamEventOnTheHost) {
  ASSERT_TRUE(CollisionManager::Create(VekVector3(-1024.0f, 0.0f, -1024.0f),
                                       VekVector3(1024.0f, 0.0f, 1024.0f)));
  static std::vector<const CommandPost*> changed;
  changed.clear();
  CommandPost::sChangeTeamHook = [](const CommandPost* p) { changed.push_back(p); };
  GameHooks::isNetworkPlay = [] { return true; };
  struct Cleanup {
    ~Cleanup() {
      CommandPost::Destroy();  // the posts leave the turn list before it is emptied
      CommandPost::sChangeTeamHook = nullptr;
      GameHooks::Reset();
      Thread::Reset();
    }
  } cleanup;
  ControllableClass capturing;
  capturing.captureFlag = true;
  TestGameObject unit;
  AddCapturingDriver(unit, &capturing, 2);
  unit.matrix.Reset();
  unit.matrix.SetTranslation(VekVector3(3.0f, 0.0f, 0.0f));
  unit.SetAlive(true);
  unit.SetTeam(1);
  unit.SetPerceivedTeam(1);
  TestSphereBody body(&unit, unit.matrix.GetTranslation(), 0.5f);
  unit.collision = &body;
  CollisionManager::AddSoftBody(&body);

  TestGameObject carrier;
  carrier.matrix.Reset();
  CommandPost& post = Post(carrier, 0);
  post.SetProperty(CommandPost::kRegionRadius, "8");
  ASSERT_NE(post.GetCaptureRegion(), nullptr);
  auto turnsToChange = [&post] {
    const int team = post.GetTeam();
    for (int turn = 1; turn <= 100; ++turn) {
      Thread::UpdateAll(0.5f, false, false);
      if (post.GetTeam() != team) return turn;
      EXPECT_EQ(changed.size(), size_t(team == 0 ? 0 : 1)) << turn;
    }
    return -1;
  };
  EXPECT_EQ(turnsToChange(), 21);
  EXPECT_EQ(post.GetTeam(), 1);
  EXPECT_EQ(changed, (std::vector<const CommandPost*>{&post}));
  unit.SetTeam(2);
  unit.SetPerceivedTeam(2);
  EXPECT_EQ(turnsToChange(), 12);
  EXPECT_EQ(post.GetTeam(), 0);
  EXPECT_EQ(changed, (std::vector<const CommandPost*>{&post, &post}));

  // A client world's post counts units only while a local player is near its carrier.
  GameHooks::isClientWorld = [] { return true; };
  static bool near = false;
  static VekVector3 asked;
  GameHooks::isNearLocalPlayer = [](const VekVector3& point) {
    asked = point;
    return near;
  };
  carrier.matrix.SetTranslation(VekVector3(1.0f, 0.0f, 2.0f));
  for (const bool nearby : {false, true}) {
    SCOPED_TRACE(nearby);
    near = nearby;
    asked = VekVector3(0.0f, 0.0f, 0.0f);
    post.Update(0.5f);
    EXPECT_EQ(post.GetLastTally().counts[2], nearby ? 1 : 0);
    EXPECT_EQ(asked, VekVector3(1.0f, 0.0f, 2.0f));
  }
  CollisionManager::RemoveBody(&body);
  CollisionManager::Destroy();
}
