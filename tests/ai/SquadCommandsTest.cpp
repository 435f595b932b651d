// Squad orders: who hears an order, the voice-over and the status arrow, group sizes and a
// bot's own orders.

#include "ai/SquadCommands.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/PlayerController.h"
#include "ai/UnitMobileController.h"
#include "entity/PlayableEntitySoundsClass.h"
#include "tests/rules/BattleFixture.h"
#include "sound/GameSound.h"

namespace {

// The voice keys of the sound set, third-person slots then local ones, in slot order.
constexpr uint32_t kThirdPersonKeys[13] = {
    0x150a38e9, 0x8018b09d, 0x1d988641, 0xe0999151, 0x3b62b992, 0x2512bb6d, 0xa473e5ea,
    0xf9d92705, 0x45912fae, 0x22987695, 0x1aec5f13, 0x7ef094d0, 0xdf526f61};
constexpr uint32_t kLocalKeys[13] = {
    0xe0e7aa4f, 0xb2a1a19f, 0x491b3917, 0x47041baf, 0x4efe8d94, 0x5b7c85cb, 0x5d42f4c8,
    0x6c89065f, 0xf260f2a4, 0xa3d45943, 0x981f3d5d, 0xd1f9b472, 0xc27c316f};

// A unit of a run-time kind with a voice: slot s speaks "third_s" or "local_s".
class SquadUnit : public TestGameObject, public PlayableEntitySounds {
 public:
  explicit SquadUnit(const char* kind, TestObjectClass* definition = &DefaultClass())
      : TestGameObject(definition), PlayableEntitySounds(&voice), mKind(VekHash(kind).Get()) {
    for (int s = 0; s < 13; ++s) {
      voice.SetProperty(kThirdPersonKeys[s], ("third_" + std::to_string(s)).c_str());
      voice.SetProperty(kLocalKeys[s], ("local_" + std::to_string(s)).c_str());
    }
  }
  bool IsRtti(uint32_t hash) const override {
    return hash == mKind || TestGameObject::IsRtti(hash);
  }
  const PlayableEntitySounds* GetPlayableEntitySounds() const override { return this; }
  PlayableEntitySounds* GetPlayableEntitySounds() override { return this; }
  PlayableEntitySoundsClass voice;

 private:
  uint32_t mKind;
};

class AiSquadCommands : public BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    SquadCommands::Init();
    GameSound::sPlayObserver = [](const GameSound& sound, const VekVector3*, const VekVector3*, const Snd::VoiceVirtual*) {
      played.push_back(sound.GetID());
      playedFlags.push_back(GameSound::sLastPlayFlags);
    };
    played.clear();
    playedFlags.clear();
  }
  void TearDown() override {
    for (Character* human : humanPlayers) human->GetUnit()->ReleaseController();
    humanPlayers.clear();
    for (auto& unit : units) {
      for (Controllable* position : unit->GetControllables()) position->AddController(nullptr, false);
    }
    for (auto& seat : seats) seat->AddController(nullptr, false);
    controllers.clear();
    seats.clear();
    units.clear();
    humans.clear();
    GameSound::sPlayObserver = nullptr;
    GameSound::ClearProperties();
    SquadCommands::SetHooks({});
    BattleFixture::TearDown();
  }
  // A unit of the kind at x on the X axis, driven by the character, with its team.
  SquadUnit& UnitFor(Character& c, const char* kind, float x, int team,
                     TestObjectClass* definition = &TestGameObject::DefaultClass()) {
    units.push_back(std::make_unique<SquadUnit>(kind, definition));
    SquadUnit& u = *units.back();
    u.SetTeam(team);
    u.SetPerceivedTeam(team);
    u.matrix.Reset();
    u.matrix.SetTranslation(VekVector3{x, 0, 0});
    TestPosition& seat = u.AddDriver(c.GetPlayerIndex());
    seat.SetCharacter(&c);
    c.SetUnit(&seat);
    return u;
  }
  // The battle's bots of team 1 (count of them), each without a unit yet.
  std::vector<Character*> Bots(int count) {
    Side(1).SetUnitCount(count);
    SpawnManager::InitialUpdate();
    std::vector<Character*> bots;
    for (int i = 0; i < Side(1).GetCharacterCount(); ++i) bots.push_back(Side(1).GetCharacter(i));
    return bots;
  }
  UnitController& Drive(Controllable& position) {
    controllers.push_back(std::make_unique<UnitMobileController>(&position));
    position.AddController(controllers.back().get(), false);
    return *controllers.back();
  }
  // A human of team 1 on foot at the origin with his player controller.
  Character& Human(int player = 0) {
    humans.push_back(std::make_unique<Character>());
    Character& c = *humans.back();
    c.Init(1, "human", player);
    SquadUnit& u = UnitFor(c, "EntitySoldier", 0.0f, 1);
    u.driver->AddController(new PlayerController(u.driver.get()), false);
    humanPlayers.push_back(&c);
    return c;
  }
  static inline std::vector<uint32_t> played;
  static inline std::vector<uint8_t> playedFlags;
  std::vector<std::unique_ptr<SquadUnit>> units;
  std::vector<std::unique_ptr<TestPosition>> seats;
  std::vector<std::unique_ptr<UnitController>> controllers;
  std::vector<std::unique_ptr<Character>> humans;
  std::vector<Character*> humanPlayers;
};

