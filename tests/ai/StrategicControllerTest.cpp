#include "ai/StrategicController.h"

#include <gtest/gtest.h>

#include <map>

#include "ai/AIUtil.h"
#include "ai/UnitMobileController.h"
#include "core/VekRandom.h"
#include "tests/rules/BattleFixture.h"
#include "rules/TeamManager.h"

namespace {

class AiStrategicController : public BattleFixture {
 protected:
  // Attack (team 1) and defend (team 2) weights of the post, for every side code.
  static void Weigh(CommandPost& post, float attack, float defend) {
    for (int side = 0; side < 8; ++side) post.SetStrategicValues(side, attack, defend);
  }
  // A bot of the team whose unit is driven by a mobile controller.
  Character& Bot(int team, TestObjectClass* definition = &TestGameObject::DefaultClass()) {
    bots.push_back(std::make_unique<Character>());
    Character& c = *bots.back();
    c.Init(team, "bot", -1);
    units.push_back(std::make_unique<TestGameObject>(definition));
    TestPosition& seat = units.back()->AddDriver();
    seat.SetCharacter(&c);
    controllers.push_back(std::make_unique<UnitMobileController>(&seat));
    seat.AddController(controllers.back().get(), false);
    c.SetUnit(&seat);
    return c;
  }
  // Two of the other side's posts of which only the first (returned) weighs anything for
  // team 1; other: the second.
  CommandPost& OnePostWorthTaking(CommandPost** other = nullptr) {
    CommandPost& a = Post(2, 20.0f);
    CommandPost& b = Post(2, 40.0f);
    Weigh(a, 1.0f, 0.0f);
    Weigh(b, 0.0f, 0.0f);
    if (other != nullptr) *other = &b;
    return a;
  }
  void TearDown() override {
    for (auto& unit : units) unit->driver->AddController(nullptr, false);
    controllers.clear();
    units.clear();
    bots.clear();
    BattleFixture::TearDown();
  }
  std::vector<std::unique_ptr<Character>> bots;
  std::vector<std::unique_ptr<TestGameObject>> units;
  std::vector<std::unique_ptr<UnitMobileController>> controllers;
};

// Team 1 weighs the posts it cannot spawn at by their attack values: from a fixed seed the
// heavier post is drawn about three times as often, its own post never; the bot's queue holds
// the defend command for the drawn post alone.
TEST_F(AiStrategicController, PostsAreDrawnByWeightAmongThoseTheTeamCannotSpawnAt) {
  CommandPost& own = Post(1, 0.0f);
  CommandPost& light = Post(2, 20.0f);
  CommandPost& heavy = Post(2, 40.0f);
  Weigh(own, 50.0f, 0.0f);
  Weigh(light, 1.0f, 0.0f);
  Weigh(heavy, 3.0f, 0.0f);
  Character& bot = Bot(1);
  VekRandom::_Sim.SetState(12345u);
  std::map<const CommandPost*, int> drawn;
  for (int i = 0; i < 400; ++i) {
    StrategicController::Assign(&bot);
    ++drawn[bot.GetAssignedCP()];
  }
  EXPECT_EQ(drawn[&own], 0);
  EXPECT_GT(drawn[&heavy], 2 * drawn[&light]);
  EXPECT_LT(drawn[&heavy], 4 * drawn[&light]);
  UnitController& c = *controllers.back();
  ASSERT_EQ(c.GetQueueCount(), 1);
  EXPECT_TRUE(c.IsForced());
  EXPECT_EQ(static_cast<const UnitDefendInfo&>(c.GetQueued(0)).GetCommandPost(),
            bot.GetAssignedCP());
}

// With no weight anywhere the draw is uniform over every active post; with fewer than two
// posts there is none, and the bot's defend command carries no post.
TEST_F(AiStrategicController, WithoutWeightsAnyPostIsDrawnAndOnePostGivesNone) {
  Character& bot = Bot(1);
  CommandPost& only = Post(1, 0.0f);
  StrategicController::Assign(&bot);
  EXPECT_EQ(bot.GetAssignedCP(), nullptr);
  EXPECT_EQ(controllers.back()->GetQueued(0).command, CmdInfo::kDefend);
  CommandPost& other = Post(2, 20.0f);
  Weigh(only, 0.0f, 0.0f);  // the definition's 100 on every side
  Weigh(other, 0.0f, 0.0f);
  VekRandom::_Sim.SetState(777u);
  std::map<const CommandPost*, int> drawn;
  for (int i = 0; i < 200; ++i) {
    StrategicController::Assign(&bot);
    ++drawn[bot.GetAssignedCP()];
  }
  EXPECT_EQ(drawn.size(), 2u);
  EXPECT_GT(drawn[&only], 60);  // its own post too
}

// A client world decides nothing: no assignment, no command, no spawn post.
TEST_F(AiStrategicController, AClientWorldAssignsNothing) {
  CommandPost* b = nullptr;
  CommandPost& a = OnePostWorthTaking(&b);
  Character& bot = Bot(1);
  StrategicController::Assign(&bot);
  ASSERT_EQ(bot.GetAssignedCP(), &a);
  controllers.back()->ApplyNextCommand();  // the queue is empty again
  GameHooks::isNetworkPlay = [] { return true; };
  GameHooks::isClientWorld = [] { return true; };
  StrategicController::AssignToCP(&bot, b);
  StrategicController::Assign(&bot);
  EXPECT_EQ(bot.GetAssignedCP(), &a);
  EXPECT_EQ(controllers.back()->GetQueueCount(), 0);
  EXPECT_EQ(StrategicController::GetSpawnLocation(&bot), nullptr);
}

// A post its owner loses to neutral calls the owner's bots within 60 m back to retake it, five
// at most, in the registry's order; a bot farther away keeps the post it was sent to.
TEST_F(AiStrategicController, APostLostToNeutralCallsTheOwnersNearbyBotsBack) {
  CommandPost& lost = Post(1, 0.0f);
  CommandPost& elsewhere = Post(2, 300.0f);
  std::vector<Character*> sent;
  for (int i = 0; i < 8; ++i) {
    Character& bot = Bot(1);
    TestGameObject& unit = *units.back();
    unit.matrix.GetTranslation() = VekVector3{float(i), 0.0f, i < 7 ? 10.0f : 200.0f};
    unit.SetTeam(1);
    TeamManager::AddObject(&unit);
    StrategicController::AssignToCP(&bot, &elsewhere);
    sent.push_back(&bot);
  }
  lost.SetTeam(1, 0);
  int back = 0;
  for (int i = 0; i < 7; ++i) back += sent[size_t(i)]->GetAssignedCP() == &lost ? 1 : 0;
  EXPECT_EQ(back, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sent[size_t(i)]->GetAssignedCP(), &lost) << i;
  EXPECT_EQ(sent[7]->GetAssignedCP(), &elsewhere);
  // The other side's bots are not called: the post was never theirs.
  Character& enemy = Bot(2);
  units.back()->SetTeam(2);
  TeamManager::AddObject(units.back().get());
  StrategicController::AssignToCP(&enemy, &elsewhere);
  lost.SetTeam(0, 1);
  EXPECT_EQ(enemy.GetAssignedCP(), &elsewhere);
}

// A destroyed post lets its bots go: the bots of every side sent to it are given another post
// (here the one post left: the attackers' target; the defenders have none left to go to).
TEST_F(AiStrategicController, ADestroyedPostSendsItsBotsElsewhere) {
  CommandPost& doomed = Post(2, 20.0f);
  CommandPost& other = Post(2, 40.0f);
  Weigh(doomed, 1.0f, 1.0f);
  Weigh(other, 1.0f, 1.0f);
  Side(1).SetUnitCount(1);
  Side(2).SetUnitCount(1);
  SpawnManager::InitialUpdate();
  ASSERT_EQ(Side(1).GetCharacterCount(), 1);
  ASSERT_EQ(Side(2).GetCharacterCount(), 1);
  Character& attacker = *Side(1).GetCharacter(0);
  Character& defender = *Side(2).GetCharacter(0);
  for (Character* bot : {&attacker, &defender}) StrategicController::AssignToCP(bot, &doomed);
  ASSERT_EQ(attacker.GetAssignedCP(), &doomed);
  doomed.Kill();
  EXPECT_EQ(attacker.GetAssignedCP(), &other);
  EXPECT_EQ(defender.GetAssignedCP(), nullptr);
}

// Besides its spawn, a bot asks the strategy for a post whenever its vehicle changes (boarding
// or leaving) and when it dies; the post waits for its next unit.
TEST_F(AiStrategicController, ABotPicksItsPostAgainWhenItsVehicleChangesAndWhenItDies) {
  CommandPost& a = OnePostWorthTaking();
  Character& bot = Bot(1);
  EXPECT_EQ(bot.GetAssignedCP(), nullptr);
  TestGameObject vehicle;
  TestPosition& seat = vehicle.AddDriver();
  bot.SetVehicle(&seat);
  EXPECT_EQ(bot.GetAssignedCP(), &a);
  bot.SetAssignedCP(nullptr);
  bot.SetVehicle(&seat);  // no change
  EXPECT_EQ(bot.GetAssignedCP(), nullptr);
  bot.SetVehicle(nullptr);
  EXPECT_EQ(bot.GetAssignedCP(), &a);
  bot.SetAssignedCP(nullptr);
  bot.Died();
  EXPECT_EQ(bot.GetAssignedCP(), &a);
  EXPECT_EQ(bot.GetUnit(), nullptr);
}

// A driver's new post goes to the AI in its other seats; an AI passenger takes its AI driver's
// post but picks its own when a human drives.
TEST_F(AiStrategicController, TheCrewFollowsItsDriverAndAHumansPassengerPicksItsOwn) {
  CommandPost* b = nullptr;
  CommandPost& a = OnePostWorthTaking(&b);
  TestGameObject vehicle;
  TestPosition& driverSeat = vehicle.AddDriver();
  TestPosition passengerSeat(&vehicle, &TestGameObject::DefaultClass().controls, -1);
  vehicle.GetControllables().Add(&passengerSeat.mPositionLink, &passengerSeat);
  Side(1).SetUnitCount(2);
  SpawnManager::InitialUpdate();  // two bot slots
  ASSERT_EQ(Side(1).GetCharacterCount(), 2);
  Character& driver = *Side(1).GetCharacter(0);
  Character& passenger = *Side(1).GetCharacter(1);
  driverSeat.SetCharacter(&driver);
  passengerSeat.SetCharacter(&passenger);
  driver.SetVehicle(&driverSeat);
  passenger.SetVehicle(&passengerSeat);

  passenger.SetAssignedCP(b);
  StrategicController::Assign(&driver);
  EXPECT_EQ(driver.GetAssignedCP(), &a);
  EXPECT_EQ(passenger.GetAssignedCP(), &a);
  driver.SetAssignedCP(b);
  StrategicController::Assign(&passenger);
  EXPECT_EQ(passenger.GetAssignedCP(), b);  // the AI driver's post, weight or not

  Character human;
  human.Init(1, "human", 0);
  human.SetAssignedCP(b);
  driverSeat.SetCharacter(&human);
  StrategicController::Assign(&passenger);
  EXPECT_EQ(passenger.GetAssignedCP(), &a);
  vehicle.GetControllables().Remove(&passengerSeat.mPositionLink);
}

// A post whose ban mask holds the hover bit is never drawn for a hover's driver, and the hover
// is not among the nearby units sent to it; a soldier is.
TEST_F(AiStrategicController, BannedPostsAreNeverChosenForNorSentTheBannedClass) {
  TestObjectClass hoverClass(VekHash("test_ban_hover").Get());
  hoverClass.SetProperty(GameObjectClass::kAISizeType, "HOVER");
  CommandPost& banned = Post(2, 20.0f);
  CommandPost& open = Post(2, 40.0f);
  Weigh(banned, 1.0f, 0.0f);
  Weigh(open, 1.0f, 0.0f);
  banned.SetStrategicBan(uint32_t(GameObjectClass::kAIHover));
  Character& driver = Bot(1, &hoverClass);
  driver.SetVehicle(driver.GetUnit());  // it drives its own hover
  std::map<const CommandPost*, int> drawn;
  for (int i = 0; i < 50; ++i) {
    StrategicController::Assign(&driver);
    ++drawn[driver.GetAssignedCP()];
  }
  EXPECT_EQ(drawn[&open], 50);

  Character& soldier = Bot(1);
  for (size_t i = units.size() - 2; i < units.size(); ++i) {
    units[i]->SetTeam(1);
    units[i]->SetPerceivedTeam(1);
    units[i]->matrix.GetTranslation() = VekVector3{25.0f, 0.0f, float(i)};
    TeamManager::AddObject(units[i].get());
  }
  StrategicController::AssignToCP(&driver, &open);
  StrategicController::AssignToCP(&soldier, &open);
  StrategicController::AssignNearbyToCP(&banned, &Side(1));
  EXPECT_EQ(driver.GetAssignedCP(), &open);
  EXPECT_EQ(soldier.GetAssignedCP(), &banned);
}

}  // namespace
