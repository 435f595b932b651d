// The vision manager's ray queue and the vision helper's candidates.

#include "ai/VisionManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "AIUnitFixture.h"
#include "PathTestWorld.h"
#include "ai/AIUtil.h"
#include "ai/ControllerManager.h"
#include "ai/TargetInfo.h"
#include "ai/VehicleManager.h"
#include "ai/agents/UnitAgent.h"
#include "ai/helpers/AttackHelper.h"
#include "collision/CollisionObject.h"
#include "core/MemoryPool.h"
#include "entity/GameHooks.h"
#include "rules/TeamManager.h"
#include "support/LogCapture.h"
#include "support/TestSphereBody.h"

namespace {

class VisionProbeAgent : public UnitAgent {
 public:
  explicit VisionProbeAgent(UnitController* c) : UnitAgent(c) {}
  void EnterState() override {}
  void ExitState() override {}
  void UpdateStatePostVision(float) override {}
};

class AiVision : public PathTestWorld {
 protected:
  void SetUp() override {
    PathTestWorld::SetUp();
    VisionManager::Initialize();
    GameHooks::missionTime = [] { return 1.0f; };
  }
  void TearDown() override {
    VisionManager::Reset();
    GameHooks::Reset();
    PathTestWorld::TearDown();
  }
  static TestGameObject* Alive(std::vector<std::unique_ptr<TestGameObject>>& keep) {
    keep.push_back(std::make_unique<TestGameObject>());
    keep.back()->SetMaxHealth(100.0f);
    keep.back()->SetCurHealth(100.0f, false, nullptr);
    return keep.back().get();
  }
};

// A full queue takes a new request only in place of a weaker leaf.
TEST_F(AiVision, TheFullQueueRefusesARequestNoBetterThanItsWeakestLeaf) {
  AIUnit unit;
  std::vector<std::unique_ptr<TestGameObject>> objects;
  TestGameObject* target = Alive(objects);
  UnitController* c = unit.controller.get();
  for (int p = 1; p <= VisionManager::kCapacity; ++p) {
    EXPECT_TRUE(VisionManager::AddRayRequest(c, target, p + 10));
  }
  EXPECT_EQ(VisionManager::GetRequestCount(), VisionManager::kCapacity);
  const int refused = VisionManager::GetRefusedCount();
  EXPECT_FALSE(VisionManager::AddRayRequest(c, target, 11));  // the weakest is 11
  EXPECT_FALSE(VisionManager::AddRayRequest(c, target, 5));
  EXPECT_EQ(VisionManager::GetRefusedCount(), refused + 2);
  // Each queued request holds a block of the "RayRequest" pool; the displaced one goes back.
  EXPECT_EQ(VisionManager::Pool().GetInUse(), uint32_t(VisionManager::kCapacity));
  EXPECT_TRUE(VisionManager::AddRayRequest(c, target, 12));
  EXPECT_EQ(VisionManager::GetRequestCount(), VisionManager::kCapacity);
  EXPECT_EQ(VisionManager::Pool().GetInUse(), uint32_t(VisionManager::kCapacity));
  EXPECT_EQ(VisionManager::GetRequest(1).priority, VisionManager::kCapacity + 10);
  // The queue is still a heap: every parent at least its children.
  for (int i = 2; i <= VisionManager::GetRequestCount(); ++i) {
    EXPECT_GE(VisionManager::GetRequest(i / 2).priority, VisionManager::GetRequest(i).priority);
  }
  // Served and dropped requests go back to the pool (the first ray answers the controller, so
  // the rest no longer apply), and Reset gives back what is left.
  VisionManager::RayTests(1);
  EXPECT_LT(VisionManager::GetRequestCount(), VisionManager::kCapacity);
  EXPECT_EQ(VisionManager::Pool().GetInUse(), uint32_t(VisionManager::GetRequestCount()));
  VisionManager::Reset();
  EXPECT_EQ(VisionManager::Pool().GetInUse(), 0u);
}

TEST_F(AiVision, RemoveRequestsDropsOwnAnsweredAndStaleRequests) {
  AIUnit me, other, answered;
  std::vector<std::unique_ptr<TestGameObject>> objects;
  TestGameObject* live = Alive(objects);
  TestGameObject* dead = Alive(objects);
  VisionManager::AddRayRequest(me.controller.get(), live, 50);
  VisionManager::AddRayRequest(other.controller.get(), live, 40);
  VisionManager::AddRayRequest(other.controller.get(), dead, 30);
  VisionManager::AddRayRequest(answered.controller.get(), live, 20);
  dead->SetCurHealth(0.0f, false, nullptr);
  dead->SetAlive(false);
  answered.controller->SetVisibleObject(live, VekVector3{});
  VisionManager::RemoveRequests(me.controller.get());
  ASSERT_EQ(VisionManager::GetRequestCount(), 1);
  EXPECT_EQ(VisionManager::GetRequest(1).controller, other.controller.get());
  EXPECT_EQ(VisionManager::GetRequest(1).priority, 40);
  // A controller that goes away takes its requests with it.
  VisionManager::Forget(other.controller.get());
  EXPECT_EQ(VisionManager::GetRequestCount(), 0);
}

TEST_F(AiVision, RayTestsWithoutABudgetCastNothing) {
  AIUnit unit;
  std::vector<std::unique_ptr<TestGameObject>> objects;
  VisionManager::AddRayRequest(unit.controller.get(), Alive(objects), 10);
  EXPECT_FALSE(VisionManager::RayTests(0));
  EXPECT_EQ(VisionManager::GetRequestCount(), 1);
  EXPECT_EQ(unit.controller->GetVisibleObject(), nullptr);
  // Without a collision world nothing blocks: one ray sees the object.
  EXPECT_TRUE(VisionManager::RayTests(1));
  EXPECT_EQ(unit.controller->GetVisibleObject(), objects[0].get());
}

TEST_F(AiVision, TheVisibleDistanceGrowsWithTheTargetsSizeAndDoublesForFlyers) {
  AIUnit soldier, flyer("EntityFlyer");
  TestGameObject target;
  EXPECT_FLOAT_EQ(VisionManager::MaxVisibleDist(&soldier, &target), 30.0f);
  TestSphereBody body(&target, VekVector3{}, 2.0f);
  target.collision = &body;
  EXPECT_FLOAT_EQ(VisionManager::MaxVisibleDist(&soldier, &target), 70.0f);
  EXPECT_FLOAT_EQ(VisionManager::MaxVisibleDist(&flyer, &target), 140.0f);
}

// Four candidates all get rays; more are thinned at random, but the active object never is.
TEST_F(AiVision, ManyCandidatesAreThinnedButNeverTheActiveObject) {
  for (int candidates : {4, 9}) {
    for (int trial = 0; trial < 8; ++trial) {
      VisionManager::Initialize();
      AIUnit unit;
      VisionProbeAgent agent(unit.controller.get());
      std::vector<std::unique_ptr<TestGameObject>> objects;
      for (int i = 0; i < candidates; ++i) {
        unit.controller->AddPVEnemy(Alive(objects), 100 + i);
      }
      GameObject* active = objects[2].get();
      agent.GetVisionHelper().SetActiveObject(active);
      agent.GetVisionHelper().ProcessVisionCandidates();
      EXPECT_EQ(unit.controller->GetPVCount(), 0);
      const int made = VisionManager::GetRequestCount();
      bool activeAsked = false;
      for (int i = 1; i <= made; ++i) {
        const VisionManager::RayRequest& r = VisionManager::GetRequest(i);
        if (r.object.Get() == active) {
          activeAsked = true;
          EXPECT_GE(r.priority, UnitController::kPVCapacity - 2);
        }
      }
      EXPECT_TRUE(activeAsked) << candidates;
      if (candidates <= VisionHelper::kThinAbove) {
        EXPECT_EQ(made, candidates);
      } else {
        EXPECT_LE(made, candidates);
        EXPECT_GE(made, 2);  // the active object and the last record at least
      }
    }
  }
}

}  // namespace

