// The fly agent on real flyers over a battle with posts and landing hints: take-off (forward
// first under an overhang), the flight to posts, landing-hint searches, the transport's shuttle
// between posts it cannot and can spawn at, the single landing of other flyers, TakeoffNow,
// the hard-stuck flyer, and a level without posts.

#include "ai/agents/UnitFlyAgent.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/AIUtil.h"
#include "ai/BaseHint.h"
#include "ai/HintManager.h"
#include "ai/UnitFlyController.h"
#include "ai/helpers/FlyGotoHelper.h"
#include "ai/helpers/InterruptHelper.h"
#include "ai/path/AIPath.h"
#include "ai/path/PathFollower.h"
#include "tests/collision/CollisionWorldFixture.h"
#include "ai/PlayerController.h"
#include "entity/PassengerSlot.h"
#include "rules/Character.h"
#include "VehicleAgentWorld.h"

namespace {

// A passenger that records being told to get out.
class Passenger : public Controllable {
 public:
  Passenger() : Controllable(nullptr, -1) {}
  const VekMatrix& GetMatrix() const override { return gMatrixIdentity; }
  bool ExitVehicle(bool, bool) override {
    ++exits;
    return true;
  }
  int exits = 0;
};

class AiFlyAgent : public VehicleAgentWorld {
 protected:
  void SetUp() override {
    VehicleAgentWorld::SetUp();
    FlyGotoHelper::InitPool();
    HintManager::Initialize();
  }
  void TearDown() override {
    for (auto& flyer : flyers) flyer->AddController(nullptr, false);
    controllers.clear();
    flyers.clear();
    passengers.clear();
    overhang.reset();
    overhangModel.reset();
    HintManager::Reset();
    FlyGotoHelper::Pool().Reset();
    VehicleAgentWorld::TearDown();
  }
  // A flyer of team 1 under a fly controller on its defend command, past its first seconds'
  // wait for passengers; one turn run.
  UnitFlyController* Fly(EntityFlyer* flyer) {
    flyer->SetTeam(1);
    flyer->SetPerceivedTeam(1);
    UnitFlyController* c = Control<UnitFlyController>(flyer);
    c->SetSecondaryWaitDeadline(0.0f);
    flyer->AddController(c, false);  // its path follower reaches the flyer through it
    c->ForceCommand(UnitDefendInfo(nullptr));
    Turn(c);
    return c;
  }
  static UnitFlyAgent* Agent(UnitController* c) {
    UnitAgent* a = c->GetAgent();
    return a != nullptr && a->IsRtti(UnitFlyAgent::rttiHashUnitFlyAgent)
               ? static_cast<UnitFlyAgent*>(a)
               : nullptr;
  }
  // A landing hint on the floor at x, z linked to the post.
  BaseHint* LandHint(float x, float z, const CommandPost& post) {
    VekMatrix m = gMatrixIdentity;
    m.SetTranslation({x, 0.0f, z});
    BaseHint* h = BaseHint::Create(BaseHint::kLand, m, 0);
    EXPECT_NE(h, nullptr);
    h->SetLinkedPost(&post);
    HintManager::AddHint(h);
    return h;
  }
  Passenger& Board(EntityFlyer* flyer, int slot) {
    passengers.push_back(std::make_unique<Passenger>());
    flyer->GetPassengerSlot(slot)->SetPilot(passengers.back().get());
    return *passengers.back();
  }
  // A static block 30 m above the point.
  void Overhang(const VekVector3& at) {
    overhangModel = collision_world_test::MakeModel(collision_world_test::Box(20, 2, 20));
    overhang = std::make_unique<collision_world_test::WorldObject>(
        kCollisionStatic, overhangModel.get(), at + VekVector3{0, 30, 0}, 30.0f);
    ASSERT_TRUE(overhang->AddStaticToCollisionManager());
  }

