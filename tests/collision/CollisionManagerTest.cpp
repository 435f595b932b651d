#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "CollisionTestSupport.h"
#include "CollisionWorldFixture.h"
#include "collision/TreeGrid.h"
#include "core/VekStateFolder.h"
#include "core/VekValues.h"
#include "props/EntityTerrain.h"
#include "support/LogCapture.h"
#include "support/RecordFile.h"
#include "support/TempFolder.h"

using collision_test::VectorNear;
using namespace collision_world_test;

namespace {

using CollisionStep = CollisionWorld;

TEST_F(CollisionStep, ManagerIsATurnTaskWithAGridOverTheWorld) {
  CollisionManager& m = Manager();
  EXPECT_EQ(CollisionManager::GetHostInstance(), &m);
  // The finest cell: 2048 / 64 x 0.999.
  EXPECT_FLOAT_EQ(m.GetGrid()->GetMinCellSize(), 31.968f);
  // Priority -10 on the main turn list, the ordnance task -60 on the turn list.
  EXPECT_EQ(m.GetThreadList(), &Thread::CurrentTurnList());
  EXPECT_EQ(m.GetThreadKey(), 10);
  EXPECT_EQ(m.GetOrdnanceTask().GetThreadKey(), 60);
  EXPECT_EQ(m.GetTerrain(), nullptr);
  EXPECT_EQ(m.GetWater(), nullptr);
  // Only one host world.
  EXPECT_FALSE(CollisionManager::Create(gVectorZero, VekVector3(10.0f, 0.0f, 10.0f)));
  ASSERT_TRUE(CollisionManager::Destroy());
  EXPECT_EQ(CollisionManager::GetInstance(), nullptr);
  EXPECT_FALSE(CollisionManager::Destroy());
  EXPECT_FALSE(CollisionManager::SetTerrain(nullptr));
}

TEST_F(CollisionStep, TwoSpheresArePushedApart) {
  BeHost();
  WorldObject* a = Make(kCollisionSoft, Sphere(1.0f), VekVector3(0.0f, 0.0f, 0.0f), 1.0f);
  WorldObject* b = Make(kCollisionSoft, Sphere(1.0f), VekVector3(1.5f, 0.0f, 0.0f), 1.0f);
  ASSERT_TRUE(a->AddSoftToCollisionManager());
  ASSERT_TRUE(b->AddSoftToCollisionManager());
  // The scheduler runs the step in the turn pass.
  Thread::UpdateAll(1.0f / 30.0f, false, false);
  EXPECT_NEAR(b->GetPosition().x - a->GetPosition().x, 2.0f, 1e-3f);
  EXPECT_NEAR(a->GetPosition().x + b->GetPosition().x, 1.5f, 1e-3f);  // shared evenly
  EXPECT_EQ(a->callbacks, 1);  // one pair test a step: by address order
  EXPECT_EQ(b->callbacks, 1);
}

bool AddByType(WorldObject* object, CollisionObjectType type) {
  switch (type) {
    case kCollisionItem:
      return object->AddItemToCollisionManager();
    case kCollisionSoft:
      return object->AddSoftToCollisionManager();
    case kCollisionRigid:
      return object->AddRigidToCollisionManager();
    case kCollisionStatic:
      return object->AddStaticToCollisionManager();
    case kCollisionAttached:
      return object->AddAttachedToCollisionManager();
    default:
      return false;
  }
}

// Which kinds of bodies meet in a step: the item, soft and rigid lists are stepped, each with
// its own partners in the simple pass and in the swept (restricted) pass; static and
// attached bodies only wait to be met. Every pair of kinds, two overlapping spheres.
TEST_F(CollisionStep, EachListMeetsThePartnersOfItsMasks) {
  BeHost();
  struct Case {
    CollisionObjectType a, b;
    bool meet;
  };
  const Case cases[] = {
      {kCollisionRigid, kCollisionRigid, true},      // rigid, simple pass
      {kCollisionRigid, kCollisionItem, true},       // rigid and item, simple passes
      {kCollisionRigid, kCollisionStatic, true},     // rigid, swept pass
      {kCollisionRigid, kCollisionAttached, false},
      {kCollisionSoft, kCollisionSoft, true},        // soft, simple pass
      {kCollisionSoft, kCollisionItem, true},
      {kCollisionSoft, kCollisionAttached, true},    // soft, simple pass only
      {kCollisionSoft, kCollisionRigid, true},       // soft, swept pass only
      {kCollisionSoft, kCollisionStatic, true},      // soft, swept pass
      {kCollisionItem, kCollisionItem, false},
      {kCollisionItem, kCollisionStatic, true},      // item, swept pass
      {kCollisionItem, kCollisionAttached, false},
      {kCollisionStatic, kCollisionStatic, false},
      {kCollisionStatic, kCollisionAttached, false},
      {kCollisionAttached, kCollisionAttached, false},
  };
  for (const Case& c : cases) {
    for (bool swap : {false, true}) {  // the order of making decides who tests whom
      SCOPED_TRACE(::testing::Message() << c.a << " with " << c.b << (swap ? " swapped" : ""));
      const VekVector3 at(100.0f, 0.0f, 0.0f), beside(101.5f, 0.0f, 0.0f);
      WorldObject* first = Make(swap ? c.b : c.a, Sphere(1.0f), at, 1.0f);
      WorldObject* second = Make(swap ? c.a : c.b, Sphere(1.0f), beside, 1.0f);
      ASSERT_TRUE(AddByType(first, first->GetCollisionType()));
      ASSERT_TRUE(AddByType(second, second->GetCollisionType()));
      Manager().Update(1.0f / 30.0f);
      EXPECT_EQ(first->callbacks + second->callbacks > 0, c.meet);
      objects.clear();
    }
  }
}

// The swept passes write their checkpoints to the high value-check stream: a marker around
// each pass, in the step's order of lists (rigid, soft, item), and each stepped object's
// registration position between. A pass over an empty list still writes both markers.
TEST_F(CollisionStep, SweptPassesWriteTheirValueCheckpointsInListOrder) {
  BeHost();
  auto recordStep = [this] {
    TempFolder folder;
    VekStateFolder::Set(folder.Path().c_str());
    VekValues::Reset();
    const int cycle = VekValues::Cycle();
    VekValues::Begin(kValuesOff, kValuesOff, kValuesWrite);
    Manager().Update(1.0f / 30.0f);
    VekValues::End();
    const std::string bytes =
        ReadRecordFile(folder.File("values_h_" + std::to_string(cycle) + ".dat"));
    VekStateFolder::Set(nullptr);
    VekValues::Reset();
    return bytes;
  };
  auto expect = [](std::initializer_list<float> positions) {
    std::string expected;
    auto add = [&expected](const auto& value) {
      expected.append(reinterpret_cast<const char*>(&value), sizeof value);
    };
    for (float x : positions) {
      add(CollisionManager::kRestrictedPassMarker);
      if (x != 0.0f) add(x);  // 0: the list is empty
      add(CollisionManager::kRestrictedPassMarker);
    }
    return expected;
  };

  EXPECT_EQ(recordStep(), expect({0.0f, 0.0f, 0.0f}));

  WorldObject* soft = Make(kCollisionSoft, Sphere(1.0f), VekVector3(20.0f, 0.0f, 0.0f), 1.0f);
  ASSERT_TRUE(soft->AddSoftToCollisionManager());
  EXPECT_EQ(recordStep(), expect({0.0f, 20.0f, 0.0f}));

  WorldObject* item = Make(kCollisionItem, Sphere(1.0f), VekVector3(10.0f, 0.0f, 0.0f), 1.0f);
  WorldObject* rigid = Make(kCollisionRigid, Sphere(1.0f), VekVector3(30.0f, 0.0f, 0.0f), 1.0f);
  ASSERT_TRUE(item->AddItemToCollisionManager());
  ASSERT_TRUE(rigid->AddRigidToCollisionManager());
  EXPECT_EQ(recordStep(), expect({30.0f, 20.0f, 10.0f}));
}

// A soldier's upright cylinder walks diagonally into a static wall: the restricted sweep
// pushes it out and the restrictor turns the rest of its way into a slide along the wall.
TEST_F(CollisionStep, SoldierSlidesAlongAStaticBoxThroughTheRestrictor) {
  BeHost();
  WorldObject* wall = Make(kCollisionStatic, Box(1.0f, 2.0f, 10.0f), VekVector3(3.0f, 0.0f, 0.0f),
                           10.3f);
  WorldObject* soldier = Make(kCollisionSoft, Cylinder(0.5f, 2.0f), gVectorZero, 0.5f);
  ASSERT_TRUE(wall->AddStaticToCollisionManager());
  ASSERT_TRUE(soldier->AddSoftToCollisionManager());
  soldier->SetPosition(VekVector3(3.0f, 0.0f, 3.0f));  // its own update moved it into the wall
  Manager().Update(1.0f / 30.0f);

  const VekVector3& p = soldier->GetPosition();
  EXPECT_NEAR(p.x, 1.5f, 1e-3f);  // resting against the wall's face at x = 2
  EXPECT_NEAR(p.z, 3.0f, 1e-3f);  // kept its whole way along the wall
  EXPECT_EQ(soldier->GetStepPosition(), p);
  EXPECT_TRUE(soldier->GetCollidedLastStep());
  EXPECT_EQ(wall->GetPosition(), VekVector3(3.0f, 0.0f, 0.0f));  // static bodies never move
}

// A move beyond 100 units (a teleport) is not swept; the object's next move starts where the
// jump put it, and is swept again.
TEST_F(CollisionStep, ObjectsThatMovedTooFarAreNotSteppedCountedAndWarned) {
  BeHost();
  struct Case {
    float move;
    bool stepped;
  };
  for (const Case c : {Case{99.99f, true}, Case{100.0f, true}, Case{100.01f, false}}) {
    SCOPED_TRACE(c.move);
    WorldObject* object = Make(kCollisionSoft, Sphere(1.0f), VekVector3(0.0f, 0.0f, 0.0f), 60.0f);
    ASSERT_TRUE(object->AddSoftToCollisionManager());
    object->SetPosition(VekVector3(c.move, 0.0f, 0.0f));
    const uint32_t skipped = Manager().GetSkippedMoveCount();
    LogCapture log;
    Manager().Update(0.0f);
    // A sweep ends a ten-thousandth of the way short: its direction is not quite unit; a jump
    // is taken whole.
    EXPECT_NEAR(object->GetStepPosition().x, c.move, 0.02f);
    EXPECT_EQ(object->GetStepPosition().x == c.move, !c.stepped);
    // The skip loses the swept contacts: it is counted and reported once for the step.
    EXPECT_EQ(Manager().GetSkippedMoveCount() - skipped, c.stepped ? 0u : 1u);
    EXPECT_EQ(log.Count(), c.stepped ? 0u : 1u);
    EXPECT_EQ(log.Contains("moved more than 100 units"), !c.stepped);
    // The next small move is swept from there.
    object->SetPosition(VekVector3(c.move + 1.0f, 0.0f, 0.0f));
    Manager().Update(0.0f);
    EXPECT_NEAR(object->GetStepPosition().x, c.move + 1.0f, 0.02f);
    EXPECT_EQ(Manager().GetSkippedMoveCount() - skipped, c.stepped ? 0u : 1u);
    ASSERT_TRUE(object->RemoveFromCollisionManager());
  }
}

// An object flung out of the world every step (a body placed at no number moves "more than 100
// units" each time) is counted every step but said only for the first five: the fifth line says
// that later ones are not, and twenty steps write five lines.
TEST_F(CollisionStep, MovesTooFarEveryStepAreSaidForTheFirstStepsOnly) {
  BeHost();
  WorldObject* object = Make(kCollisionSoft, Sphere(1.0f), VekVector3(0.0f, 0.0f, 0.0f), 60.0f);
  ASSERT_TRUE(object->AddSoftToCollisionManager());
  const uint32_t skipped = Manager().GetSkippedMoveCount();
  LogCapture log;
  for (int step = 1; step <= 20; ++step) {
    object->SetPosition(VekVector3(200.0f * float(step), 0.0f, 0.0f));
    Manager().Update(0.0f);
  }
  EXPECT_EQ(Manager().GetSkippedMoveCount() - skipped, 20u);
  EXPECT_EQ(log.CountOf("moved more than 100 units and were not swept"), 5);
  EXPECT_EQ(log.CountOf("later steps that do so are not said"), 1);
  EXPECT_EQ(log.Count(), 5u);
  ASSERT_TRUE(object->RemoveFromCollisionManager());
}

// More partners than the candidate list holds: the list keeps its 100, the rest are missed,
// and the step counts and reports it.
TEST_F(CollisionStep, AFullCandidateListIsCountedAndWarned) {
  BeHost();
  struct Case {
    int partners;
    bool overflow;
  };
  for (const Case c : {Case{100, false}, Case{101, true}}) {
    SCOPED_TRACE(c.partners);
    objects.clear();
    WorldObject* soldier = Make(kCollisionSoft, Sphere(0.5f), gVectorZero, 0.5f);
    ASSERT_TRUE(soldier->AddSoftToCollisionManager());
    // Buildings all around it, all within the reach of its sweep.
    for (int i = 0; i < c.partners; ++i) {
      const VekVector3 at(0.01f * float(i % 10), 30.0f, 0.01f * float(i / 10));
      WorldObject* building = Make(kCollisionStatic, Sphere(0.1f), at, 30.0f);
      ASSERT_TRUE(building->AddStaticToCollisionManager());
    }
    const uint32_t before = Manager().GetCandidateOverflowCount();
    LogCapture log;
    Manager().Update(0.0f);
    EXPECT_EQ(Manager().GetCandidateOverflowCount() - before, c.overflow ? 1u : 0u);
    EXPECT_EQ(log.Contains("more than 100 candidates"), c.overflow);
    EXPECT_EQ(log.Count(), c.overflow ? 1u : 0u);
  }
}

// Offline, a far object that moved less than a step and did not collide last time meets its
// partners only on its turn of the step counter; with terrain off (divisor 1) or near a
// camera, on every step.
TEST_F(CollisionStep, FarObjectsAreThrottledByTheStepDivisor) {
  struct Case {
    bool terrain;
    bool nearCamera;
  };
  const Case cases[] = {{true, false}, {false, false}, {true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "terrain " << c.terrain << " near " << c.nearCamera);
    objects.clear();
    CameraManager::Instance().ClearActiveCameras();
    if (c.nearCamera) PutCamera(VekVector3(0.0f, 0.0f, 50.0f));
    VuvTerrain::_bEnable = c.terrain;
    const VekVector3 start(0.0f, 0.0f, 0.0f);
    WorldObject* soldier = Make(kCollisionSoft, Sphere(1.0f), start, 1.0f);
    WorldObject* wall = Make(kCollisionStatic, Sphere(1.0f), VekVector3(1.5f, 0.0f, 0.0f), 1.0f);
    ASSERT_TRUE(soldier->AddSoftToCollisionManager());
    ASSERT_TRUE(wall->AddStaticToCollisionManager());
    int processed = 0;
    for (int step = 0; step < 4; ++step) {
      soldier->SetPosition(start);
      soldier->SetStepPosition(start);
      soldier->SetCollidedLastStep(false);
      const int before = soldier->callbacks;
      Manager().Update(0.0f);
      const bool contact = soldier->callbacks != before;
      // The soldier heads the soft list: its turn comes when the counter is back at 0.
      const bool expected = !c.terrain || c.nearCamera || Manager().GetStepCounter() == 0;
      EXPECT_EQ(contact, expected) << "step " << step;
      processed += contact ? 1 : 0;
    }
    EXPECT_EQ(processed, c.terrain && !c.nearCamera ? 2 : 4);
  }
}

TEST_F(CollisionStep, AnObjectWithoutSizeIsRefusedWithAWarning) {
  BeHost();
  WorldObject* point = Make(kCollisionSoft, Sphere(1.0f), gVectorZero, 0.0f);
  ASSERT_TRUE(point->AddSoftToCollisionManager());
  point->SetPosition(VekVector3(1.0f, 0.0f, 0.0f));
  LogCapture log;
  Manager().Update(0.0f);
  EXPECT_TRUE(log.Contains("has no size"));
  EXPECT_EQ(point->GetStepPosition(), gVectorZero);
}

// Offline, soft bodies meet each other only near a camera.
TEST_F(CollisionStep, OfflineSoftBodiesMeetOnlyNearACamera) {
  WorldObject* a = Make(kCollisionSoft, Sphere(1.0f), VekVector3(500.0f, 0.0f, 0.0f), 1.0f);
  WorldObject* b = Make(kCollisionSoft, Sphere(1.0f), VekVector3(501.0f, 0.0f, 0.0f), 1.0f);
  ASSERT_TRUE(a->AddSoftToCollisionManager());
  ASSERT_TRUE(b->AddSoftToCollisionManager());
  PutCamera(VekVector3(0.0f, 0.0f, 0.0f));
  Manager().Update(0.0f);
  EXPECT_EQ(a->GetPosition().x, 500.0f);
  EXPECT_EQ(b->GetPosition().x, 501.0f);

  PutCamera(VekVector3(500.0f, 0.0f, 59.0f));
  Manager().Update(0.0f);
  EXPECT_NEAR(b->GetPosition().x - a->GetPosition().x, 2.0f, 1e-3f);
}

TEST_F(CollisionStep, TerrainDecidesTheStepDivisor) {
  VuvTerrain::_bEnable = false;
  Manager().Update(0.0f);
  EXPECT_EQ(Manager().GetStepDivisor(), 1);
  EXPECT_EQ(Manager().GetStepCounter(), 0);
  VuvTerrain::_bEnable = true;
  Manager().Update(0.0f);
  EXPECT_EQ(Manager().GetStepDivisor(), 2);
  EXPECT_EQ(Manager().GetStepCounter(), 1);
  Manager().Update(0.0f);
  EXPECT_EQ(Manager().GetStepCounter(), 0);
}

// A contact callback that removes objects while the step runs: the step carries on with the
// next node, and no removed object is touched again.
WorldObject* gVictim = nullptr;
void RemoveVictim(WorldObject*, CollisionObject*) {
  if (gVictim != nullptr) {
    gVictim->RemoveFromCollisionManager();
    gVictim = nullptr;
  }
}

TEST_F(CollisionStep, RemovalDuringTheStepIsSafe) {
  BeHost();
  // The wall removes the soldier that hits it, and the soldier listed after it too.
  WorldObject* wall = Make(kCollisionStatic, Box(1.0f, 2.0f, 10.0f), VekVector3(3.0f, 0.0f, 0.0f),
                           10.3f);
  WorldObject* first = Make(kCollisionSoft, Sphere(0.5f), gVectorZero, 0.5f);
  WorldObject* second = Make(kCollisionSoft, Sphere(0.5f), VekVector3(0.0f, 0.0f, 20.0f), 0.5f);
  WorldObject* third = Make(kCollisionSoft, Sphere(0.5f), VekVector3(0.0f, 0.0f, -20.0f), 0.5f);
  ASSERT_TRUE(wall->AddStaticToCollisionManager());
  for (WorldObject* o : {first, second, third}) ASSERT_TRUE(o->AddSoftToCollisionManager());
  wall->onContact = [](WorldObject*, CollisionObject* other) {
    other->RemoveFromCollisionManager();
    RemoveVictim(nullptr, nullptr);
  };
  gVictim = second;
  first->SetPosition(VekVector3(2.0f, 0.0f, 0.0f));
  third->SetPosition(VekVector3(0.0f, 0.0f, -19.0f));
  Manager().Update(0.0f);
  EXPECT_FALSE(first->IsInCollisionList());
  EXPECT_FALSE(second->IsInCollisionList());
  // The third was still stepped.
  EXPECT_TRUE(VectorNear(third->GetStepPosition(), VekVector3(0.0f, 0.0f, -19.0f), 1e-3f));
  EXPECT_EQ(Manager().GetList(kCollisionSoft)->GetCount(), 1);
}

// The candidate under test removed by the contact it reports: its slot is cleared, so the
// rest of the sweep never tests it again.
TEST_F(CollisionStep, RemovingTheCandidateUnderTestClearsItsSlot) {
  BeHost();
  // An item beside the first half of the soldier's way, 0.2 into its reach: soft and item do
  // not push each other, so every sweep step along it would report a contact again.
  WorldObject* item = Make(kCollisionItem, Box(2.5f, 1.0f, 0.3f), VekVector3(-2.5f, 0.0f, 0.6f),
                           2.8f);
  WorldObject* soldier = Make(kCollisionSoft, Sphere(0.5f), VekVector3(-5.0f, 0.0f, 0.0f), 0.5f);
  ASSERT_TRUE(item->AddItemToCollisionManager());
  ASSERT_TRUE(soldier->AddSoftToCollisionManager());
  soldier->onContact = [](WorldObject*, CollisionObject* other) {
    other->RemoveFromCollisionManager();
  };
  soldier->SetPosition(VekVector3(5.0f, 0.0f, 0.0f));  // ten units: about twenty steps
  Manager().Update(0.0f);
  EXPECT_EQ(soldier->callbacks, 1);
  EXPECT_EQ(item->callbacks, 1);
  EXPECT_FALSE(item->IsInCollisionList());
  EXPECT_TRUE(VectorNear(soldier->GetStepPosition(), VekVector3(5.0f, 0.0f, 0.0f), 1e-2f));
}

// An object built with type 0 (a debris chunk before its registration) that is removed, or
// destroyed, without ever being registered: nothing happens.
TEST_F(CollisionStep, RemovingAnUnregisteredObjectIsHarmless) {
  WorldObject* listed = Make(kCollisionSoft, Sphere(1.0f), gVectorZero, 1.0f);
  ASSERT_TRUE(listed->AddSoftToCollisionManager());
  WorldObject* chunk = Make(kCollisionNone, Sphere(1.0f), gVectorZero, 1.0f);
  LogCapture log;
  EXPECT_FALSE(CollisionManager::RemoveBody(chunk));
  EXPECT_FALSE(chunk->RemoveFromCollisionManager());
  EXPECT_FALSE(chunk->IsInCollisionList());
  EXPECT_FALSE(chunk->GetGridEntry().IsFiled());
  EXPECT_EQ(chunk->GetCollisionType(), kCollisionNone);
  objects.pop_back();  // the destructor removes it once more
  EXPECT_EQ(Manager().GetList(kCollisionSoft)->GetCount(), 1);
  EXPECT_TRUE(listed->GetGridEntry().IsFiled());
  EXPECT_EQ(log.Count(), 0u);
}

TEST_F(CollisionStep, RemovalByType) {
  WorldObject* soft = Make(kCollisionSoft, Sphere(1.0f), gVectorZero, 1.0f);
  ASSERT_TRUE(soft->AddSoftToCollisionManager());
  // A listed object whose type was cleared is taken out of the grid but stays linked.
  soft->SetCollisionType(kCollisionNone);
  EXPECT_FALSE(CollisionManager::RemoveBody(soft));
  EXPECT_TRUE(soft->IsInCollisionList());
  EXPECT_FALSE(soft->GetGridEntry().IsFiled());
  soft->SetCollisionType(kCollisionSoft);
  EXPECT_TRUE(CollisionManager::RemoveBody(soft));
  EXPECT_FALSE(soft->IsInCollisionList());

  // A deactivated item leaves its list but stays in the grid; other kinds stay listed.
  WorldObject* item = Make(kCollisionItem, Sphere(1.0f), gVectorZero, 1.0f);
  ASSERT_TRUE(item->AddItemToCollisionManager());
  EXPECT_TRUE(CollisionManager::DeactivateItem(item));
  EXPECT_FALSE(item->IsInCollisionList());
  EXPECT_TRUE(item->GetGridEntry().IsFiled());
  EXPECT_FALSE(CollisionManager::DeactivateItem(item));
  // Removing the unlisted item still takes it out of the grid.
  EXPECT_FALSE(CollisionManager::RemoveBody(item));
  EXPECT_FALSE(item->GetGridEntry().IsFiled());

  WorldObject* building = Make(kCollisionStatic, Sphere(1.0f), gVectorZero, 1.0f);
  ASSERT_TRUE(building->AddStaticToCollisionManager());
  EXPECT_TRUE(CollisionManager::DeactivateItem(building));
  EXPECT_TRUE(building->IsInCollisionList());
}

// An object leaves the world that holds it, even with no world current.
TEST_F(CollisionStep, ObjectsLeaveTheirOwnWorld) {
  Thread::EnterClient();
  ASSERT_TRUE(CollisionManager::CreateClient());
  Thread::LeaveClient();
  CollisionManager* client = CollisionManager::GetClientInstance();
  CollisionManager::EnterClient();
  WorldObject* copy = Make(kCollisionSoft, Sphere(1.0f), gVectorZero, 1.0f);
  ASSERT_TRUE(copy->AddSoftToCollisionManager());
  CollisionManager::LeaveClient();
  ASSERT_TRUE(CollisionManager::Destroy());
  ASSERT_EQ(CollisionManager::GetInstance(), nullptr);
  EXPECT_TRUE(copy->RemoveFromCollisionManager());
  EXPECT_FALSE(copy->GetGridEntry().IsFiled());
  EXPECT_EQ(client->GetList(kCollisionSoft)->GetCount(), 0);
}

class TestOrdnance : public CollisionOrdnance {
 public:
  bool CheckCollision() override { return alive; }
  void KillOrdnance() override {
    ++kills;
    CollisionManager::RemoveOrdnance(this);
  }
  bool alive = true;
  int kills = 0;
};

TEST_F(CollisionStep, OrdnanceTaskKillsSpentOrdnance) {
  TestOrdnance flying;
  TestOrdnance spent;
  spent.alive = false;
  ASSERT_TRUE(CollisionManager::AddOrdnance(&flying));
  ASSERT_TRUE(CollisionManager::AddOrdnance(&spent));
  EXPECT_FALSE(CollisionManager::AddOrdnance(&spent));
  Thread::UpdateAll(1.0f / 30.0f, false, false);
  EXPECT_EQ(flying.kills, 0);
  EXPECT_EQ(spent.kills, 1);
  EXPECT_EQ(Manager().GetOrdnanceCount(), 1);
  EXPECT_FALSE(CollisionManager::RemoveOrdnance(&spent));
  EXPECT_TRUE(CollisionManager::RemoveOrdnance(&flying));
}

// Within a turn the ordnance task (-60) runs after the collision step (-10): flying ordnance
// sees where the step left the objects.
TEST_F(CollisionStep, OrdnanceIsTestedAfterTheStepInTheSameTurn) {
  BeHost();
  WorldObject* soldier = Make(kCollisionSoft, Sphere(0.5f), gVectorZero, 0.5f);
  ASSERT_TRUE(soldier->AddSoftToCollisionManager());
  soldier->SetPosition(VekVector3(3.0f, 0.0f, 0.0f));

  struct Watcher : CollisionOrdnance {
    bool CheckCollision() override {
      seen = soldier->GetStepPosition();
      ++checks;
      return true;
    }
    void KillOrdnance() override {}
    WorldObject* soldier = nullptr;
    VekVector3 seen{-1.0f, -1.0f, -1.0f};
    int checks = 0;
  } watcher;
  watcher.soldier = soldier;
  ASSERT_TRUE(CollisionManager::AddOrdnance(&watcher));
  Thread::UpdateAll(1.0f / 30.0f, false, false);
  EXPECT_EQ(watcher.checks, 1);
  EXPECT_TRUE(VectorNear(watcher.seen, VekVector3(3.0f, 0.0f, 0.0f), 1e-3f));
  EXPECT_TRUE(CollisionManager::RemoveOrdnance(&watcher));
}

// An object that records the partners it is tested against.
class TestedObject : public WorldObject {
 public:
  using WorldObject::WorldObject;
  bool CheckForCollision(CollisionObject* other, Restrictor* restrictor) override {
    tested.push_back(other);
    return WorldObject::CheckForCollision(other, restrictor);
  }
  int TimesTested(const CollisionObject* other) const {
    return int(std::count(tested.begin(), tested.end(), other));
  }
  std::vector<CollisionObject*> tested;
};

// After a contact that pushes the object the candidates before it are tried again (the push
// may have brought one into contact); after a contact that leaves it in place they are not.
TEST_F(CollisionStep, OnlyAPushRestartsTheCandidateScan) {
  BeHost();
  struct Case {
    const char* what;
    CollisionObjectType toucher;  // its sphere overlaps the object's by 0.5 on its +X side
    int behindTests, behindContacts;
    float x;  // where the object ends
  };
  // A static pushes the object 0.5 toward -X, into the sphere behind it, which pushes it back
  // 0.2; an item only touches it.
  const Case cases[] = {{"pushed", kCollisionStatic, 2, 1, -0.3f},
                        {"touched", kCollisionItem, 1, 0, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorldObject* behind = Make(kCollisionStatic, Sphere(1.0f), VekVector3(-2.3f, 0.0f, 0.0f), 1.0f);
    WorldObject* toucher = Make(c.toucher, Sphere(1.0f), VekVector3(1.5f, 0.0f, 0.0f), 1.0f);
    // Its bounding sphere reaches the sphere behind it.
    TestedObject object(kCollisionSoft, Model(Sphere(1.0f)), gVectorZero, 1.5f);
    ASSERT_TRUE(behind->AddStaticToCollisionManager());
    ASSERT_TRUE(c.toucher == kCollisionStatic ? toucher->AddStaticToCollisionManager()
                                               : toucher->AddItemToCollisionManager());
    ASSERT_TRUE(object.AddSoftToCollisionManager());

    Thread::UpdateAll(1.0f / 30.0f, false, false);
    EXPECT_EQ(object.TimesTested(toucher), 1);
    EXPECT_EQ(object.TimesTested(behind), c.behindTests);
    EXPECT_EQ(behind->callbacks, c.behindContacts);
    EXPECT_NEAR(object.GetPosition().x, c.x, 1e-4f);
    ASSERT_TRUE(object.RemoveFromCollisionManager());
    ASSERT_TRUE(behind->RemoveFromCollisionManager());
    ASSERT_TRUE(toucher->RemoveFromCollisionManager());
  }
}

// Level ground at a height the test sets, counting what the collision step asks of it.
struct CountedGround {
  static inline float height = 0.0f;
  static inline int heights = 0;
  static inline int normals = 0;
  static void Install(float at) {
    height = at;
    heights = 0;
    normals = 0;
    TerrainHooks::isEnabled = [] { return true; };
    TerrainHooks::holeHeight = [](float, float) {
      ++heights;
      return height;
    };
    TerrainHooks::normal = [](float, float) {
      ++normals;
      return gVectorUnitY;
    };
  }
};

// A terrain test asks the ground once for each point its bodies stand over, however many
// bodies and passes ask for it; the next step asks again, and the pushes are those the ground
// gives.
TEST_F(CollisionStep, EachTerrainTestAsksTheGroundOncePerPoint) {
  BeHost();
  VuvTerrain::_bEnable = true;
  EntityTerrain terrain;
  struct Case {
    const char* what;
    VekVector3 second;  // where the second sphere sits on the object
    float secondRadius;
    int heights, normals;  // asked in the first step
    float settled;         // the object's height after it
  };
  // The lower sphere (radius 0.3 at 0.3 up) stands 0.1 into the ground and is pushed out. An
  // upright pair stands over one point; a pair side by side over two; a wider second sphere
  // over the same point is pushed out in turn, and both contacts share the point's normal.
  const Case cases[] = {
      {"upright pair", {0.0f, 1.5f, 0.0f}, 0.3f, 1, 1, 0.0f},
      {"side by side", {0.0f, 0.3f, 0.5f}, 0.3f, 2, 2, 0.0f},
      {"wider over the same point", {0.0f, 0.4f, 0.0f}, 0.5f, 1, 1, 0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountedGround::Install(0.0f);
    auto model = std::make_unique<CollisionModel>();
    VekMatrix lower = gMatrixIdentity;
    lower.SetTranslation(VekVector3(0.0f, 0.3f, 0.0f));
    VekMatrix second = gMatrixIdentity;
    second.SetTranslation(c.second);
    model->AddBody(new CollisionBodyPrimitive(Sphere(0.3f), "lower", lower, 0));
    model->AddBody(new CollisionBodyPrimitive(Sphere(c.secondRadius), "second", second, 0));
    WorldObject object(kCollisionSoft, model.get(), VekVector3(5.0f, -0.1f, 5.0f), 1.0f);
    ASSERT_TRUE(object.AddSoftToCollisionManager());

    Thread::UpdateAll(1.0f / 30.0f, false, false);
    EXPECT_EQ(CountedGround::heights, c.heights);
    EXPECT_EQ(CountedGround::normals, c.normals);
    EXPECT_NEAR(object.GetPosition().y, c.settled, 1e-5f);

    // The ground rises between steps: the next step sees it.
    CountedGround::height = 0.2f;
    CountedGround::heights = 0;
    Thread::UpdateAll(1.0f / 30.0f, false, false);
    EXPECT_EQ(CountedGround::heights, c.heights);
    EXPECT_NEAR(object.GetPosition().y, c.settled + 0.2f, 1e-5f);
    ASSERT_TRUE(object.RemoveFromCollisionManager());
  }
}

// An object at rest where its last terrain test was made meets the same ground without asking
// it again; moved, or moved by a contact met again, it asks the ground from its new place.
TEST_F(CollisionStep, AnObjectAtRestMeetsTheGroundItMetWithoutAskingIt) {
  BeHost();
  VuvTerrain::_bEnable = true;
  CountedGround::Install(0.0f);
  auto terrain = std::make_unique<EntityTerrain>();
  // Two spheres of radius 0.3 side by side, resting on the ground (contacts 0 deep).
  auto model = std::make_unique<CollisionModel>();
  for (float z : {0.0f, 0.5f}) {
    VekMatrix at = gMatrixIdentity;
    at.SetTranslation(VekVector3(0.0f, 0.3f, z));
    model->AddBody(new CollisionBodyPrimitive(Sphere(0.3f), "sphere", at, 0));
  }
  WorldObject object(kCollisionSoft, model.get(), VekVector3(5.0f, 0.0f, 5.0f), 1.0f);
  ASSERT_TRUE(object.AddSoftToCollisionManager());
  auto step = [&] {
    CountedGround::heights = 0;
    object.callbacks = 0;
    Thread::UpdateAll(1.0f / 30.0f, false, false);
  };

  step();
  EXPECT_EQ(CountedGround::heights, 2);
  EXPECT_EQ(object.callbacks, 2);
  step();  // at rest: the same two contacts, the ground not asked
  EXPECT_EQ(CountedGround::heights, 0);
  EXPECT_EQ(object.callbacks, 2);

  // Moved 0.1 into the ground: asked again, and pushed out by the first contact.
  object.SetPosition(VekVector3(5.0f, -0.1f, 5.0f));
  step();
  EXPECT_EQ(CountedGround::heights, 2);
  EXPECT_NEAR(object.GetPosition().y, 0.0f, 1e-5f);
  step();  // the push left it where the test began: not at rest where that test was made
  EXPECT_EQ(CountedGround::heights, 2);
  step();
  EXPECT_EQ(CountedGround::heights, 0);

  // A contact met again that moves the object (its callback steps it 0.1 down): the second
  // sphere is tested from the new place, and meets the ground 0.1 deep.
  object.onContact = [](WorldObject* self, CollisionObject*) {
    self->onContact = nullptr;
    self->SetPosition(self->GetPosition() - VekVector3(0.0f, 0.1f, 0.0f));
  };
  step();
  EXPECT_EQ(CountedGround::heights, 1);
  EXPECT_EQ(object.callbacks, 2);
  EXPECT_NEAR(object.GetPosition().y, 0.0f, 1e-5f);

  // Another level's ground is asked, wherever the object rests.
  step();
  step();
  terrain.reset();
  terrain = std::make_unique<EntityTerrain>();
  step();
  EXPECT_EQ(CountedGround::heights, 2);
  ASSERT_TRUE(object.RemoveFromCollisionManager());
}

// Host and client worlds each have their own manager; the world switch picks the current one.
TEST_F(CollisionStep, HostAndClientWorldsAreSwitched) {
  WorldObject* terrain = Make(kCollisionTerrain, Box(100.0f, 1.0f, 100.0f),
                              VekVector3(0.0f, -1.0f, 0.0f), 150.0f);
  ASSERT_TRUE(CollisionManager::SetTerrain(terrain));
  CollisionManager* host = CollisionManager::GetInstance();

  Thread::EnterClient();
  ASSERT_TRUE(CollisionManager::CreateClient());
  CollisionManager* client = CollisionManager::GetClientInstance();
  ASSERT_NE(client, host);
  EXPECT_EQ(client->GetTerrain(), terrain);  // shares the host's terrain
  EXPECT_EQ(client->GetThreadList(), &Thread::ClientTurnList());
  EXPECT_EQ(CollisionManager::GetInstance(), host);  // not current until the switch

  CollisionManager::EnterClient();
  EXPECT_EQ(CollisionManager::GetInstance(), client);
  WorldObject* copy = Make(kCollisionSoft, Sphere(1.0f), VekVector3(10.0f, 5.0f, 0.0f), 1.0f);
  ASSERT_TRUE(copy->AddSoftToCollisionManager());
  EXPECT_EQ(client->GetList(kCollisionSoft)->GetCount(), 1);
  EXPECT_EQ(host->GetList(kCollisionSoft)->GetCount(), 0);
  CollisionObject* hit = nullptr;
  const VekVector3 from(0.0f, 5.0f, 0.0f);
  const VekVector3 to(20.0f, 5.0f, 0.0f);
  EXPECT_LT(CollisionManager::RayHit(from, to, hit, nullptr, nullptr, 0, 0, false), 1.0f);
  EXPECT_EQ(hit, copy);

  CollisionManager::LeaveClient();
  Thread::LeaveClient();
  EXPECT_EQ(CollisionManager::GetInstance(), host);
  EXPECT_EQ(CollisionManager::RayHit(from, to, hit, nullptr, nullptr, 0, 0, false), 1.0f);
  // Removal from the host world still finds the client object's own world.
  EXPECT_TRUE(copy->RemoveFromCollisionManager());
  EXPECT_EQ(client->GetList(kCollisionSoft)->GetCount(), 0);
  EXPECT_FALSE(copy->GetGridEntry().IsFiled());

  // Destroying the client world while it is current falls back to the host.
  CollisionManager::EnterClient();
  {
    LogCapture log;
    EXPECT_FALSE(CollisionManager::CreateClient());  // only one client world
    EXPECT_EQ(log.Count(), 1u);
  }
  ASSERT_TRUE(CollisionManager::DestroyClient());
  EXPECT_EQ(CollisionManager::GetInstance(), host);
  EXPECT_EQ(CollisionManager::GetClientInstance(), nullptr);
}

}  // namespace

namespace {

using collision_world_test::CollisionWorld;

// The network game switches the collision world and its contact scratch together: each
// world steps its own objects, and the host's last contact survives a client step.
TEST_F(CollisionWorld, EachWorldStepsItsOwnObjectsWithItsOwnScratch) {
  BeHost();
  WorldObject* hostA = Make(kCollisionSoft, Sphere(1.0f), VekVector3(0.0f, 0.0f, 0.0f), 1.0f);
  WorldObject* hostB = Make(kCollisionSoft, Sphere(1.0f), VekVector3(1.8f, 0.0f, 0.0f), 1.0f);
  ASSERT_TRUE(hostA->AddSoftToCollisionManager());
  ASSERT_TRUE(hostB->AddSoftToCollisionManager());
  CollisionManager* host = CollisionManager::GetInstance();
  host->Update(0.0f);
  const CollisionResult hostContact = CollisionModel::sCollisionResult;
  EXPECT_NEAR(hostContact.depth, 0.2f, 1e-5f);

  Thread::EnterClient();
  ASSERT_TRUE(CollisionManager::CreateClient());
  CollisionManager::EnterClient();
  CollisionModel::EnterClient();
  CollisionPrimitive::EnterClient();
  WorldObject* clientA = Make(kCollisionSoft, Sphere(1.0f), VekVector3(0.0f, 0.0f, 0.0f), 1.0f);
  WorldObject* clientB = Make(kCollisionSoft, Sphere(1.0f), VekVector3(1.0f, 0.0f, 0.0f), 1.0f);
  ASSERT_TRUE(clientA->AddSoftToCollisionManager());
  ASSERT_TRUE(clientB->AddSoftToCollisionManager());
  const VekVector3 hostBBefore = hostB->GetPosition();
  // The client world's turn pass runs the client manager only.
  Thread::UpdateAll(1.0f / 30.0f, false, false);
  EXPECT_NEAR(CollisionModel::sCollisionResult.depth, 1.0f, 1e-5f);
  EXPECT_NEAR(clientB->GetPosition().x - clientA->GetPosition().x, 2.0f, 1e-3f);
  EXPECT_EQ(hostB->GetPosition(), hostBBefore);

  CollisionPrimitive::LeaveClient();
  CollisionModel::LeaveClient();
  CollisionManager::LeaveClient();
  Thread::LeaveClient();
  EXPECT_EQ(CollisionManager::GetInstance(), host);
  EXPECT_EQ(CollisionModel::sCollisionResult.depth, hostContact.depth);
  EXPECT_EQ(CollisionModel::sCollisionResult.normal, hostContact.normal);
}

}  // namespace