namespace {

// The vehicle list holds 900 vehicles; the 901st is refused with a warning, not written past.
TEST(AiVehicleManager, AFullListRefusesTheNextVehicle) {
  VehicleManager::Reset();
  std::vector<std::unique_ptr<TestGameObject>> vehicles;
  for (int i = 0; i <= VehicleManager::kCapacity; ++i) {
    vehicles.push_back(std::make_unique<TestGameObject>());
  }
  LogCapture log;
  for (int i = 0; i < VehicleManager::kCapacity; ++i) VehicleManager::Add(vehicles[i].get());
  EXPECT_EQ(VehicleManager::GetCount(), VehicleManager::kCapacity);
  EXPECT_EQ(log.Count(), 0u);
  VehicleManager::Add(vehicles.back().get());
  EXPECT_EQ(VehicleManager::GetCount(), VehicleManager::kCapacity);
  EXPECT_FALSE(VehicleManager::Contains(vehicles.back().get()));
  EXPECT_TRUE(log.Contains("VehicleManager"));
  VehicleManager::Remove(vehicles[0].get());
  VehicleManager::Add(vehicles.back().get());
  EXPECT_TRUE(VehicleManager::Contains(vehicles.back().get()));
  VehicleManager::Reset();
}

}  // namespace

namespace {

// A unit position that makes a noise of the given radius.
class LoudPosition : public TestPosition {
 public:
  LoudPosition(GameObject* owner, float radius)
      : TestPosition(owner, &TestGameObject::DefaultClass().controls, -1), mRadius(radius) {}
  float GetSoundRadius() const override { return mRadius; }