  std::vector<std::unique_ptr<Passenger>> passengers;
  std::unique_ptr<CollisionModel> overhangModel;
  std::unique_ptr<collision_world_test::WorldObject> overhang;
};

}  // namespace

// A landed flyer waits on the ground (state 3) and, the sky above clear, flies straight for a
// post 20 m above it; under an overhang it first flies 200 m forward and 1 m up (state 2).
TEST_F(AiFlyAgent, TakeOffStraightToAPostOrForwardUnderAnOverhang) {
  CommandPost& post = Post(2, 300.0f);
  struct Case {
    const char* name;
    bool covered;
    int32_t state;
  };
  for (const Case& c : {Case{"open sky", false, UnitFlyAgent::kFlyToPost},
                        Case{"overhang", true, UnitFlyAgent::kTakeOff}}) {
    SCOPED_TRACE(c.name);
    const VekVector3 at{c.covered ? -200.0f : 0.0f, 0.0f, 0.0f};
    if (c.covered) Overhang(at);
    EntityFlyer* jet = Flyer("jet", at);
    ASSERT_NE(jet, nullptr);
    UnitFlyController* ctrl = Fly(jet);
    ASSERT_NE(Agent(ctrl), nullptr);
    EXPECT_TRUE(Agent(ctrl)->IsLoaded());
    Turn(ctrl);  // 1 -> 3: the flyer may go at once (mission time 4 lies in the past)
    EXPECT_EQ(Agent(ctrl)->GetCurrentState(), UnitFlyAgent::kWaitGround);
    EXPECT_FLOAT_EQ(Agent(ctrl)->GetTakeoffTime(), UnitFlyAgent::kNoWait);
    Turn(ctrl);
    EXPECT_EQ(Agent(ctrl)->GetCurrentState(), c.state);
    GotoHelper* helper = Agent(ctrl)->GetGotoHelper();
    if (c.covered) {
      ASSERT_NE(jet->pathFollower, nullptr);
      const VekVector3 end = jet->pathFollower->GetEndPoint();
      EXPECT_NEAR(end.z - jet->GetMatrix().GetTranslation().z, 200.0f, 0.01f);
      EXPECT_NEAR(end.y - jet->GetMatrix().GetTranslation().y, 1.0f, 0.01f);
    } else {
      EXPECT_EQ(Agent(ctrl)->GetPost(), &post);
      EXPECT_NEAR(helper->HELPERGetDest().y, 20.0f, 0.01f);
      EXPECT_NEAR(helper->HELPERGetDest().x, 300.0f, 0.01f);
    }
  }
}

// An airborne flyer goes straight to state 4. Landing hints are sought every 3 s within 80 m on
// each axis: a hint 90 m off is not found, one that turns up 70 m off is found at the next
// search, reserved, and the landing path ends at it with the land request set.
TEST_F(AiFlyAgent, LandingHintsAreSoughtEveryThreeSecondsWithin80) {
  CommandPost& theirs = Post(2, 0.0f);
  EntityFlyer* jet = Flying("jet", {0.0f, 40.0f, 0.0f});
  ASSERT_NE(jet, nullptr);
  UnitFlyController* ctrl = Fly(jet);
  UnitFlyAgent* agent = Agent(ctrl);
  ASSERT_NE(agent, nullptr);
  EXPECT_EQ(agent->GetCurrentState(), UnitFlyAgent::kFlyToPost);
  LandHint(90.0f, 0.0f, theirs);
  Turn(ctrl);
  EXPECT_EQ(agent->GetCurrentState(), UnitFlyAgent::kFlyToPost);
  EXPECT_FLOAT_EQ(agent->GetNextLandSearch(), 103.0f);
  BaseHint* near = LandHint(70.0f, 0.0f, theirs);
  now = 102.9f;
  Turn(ctrl);
  EXPECT_EQ(agent->GetCurrentState(), UnitFlyAgent::kFlyToPost);
  now = 103.1f;
  Turn(ctrl);
  EXPECT_EQ(agent->GetCurrentState(), UnitFlyAgent::kLand);
  EXPECT_EQ(agent->GetLandHint(), near);
  EXPECT_EQ(near->GetReservation().GetHolder(), jet);
  EXPECT_TRUE(jet->aiRequests.landAtDestination);
  ASSERT_NE(jet->pathFollower, nullptr);
  EXPECT_EQ(jet->pathFollower->GetEndPoint(), near->GetPosition());
}