// One table for who hears a human's order on foot: the reach (30 m, 45 m for types 0 and 1,
// tripled in vehicles), friends only, no special class, no flyer on foot orders, the board
// order only to bots on foot and not Gorvaks, the follow order only to bots on foot.
TEST_F(AiSquadCommands, AnOrderOnFootReachesTheBotsOfItsTable) {
  struct Case {
    const char* name;
    int type;
    const char* kind;
    float x;
    bool inVehicle;
    int team;
    bool special;
    bool reached;
  };
  const Case cases[] = {
      {"hold at 29", 2, "EntitySoldier", 29, false, 1, false, true},
      {"hold at 31", 2, "EntitySoldier", 31, false, 1, false, false},
      {"dismiss at 44", 0, "EntitySoldier", 44, false, 1, false, true},
      {"dismiss at 46", 0, "EntitySoldier", 46, false, 1, false, false},
      {"stand down at 44", 1, "EntitySoldier", 44, false, 1, false, true},
      {"dismiss a hover at 130", 0, "EntityHover", 130, true, 1, false, true},
      {"dismiss a hover at 140", 0, "EntityHover", 140, true, 1, false, false},
      {"dismiss a flyer at 20", 0, "EntityFlyer", 20, true, 1, false, false},
      {"hold an enemy", 2, "EntitySoldier", 10, false, 2, false, false},
      {"hold a special class", 2, "EntitySoldier", 10, false, 1, true, false},
      {"follow on foot", 3, "EntitySoldier", 10, false, 1, false, true},
      {"follow in a hover", 3, "EntityHover", 10, true, 1, false, false},
      // A board order needs a free position in the issuer's unit: a human on foot drives his
      // own, so his order is dropped.
      {"board from foot", 4, "EntitySoldier", 10, false, 1, false, false},
      {"board on foot", 4, "EntitySoldier", 10, false, 1, false, true},
      {"board a Gorvak", 4, "EntityGorvak", 10, false, 1, false, false},
      {"board in a hover", 4, "EntityHover", 10, true, 1, false, false},
  };
  Character& human = Human();
  std::vector<Character*> bots = Bots(static_cast<int>(std::size(cases)));
  ASSERT_EQ(bots.size(), std::size(cases));
  TestObjectClass specialClass(VekHash("squad_special").Get());
  specialClass.SetSpecialUnit(true);
  std::vector<UnitController*> heard;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SquadUnit& u = UnitFor(*bots[i], c.kind, c.x, c.team,
                           c.special ? &specialClass : &TestGameObject::DefaultClass());
    // Far apart in Z so that each case stands alone.
    u.matrix.SetTranslation(VekVector3{c.x, 0, 1000.0f * float(i)});
    heard.push_back(&Drive(*u.driver));
    if (c.inVehicle) bots[i]->SetVehicle(u.driver.get());
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    human.GetUnit()->GetGameObject()->SetMatrix(
        VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ, {0, 0, 1000.0f * float(i)}));
    SquadCommands::SquadCommandOrder order(static_cast<SquadCommands::SquadCommandType>(c.type),
                                           &human, units.back().get());
    // The later board cases shout from a human whose own unit is left without its controller,
    // as when he rides in a vehicle.
    Controller* own = human.GetUnit()->GetController();
    const bool riding = c.type == 4 && std::string(c.name) != "board from foot";
    if (riding) human.GetUnit()->AddController(nullptr, false);
    SquadCommands::ShoutOrder(order);
    if (riding) human.GetUnit()->AddController(own, false);
    for (size_t j = 0; j < heard.size(); ++j) {
      EXPECT_EQ(heard[j]->IsSquadCommandEvent(), j == i && c.reached) << c.name << " / " << j;
    }
    // The units' passes empty their mailboxes.
    for (auto& ctrl : controllers) ctrl->Update(0.0f);
  }
  for (Character* bot : bots) bot->SetVehicle(nullptr);
}