 private:
  float mRadius;
};

// Enemies hear a unit within its sound radius, but never beyond 30 m, and from steeply above or
// below only within 3.5 m.
TEST_F(AiVision, EnemiesHearAUnitWithinThirtyMetresAndFromAboveOnlyClose) {
  TeamManager::Init();
  struct Case {
    float soundRadius;
    VekVector3 listener;
    bool hears;
  };
  const Case cases[] = {
      {50.0f, {29.0f, 0.0f, 0.0f}, true},   {50.0f, {31.0f, 0.0f, 0.0f}, false},
      {10.0f, {9.0f, 0.0f, 0.0f}, true},    {10.0f, {11.0f, 0.0f, 0.0f}, false},
      {0.0f, {1.0f, 0.0f, 0.0f}, false},    {50.0f, {0.0f, -3.0f, 0.0f}, true},
      {50.0f, {0.0f, -4.0f, 0.0f}, false},  {50.0f, {1.0f, 3.9f, 0.0f}, false},
      {50.0f, {3.0f, 3.0f, 0.0f}, true},    // 45 degrees is not steep
  };
  for (const Case& c : cases) {
    TeamManager::Init();
    AIUnit source, listener;
    source.SetTeam(1);
    source.SetPerceivedTeam(1);
    listener.SetTeam(2);
    listener.SetPerceivedTeam(2);
    source.Place(VekVector3{0, 0, 0});
    listener.Place(c.listener);
    // The listener's driver is driven by its controller, as a bot's is.
    UnitController* ears = listener.controller.release();
    listener.Unit().AddController(ears, false);
    TeamManager::AddObject(&source);
    TeamManager::AddObject(&listener);
    LoudPosition voice(&source, c.soundRadius);
    UnitController speaker(&voice);
    AudibleManager::UpdateAudience(&speaker);
    EXPECT_EQ(ears->GetAudibleCount(), c.hears ? 1 : 0)
        << c.soundRadius << " at " << c.listener.x << ", " << c.listener.y;
    if (c.hears) {
      EXPECT_EQ(ears->GetAudible(0), &source);
    }
    TeamManager::RemoveObject(&source);
    TeamManager::RemoveObject(&listener);
  }
  TeamManager::Init();
}

}  // namespace