// A transport lands alternately where its side cannot spawn (loaded: its AI passengers get out,
// then it takes off at once) and where it can (empty: it loads for 10 s, which TakeoffNow cuts
// short). The posts lie within 100 m of each other, so a post that does not fit is drawn again.
TEST_F(AiFlyAgent, ATransportShuttlesBetweenPosts) {
  CommandPost& theirs = Post(2, 0.0f);
  CommandPost& ours = Post(1, 60.0f);
  // A search sees the first hint in its box only: the two hints lie far apart.
  BaseHint* drop = LandHint(10.0f, 0.0f, theirs);
  BaseHint* pickUp = LandHint(200.0f, 0.0f, ours);
  EntityFlyer* lifter = Flying("lifter", {0.0f, 40.0f, 0.0f});
  ASSERT_NE(lifter, nullptr);
  Passenger& a = Board(lifter, 0);
  Passenger& b = Board(lifter, 1);
  UnitFlyController* ctrl = Fly(lifter);
  UnitFlyAgent* agent = Agent(ctrl);
  ASSERT_NE(agent, nullptr);
  EXPECT_EQ(agent->GetPost(), &theirs);  // loaded: a post its side cannot spawn at
  Turn(ctrl);
  ASSERT_EQ(agent->GetCurrentState(), UnitFlyAgent::kLand);
  EXPECT_EQ(agent->GetLandHint(), drop);
  lifter->SetFlightState(EntityFlyer::kLanded);
  Turn(ctrl);  // 5 -> 6: unloads, 6 -> 3
  EXPECT_EQ(a.exits, 1);
  EXPECT_EQ(b.exits, 1);
  EXPECT_FALSE(agent->IsLoaded());
  EXPECT_EQ(agent->GetCurrentState(), UnitFlyAgent::kWaitGround);
  EXPECT_FLOAT_EQ(agent->GetTakeoffTime(), UnitFlyAgent::kNoWait);
  Turn(ctrl);  // off at once, to a post it can spawn at
  EXPECT_EQ(agent->GetCurrentState(), UnitFlyAgent::kFlyToPost);
  EXPECT_EQ(agent->GetPost(), &ours);

  lifter->InitAsFlying();
  lifter->SetPosition({190.0f, 40.0f, 0.0f});
  now = 110.0f;
  Turn(ctrl);
  ASSERT_EQ(agent->GetCurrentState(), UnitFlyAgent::kLand);
  EXPECT_EQ(agent->GetLandHint(), pickUp);
  lifter->SetFlightState(EntityFlyer::kLanded);
  Turn(ctrl);
  EXPECT_TRUE(agent->IsLoaded());
  EXPECT_EQ(agent->GetCurrentState(), UnitFlyAgent::kWaitGround);
  EXPECT_FLOAT_EQ(agent->GetTakeoffTime(), 120.0f);
  EXPECT_EQ(a.exits, 1);  // nothing unloaded at its own post
  now = 115.0f;
  Turn(ctrl);
  EXPECT_EQ(agent->GetCurrentState(), UnitFlyAgent::kWaitGround);
  agent->TakeoffNow();
  Turn(ctrl);
  EXPECT_EQ(agent->GetCurrentState(), UnitFlyAgent::kFlyToPost);
  EXPECT_EQ(agent->GetPost(), &theirs);
}