// Bots deliver only board and leave orders; their other orders are heard (the voice-over) but
// reach nobody. Nothing at all happens once the game is over.
TEST_F(AiSquadCommands, BotsOrdersReachOthersOnlyToBoardOrLeaveAndNothingAfterTheGame) {
  std::vector<Character*> bots = Bots(2);
  SquadUnit& shouter = UnitFor(*bots[0], "EntitySoldier", 0, 1);
  Drive(*shouter.driver);
  SquadUnit& listener = UnitFor(*bots[1], "EntitySoldier", 5, 1);
  UnitController& ear = Drive(*listener.driver);
  SquadCommands::SquadCommandOrder hold(SquadCommands::kHold, bots[0], {});
  SquadCommands::ShoutOrder(hold);
  EXPECT_FALSE(ear.IsSquadCommandEvent());
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0], VekHash("third_1").Get());
  SquadCommands::SquadCommandOrder leave(SquadCommands::kLeaveVehicle, bots[0], {});
  // A leave order on foot has no voice-over but is delivered.
  SquadCommands::ShoutOrder(leave);
  EXPECT_TRUE(ear.IsSquadCommandEvent());
  EXPECT_EQ(played.size(), 1u);

  played.clear();
  ear.Update(0.0f);
  Character& human = Human();
  GameHooks::isGameOver = [] { return true; };
  SquadCommands::SquadCommandOrder late(SquadCommands::kHold, &human, {});
  SquadCommands::ShoutOrder(late);
  EXPECT_TRUE(played.empty());
}

// A turret gunner's order goes to the other AI positions of his vehicle only.
TEST_F(AiSquadCommands, ATurretGunnersOrderGoesToHisVehiclesAISeatsOnly) {
  std::vector<Character*> bots = Bots(2);
  Character& human = Human();
  // A vehicle with a driver seat (a bot), the human's turret seat and a second bot seat.
  SquadUnit& vehicle = UnitFor(*bots[0], "EntityHover", 2, 1);
  UnitController& driverEar = Drive(*vehicle.driver);
  seats.push_back(std::make_unique<TestPosition>(&vehicle, &vehicle.DefaultClass().controls, 0));
  TestPosition& turret = *seats.back();
  vehicle.GetControllables().Add(&turret.mPositionLink, &turret);
  turret.SetCharacter(&human);
  human.SetVehicle(&turret);
  // Nearby on foot, a bot that must not hear it.
  SquadUnit& walker = UnitFor(*bots[1], "EntitySoldier", 3, 1);
  UnitController& walkerEar = Drive(*walker.driver);
  SquadCommands::SquadCommandOrder hold(SquadCommands::kHold, &human, {});
  SquadCommands::ShoutOrder(hold);
  EXPECT_TRUE(driverEar.IsSquadCommandEvent());
  EXPECT_FALSE(walkerEar.IsSquadCommandEvent());
  human.SetVehicle(nullptr);
  vehicle.GetControllables().Remove(&turret.mPositionLink);
}