namespace {

TEST(AiTargetInfo, TheConeRankAcceptsItsEdgeAndRefusesWhatLiesOutside) {
  const VekVector3 origin{0, 0, 0}, ahead{0, 0, 1};
  struct Case {
    VekVector3 point;
    float radius, slope, range;
    bool full;
    float rank;
  };
  const Case cases[] = {
      {{0, 0, 10}, 0.0f, 0.5f, 20.0f, true, 10.0f},
      {{5, 0, 10}, 0.0f, 0.5f, 20.0f, true, 10.0f + 16.0f * 25.0f},  // on the edge: accepted
      {{5.1f, 0, 10}, 0.0f, 0.5f, 20.0f, true, -1.0f},
      {{0, 5.5f, 10}, 0.0f, 0.5f, 20.0f, false, 10.0f},  // flat: height does not count
      {{0, 5.5f, 10}, 0.0f, 0.5f, 20.0f, true, -1.0f},
      {{0, 0, -1}, 5.0f, 0.5f, 20.0f, true, -1.0f},      // behind
      {{0, 0, 21}, 1.0f, 0.5f, 20.0f, true, 21.0f},      // within range + radius
      {{0, 0, 21.5f}, 1.0f, 0.5f, 20.0f, true, -1.0f},
  };
  for (const Case& c : cases) {
    const float rank =
        TargetInfo::GetTargetPrio(origin, ahead, c.point, c.radius, c.slope, c.range, c.full);
    if (c.rank < 0.0f) {
      EXPECT_EQ(rank, -1.0f) << c.point.x << " " << c.point.y << " " << c.point.z;
    } else {
      EXPECT_NEAR(rank, c.rank, 1e-3f) << c.point.x << " " << c.point.y << " " << c.point.z;
    }
  }
}

}  // namespace

namespace {

// A bot whose position's definition asks (or not) for vehicle notices.
class VisionNoticeBot : public TestGameObject {
 public:
  class Seat : public TestPosition {
   public:
    Seat(GameObject* owner, bool asks) : TestPosition(owner, &settings, -1) {
      settings.vehicleManagerFlag = asks;
    }
    const ControllableClass* GetControllableClass() const override { return &settings; }
    ControllableClass* GetControllableClass() override { return &settings; }

   private:
    ControllableClass settings;
  };
  explicit VisionNoticeBot(bool asks) : seat(this, asks) {
    GetControllables().Add(&seat.mPositionLink, &seat);
  }
  ~VisionNoticeBot() override { GetControllables().Remove(&seat.mPositionLink); }
  const Controllable* GetControllable() const override { return &seat; }
  Controllable* GetControllable() override { return &seat; }
  Seat seat;
};

// A standing vehicle with a free seat is announced to the AI units around it once every
// P + 1 cycles (P = 3 AI updates' worth), not when it moves faster than 3 m/s, not to a side in
// its end game, and not to units whose definition does not ask for notices.
TEST_F(AiVision, AStandingVehicleIsAnnouncedOnceARound) {
  struct Case {
    float speed;
    bool endGame, asks;
    int notices;
  };
  const Case cases[] = {{0.0f, false, true, 2}, {3.0f, false, true, 2}, {3.1f, false, true, 0},
                        {0.0f, true, true, 0},  {0.0f, false, false, 0}};
  const int32_t updates = ControllerManager::UPDATES_PER_SECOND;
  ControllerManager::UPDATES_PER_SECOND = 2;  // P = 6: each vehicle every 7 cycles
  for (const Case& c : cases) {
    TeamManager::Init();
    VehicleManager::Reset();
    VehicleManager::SetRound(-1);
    AIUnit vehicle("EntityHover");
    vehicle.velocity = VekVector3{c.speed, 0, 0};
    VisionNoticeBot bot(c.asks);
    bot.SetTeam(1);
    bot.SetPerceivedTeam(1);
    bot.matrix.SetTranslation(VekVector3{5, 0, 0});
    auto* ears = new UnitController(&bot.seat);
    bot.seat.AddController(ears, false);
    TeamManager::GetTeam(1)->SetReinforcementCount(c.endGame ? 10 : 100);
    TeamManager::AddObject(&vehicle);
    TeamManager::AddObject(&bot);
    VehicleManager::Add(&vehicle);
    for (int cycle = 0; cycle < 14; ++cycle) VehicleManager::Update();
    EXPECT_EQ(ears->GetVehicleEventCount(), c.notices) << c.speed << " " << c.endGame;
    TeamManager::RemoveObject(&vehicle);
    TeamManager::RemoveObject(&bot);
    bot.seat.ReleaseController();
  }
  ControllerManager::UPDATES_PER_SECOND = updates;
  VehicleManager::Reset();
  TeamManager::Init();
}

}  // namespace