// A flyer that is not a transport lands once with its cargo: its passengers get out, its
// pilot is told to leave at the hint's post and stays out of vehicles for 15 s, the hint stays
// reserved 20 s longer, and the agent stays landed.
TEST_F(AiFlyAgent, AnotherFlyerLandsOnceAndItsPilotGetsOut) {
  CommandPost& theirs = Post(2, 0.0f);
  BaseHint* hint = LandHint(10.0f, 0.0f, theirs);
  EntityFlyer* jet = Flying("jet", {0.0f, 40.0f, 0.0f});
  ASSERT_NE(jet, nullptr);
  Character pilot;
  pilot.Init(1, "pilot", 0);
  jet->SetCharacter(&pilot);
  UnitFlyController* ctrl = Fly(jet);
  UnitFlyAgent* agent = Agent(ctrl);
  ASSERT_NE(agent, nullptr);
  Turn(ctrl);
  ASSERT_EQ(agent->GetCurrentState(), UnitFlyAgent::kLand);
  jet->SetFlightState(EntityFlyer::kLanded);
  now = 101.0f;
  Turn(ctrl);
  EXPECT_EQ(agent->GetCurrentState(), UnitFlyAgent::kLanded);
  EXPECT_TRUE(jet->HasExitRequest());
  EXPECT_EQ(jet->GetExitRequest(), &theirs);
  EXPECT_FLOAT_EQ(pilot.GetVehicleBlockTime(), 116.0f);
  EXPECT_EQ(hint->GetReservation().GetHolder(), jet);
  EXPECT_FLOAT_EQ(hint->GetReservation().GetTime(), 121.0f);
  Turn(ctrl);
  EXPECT_EQ(agent->GetCurrentState(), UnitFlyAgent::kLanded);
  jet->SetCharacter(nullptr);
}

// A flyer whose path follower finds it not moving at all is destroyed; the update goes on.
TEST_F(AiFlyAgent, AHardStuckFlyerIsDestroyed) {
  Post(2, 400.0f);
  EntityFlyer* jet = Flying("jet", {0.0f, 40.0f, 0.0f});
  ASSERT_NE(jet, nullptr);
  UnitFlyController* ctrl = Fly(jet);
  Turn(ctrl);
  ASSERT_NE(jet->pathFollower, nullptr);
  for (int i = 0; i < 6 && jet->pathFollower != nullptr; ++i) jet->UpdatePathFollower(1.0f);
  ASSERT_NE(jet->pathFollower, nullptr);
  ASSERT_EQ(jet->pathFollower->GetStuckState(), PathFollower::kNotMoving);
  EXPECT_TRUE(jet->IsAlive());
  Turn(ctrl);
  EXPECT_FALSE(jet->IsAlive());
}

// Without an active post the agent stays in state 4 and draws again at its next update.
TEST_F(AiFlyAgent, NoPostToFlyToWaitsForOne) {
  EntityFlyer* jet = Flying("jet", {0.0f, 40.0f, 0.0f});
  ASSERT_NE(jet, nullptr);
  UnitFlyController* ctrl = Fly(jet);
  UnitFlyAgent* agent = Agent(ctrl);
  ASSERT_NE(agent, nullptr);
  EXPECT_EQ(agent->GetCurrentState(), UnitFlyAgent::kFlyToPost);
  EXPECT_EQ(agent->GetPost(), nullptr);
  Turn(ctrl);
  EXPECT_EQ(agent->GetCurrentState(), UnitFlyAgent::kFlyToPost);
  CommandPost& post = Post(2, 300.0f);
  Turn(ctrl);
  EXPECT_EQ(agent->GetPost(), &post);
}