// The voice-over by context and type, from the local half of the table for a local human: the
// local line's cleared flag holds for that play only, and the status display shows the arrow.
TEST_F(AiSquadCommands, TheVoiceOverAndTheStatusArrowFollowTheTable) {
  static int shownContext = -1, shownArrow = -1;
  SquadCommands::Hooks hooks;
  hooks.showOrder = [](int, int context, int arrow) {
    shownContext = context;
    shownArrow = arrow;
  };
  SquadCommands::SetHooks(hooks);
  Character& human = Human();
  GameHooks::joystickIndex = [](int player) { return player == 0 ? 0 : -1; };
  static Character* local = &human;
  GameHooks::localCharacter = [](int viewport) { return viewport == 0 ? local : nullptr; };
  struct Case {
    SquadCommands::OrderContext context;
    int type;
    int slot;   // -1: silent
    int arrow;
  };
  const Case cases[] = {
      {SquadCommands::kOnFoot, 0, 0, 0},     {SquadCommands::kOnFoot, 1, 0, 3},
      {SquadCommands::kOnFoot, 2, 1, 1},     {SquadCommands::kOnFoot, 3, 2, 2},
      {SquadCommands::kOnFoot, 4, -1, -1},   {SquadCommands::kInVehicle, 0, -1, -1},
      {SquadCommands::kInVehicle, 4, 3, 2},  {SquadCommands::kInVehicle, 5, 4, 3},
      {SquadCommands::kInTurret, 1, 9, 3},   {SquadCommands::kInTurret, 2, 10, 1},
      {SquadCommands::kInTurret, 3, -1, -1}, {SquadCommands::kInTurret, 5, 12, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.context << "/" << c.type);
    played.clear();
    shownContext = shownArrow = -1;
    SquadCommands::SquadCommandOrder order(static_cast<SquadCommands::SquadCommandType>(c.type),
                                           &human, {});
    SquadCommands::DoVO(order, c.context);
    if (c.slot < 0) {
      EXPECT_TRUE(played.empty());
      EXPECT_EQ(shownArrow, -1);
      continue;
    }
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0], VekHash(("local_" + std::to_string(c.slot)).c_str()).Get());
    EXPECT_EQ(shownContext, c.context);
    EXPECT_EQ(shownArrow, c.arrow);
  }

  // A local line of kind 3 plays without flag 0x40 this once; its properties keep the flag.
  const uint32_t line = VekHash("local_1").Get();
  GameSound::SetProperties(line, {3, 0x41});
  played.clear();
  playedFlags.clear();
  SquadCommands::SquadCommandOrder hold(SquadCommands::kHold, &human, {});
  SquadCommands::DoVO(hold, SquadCommands::kOnFoot);
  ASSERT_EQ(playedFlags.size(), 1u);
  EXPECT_EQ(playedFlags[0], 0x01);
  EXPECT_EQ(GameSound::GetProperties(line).flags, 0x41);
  // The same sound for someone else's order keeps its flag.
  const uint32_t third = VekHash("third_1").Get();
  GameSound::SetProperties(third, {3, 0x41});
  local = nullptr;
  playedFlags.clear();
  SquadCommands::DoVO(hold, SquadCommands::kOnFoot);
  ASSERT_EQ(playedFlags.size(), 1u);
  EXPECT_EQ(played.back(), third);
  EXPECT_EQ(playedFlags[0], 0x41);
  local = &human;
}

// A lone unit's group is itself; followers count; a bot's follow order from a vehicle becomes
// a board order for that vehicle.
TEST_F(AiSquadCommands, GroupSizesAndABotsFollowOrderFromAVehicle) {
  std::vector<Character*> bots = Bots(3);
  SquadUnit& leader = UnitFor(*bots[0], "EntitySoldier", 0, 1);
  EXPECT_EQ(SquadCommands::GetGroupSize(&leader), 1);
  SquadUnit& a = UnitFor(*bots[1], "EntitySoldier", 2, 1);
  SquadUnit& b = UnitFor(*bots[2], "EntitySoldier", 4, 1);
  a.driver->SetFollowTarget(&leader);
  b.driver->SetFollowTarget(&leader);
  EXPECT_EQ(SquadCommands::GetGroupSize(&leader), 3);
  EXPECT_EQ(SquadCommands::GetGroupSize(&a), 1);
  a.driver->SetFollowTarget({});
  b.driver->SetFollowTarget({});

  static SquadCommands::SquadCommandOrder seen;
  SquadCommands::sShoutObserver = [](const SquadCommands::SquadCommandOrder& o) { seen = o; };
  SquadUnit& hover = UnitFor(*bots[0], "EntityHover", 0, 1);
  bots[0]->SetUnit(leader.driver.get());
  bots[0]->SetVehicle(hover.driver.get());
  SquadCommands::SquadCommandOrder follow(SquadCommands::kFollow, bots[0], &leader);
  SquadCommands::AIShoutOrder(follow, 1.0f);
  EXPECT_EQ(seen.type, SquadCommands::kBoard);
  EXPECT_EQ(seen.object.Get(), &hover);
  // A chance below every draw shouts nothing.
  seen = {};
  SquadCommands::SquadCommandOrder again(SquadCommands::kHold, bots[0], {});
  SquadCommands::AIShoutOrder(again, -1.0f);
  EXPECT_EQ(seen.character, nullptr);
  SquadCommands::sShoutObserver = nullptr;
  bots[0]->SetVehicle(nullptr);
}

}  // namespace