// The interrupt answers: the secondary wait yes; nearby vehicles, sounds, damage and grenades
// no; enemies seen not while taking off or landing, nor for a transport.
TEST_F(AiFlyAgent, InterruptAnswers) {
  EntityFlyer* jet = Flying("jet", {0.0f, 40.0f, 0.0f});
  EntityFlyer* lifter = Flying("lifter", {50.0f, 40.0f, 0.0f});
  ASSERT_NE(jet, nullptr);
  ASSERT_NE(lifter, nullptr);
  InterruptHelper::QuestionHooks q;
  q.engageInCombat = [](const Controllable*, const GameObject*) { return true; };
  InterruptHelper::SetQuestions(q);
  UnitFlyAgent* fighter = Agent(Fly(jet));
  UnitFlyAgent* transport = Agent(Fly(lifter));
  ASSERT_NE(fighter, nullptr);
  ASSERT_NE(transport, nullptr);
  EXPECT_TRUE(fighter->WaitSecondaryInterrupt());
  EXPECT_FALSE(fighter->VehicleNearbyInterrupt(lifter));
  EXPECT_FALSE(fighter->HearEnemyInterrupt(lifter));
  EXPECT_FALSE(fighter->DamagedInterrupt(true, {}));
  EXPECT_FALSE(fighter->GrenadeEventInterrupt());
  EXPECT_TRUE(fighter->SeeEnemyInterrupt(lifter));
  EXPECT_FALSE(transport->SeeEnemyInterrupt(jet));
  EXPECT_TRUE(fighter->QueueCurCmd(UnitCmdInfo(CmdInfo::kCombat)));
  InterruptHelper::SetQuestions({});
}

// A hold order leaves the pilot of a flyer whose class starts it out airborne (it cruises at a
// positive speed) on its command; a flyer of a class without that speed holds.
TEST_F(AiFlyAgent, AHoldOrderDoesNotHoldAFlyerThatStartsOutAirborne) {
  EntityFlyer* jet = Flying("jet", {0.0f, 40.0f, 0.0f});
  ASSERT_NE(jet, nullptr);
  UnitFlyController* c = Fly(jet);
  UnitFlyAgent* agent = Agent(c);
  ASSERT_NE(agent, nullptr);
  Character pilot;
  pilot.SetPlayerIndex(0);
  pilot.SetVehicle(jet);
  jet->SetCharacter(&pilot);
  Character giver;
  EntityFlyerClass& type = *jet->GetFlyerClass();
  const float cruise = type.mMinSpeed;
  ASSERT_GT(cruise, 0.0f);
  for (float speed : {cruise, 0.0f}) {
    SCOPED_TRACE(speed);
    type.mMinSpeed = speed;
    SquadCommands::SquadCommandOrder order;
    order.character = &giver;
    order.type = 2;
    c->SetSquadCommandEvent(order);
    const bool held = agent->RunInterruptHelper();
    EXPECT_EQ(held, speed == 0.0f);
    if (held) {
      EXPECT_EQ(c->GetQueued(0).command, CmdInfo::kHold);
    }
    EXPECT_EQ(c->GetLastSquadCommand().type, 2);
  }
  type.mMinSpeed = cruise;
  jet->SetCharacter(nullptr);
}

// A human pilot's transport: the landing arms its cargo, and at touch-down within 75 m of a
// post that is not his side's the passengers get out there; landing near his own post, or
// touching down without the landing, lets nobody out, and the touch-down disarms.
TEST_F(AiFlyAgent, AHumanTransportPilotsPassengersGetOutAtAnEnemyPost) {
  Post(2, 0.0f);
  Post(1, 300.0f);
  EntityFlyer* lifter = Flying("lifter", {30.0f, 40.0f, 0.0f});
  ASSERT_NE(lifter, nullptr);
  lifter->SetTeam(1);
  lifter->SetPerceivedTeam(1);
  Passenger& a = Board(lifter, 0);
  auto* pilot = new PlayerController(lifter);
  const struct {
    const char* name;
    float x;
    bool landing;
    int exits;
  } cases[] = {{"landed by an enemy post", 30.0f, true, 1},
               {"no landing first", 30.0f, false, 0},
               {"by its own post", 290.0f, true, 0},
               {"beyond 75 m", 80.0f, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    a.exits = 0;
    lifter->SetPosition({c.x, 0.0f, 0.0f});
    if (c.landing) {
      lifter->SetFlightState(EntityFlyer::kLanding);
      pilot->DeployCargo();
      EXPECT_TRUE(pilot->IsCargoArmed());
    }
    lifter->SetFlightState(EntityFlyer::kLanded);
    pilot->DeployCargo();
    EXPECT_EQ(a.exits, c.exits);
    EXPECT_FALSE(pilot->IsCargoArmed());
  }
  delete pilot;
}

// In its side's end game a bot leaves its vehicle, but not a flyer in flight: the AI pilot of
// a transport keeps his seat while it flies to the landing hint, and gets out once it is down.
TEST_F(AiFlyAgent, InTheEndGameTheAIPilotGetsOutOnlyOnceTheFlyerIsDown) {
  CommandPost& theirs = Post(2, 0.0f);
  LandHint(10.0f, 0.0f, theirs);
  EntityFlyer* lifter = Flying("lifter", {0.0f, 40.0f, 0.0f});
  ASSERT_NE(lifter, nullptr);
  UnitFlyController* ctrl = Fly(lifter);
  UnitFlyAgent* agent = Agent(ctrl);
  ASSERT_NE(agent, nullptr);
  Side(1).SetReinforcementCount(25);
  ASSERT_TRUE(AIUtil::IsEndGame(1));
  Turn(ctrl);
  ASSERT_EQ(agent->GetCurrentState(), UnitFlyAgent::kLand);
  Turn(ctrl);
  EXPECT_EQ(lifter->GetFlightState(), EntityFlyer::kFlying);
  EXPECT_FALSE(lifter->HasExitRequest());
  lifter->SetFlightState(EntityFlyer::kLanded);
  Turn(ctrl);
  EXPECT_EQ(agent->GetCurrentState(), UnitFlyAgent::kWaitGround);
  EXPECT_TRUE(lifter->HasExitRequest());
}

// A flyer following a path steers on the turning circle its speed and its class's turning value
// give: at 30 m/s a class turning at 2 circles with 30 m, one turning at 4 with 15 m.
TEST_F(AiFlyAgent, PathSteeringTurnsOnTheClassTurningValue) {
  struct Case {
    const char* type;
    float radius;
  };
  const VekVector3 at{0.0f, 50.0f, 0.0f};
  const VekVector3 target{100.0f, 50.0f, 100.0f};
  VekVector3 steers[2];
  int i = 0;
  for (const Case& c : {Case{"jet", 30.0f}, Case{"agile_jet", 15.0f}}) {
    SCOPED_TRACE(c.type);
    EntityFlyer* jet = Flying(c.type, at);
    ASSERT_NE(jet, nullptr);
    jet->SetVelocity({0.0f, 0.0f, 30.0f});
    UnitFlyController* ctrl = Control<UnitFlyController>(jet);
    jet->AddController(ctrl, false);
    AIPath* path = AIPath::Create();
    path->Append(target);
    jet->SetPath(path, false, false);
    path->Release();
    jet->UpdatePathFollower(0.1f);
    VekVector3 expected;
    AIUtil::CalculateFlyerSteerPoint(target, Normalize(target - at), at,
                                     Normalize(VekVector3{0.0001f, 0.0f, 1.0f}), c.radius,
                                     expected, 0);
    const VekVector3 steer = jet->destination.steerPoint;
    EXPECT_NEAR(steer.x, expected.x, 1e-3f);
    EXPECT_NEAR(steer.z, expected.z, 1e-3f);
    steers[i++] = steer;
    jet->AddController(nullptr, false);
  }
  EXPECT_GT(Length(steers[0] - steers[1]), 1.0f);
}
