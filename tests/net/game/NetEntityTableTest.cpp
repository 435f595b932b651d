// The host world's registry of replicated objects: records taken and freed with the highest one
// in use kept, the 257th object refused with one warning, the circle query's strict radius, its
// limit and which objects it counts, and the session's filing (host world of a session only).

#include "net/game/NetEntityTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "collision/CollisionManager.h"
#include "collision/CollisionObject.h"
#include "net/game/NetGame.h"
#include "support/LogCapture.h"
#include "support/TestGameObject.h"

namespace {

// A replicated kind for the tests: a position and an entity type code, with a collision object
// of the given kind (or none).
class ReplicatedThing : public TestGameObject {
 public:
  ReplicatedThing(int type, const VekVector3& at) : mType(type) { matrix.SetTranslation(at); }
  int GetEntityType() const override { return mType; }

 private:
  int mType;
};

// A collision body that stands where its owner stands.
class Body_ : public CollisionObject {
 public:
  Body_(CollisionObjectType type, const GameObject& owner)
      : CollisionObject(type, nullptr), mOwner(owner) {}
  const VekVector3& GetPosition() const override { return mOwner.GetMatrix().GetTranslation(); }
  const VekMatrix& GetMatrix() const override { return mOwner.GetMatrix(); }

 private:
  const GameObject& mOwner;
};

class NetGameEntityTable : public ::testing::Test {
 protected:
  void SetUp() override {
    CollisionManager::Create({-1000.0f, -1000.0f, -1000.0f}, {1000.0f, 1000.0f, 1000.0f});
  }
  void TearDown() override {
    things.clear();
    bodies.clear();
    CollisionManager::Destroy();
    netEnabled = false;
    netOnClient = false;
    NetGame::Reset();
  }

  // A thing with a collision object: listed in the collision world (a soldier that stands in
  // it), an item that is not listed (a mine at rest), or neither (a soldier not yet spawned).
  enum class Body { kListed, kItem, kUnlisted, kNone };
  ReplicatedThing* Make(int type, const VekVector3& at, Body body = Body::kListed) {
    things.push_back(std::make_unique<ReplicatedThing>(type, at));
    ReplicatedThing* thing = things.back().get();
    if (body != Body::kNone) {
      bodies.push_back(std::make_unique<Body_>(
          body == Body::kItem ? kCollisionItem : kCollisionRigid, *thing));
      thing->collision = bodies.back().get();
      if (body == Body::kListed) {
        EXPECT_TRUE(CollisionManager::AddRigidBody(thing->collision));
      }
    }
    return thing;
  }

  std::vector<std::unique_ptr<CollisionObject>> bodies;
  std::vector<std::unique_ptr<ReplicatedThing>> things;
};

TEST_F(NetGameEntityTable, TheHighestRecordInUseFollowsFreeing) {
  NetEntityTable table;
  ReplicatedThing* a = Make(1, {});
  ReplicatedThing* b = Make(7, {});
  ReplicatedThing* c = Make(9, {});
  for (GameObject* o : {static_cast<GameObject*>(a), static_cast<GameObject*>(b),
                        static_cast<GameObject*>(c)}) {
    ASSERT_TRUE(table.Add(o, 3));
  }
  EXPECT_EQ(table.GetHighWater(), 2);
  EXPECT_EQ(table.GetRecord(1).type, 7);
  table.Remove(b);  // a hole below the top
  EXPECT_EQ(table.GetHighWater(), 2);
  table.Remove(c);  // the top: down to the next in use
  EXPECT_EQ(table.GetHighWater(), 0);
  ReplicatedThing* stranger = Make(1, {});
  table.Remove(stranger);  // not in the table: nothing changes
  EXPECT_EQ(table.GetCount(), 1);
  table.Remove(a);
  EXPECT_EQ(table.GetHighWater(), -1);
  // The freed records are taken again, the last freed first.
  ASSERT_TRUE(table.Add(c, 4));
  EXPECT_EQ(table.GetRecord(0).object, c);
}

TEST_F(NetGameEntityTable, The257thObjectIsNotReplicated) {
  NetEntityTable table;
  ReplicatedThing* thing = Make(1, {});
  for (int i = 0; i < NetEntityTable::kCapacity; ++i) ASSERT_TRUE(table.Add(thing, 0));
  LogCapture log;
  EXPECT_FALSE(table.Add(thing, 0));
  EXPECT_FALSE(table.Add(thing, 0));
  EXPECT_EQ(log.Count(), 1u);  // once per mission
  EXPECT_TRUE(log.Contains("not replicated"));
  EXPECT_EQ(table.GetCount(), NetEntityTable::kCapacity);
}

TEST_F(NetGameEntityTable, TheCircleQueryIsStrictAndCountsOnlyPlacedObjects) {
  NetEntityTable table;
  struct Case {
    VekVector3 at;
    Body body;
    bool found;
  };
  const Case cases[] = {
      {{3.0f, 0.0f, 0.0f}, Body::kListed, true},
      {{10.0f, 0.0f, 0.0f}, Body::kListed, false},  // exactly at the radius
      {{0.0f, 0.0f, -9.9f}, Body::kItem, true},     // a mine outside every list
      {{1.0f, 1.0f, 1.0f}, Body::kUnlisted, false}, // a soldier not in the world
      {{2.0f, 0.0f, 0.0f}, Body::kNone, false},
      {{0.0f, 20.0f, 0.0f}, Body::kListed, false},
  };
  std::vector<GameObject*> expected;
  for (const Case& c : cases) {
    ReplicatedThing* thing = Make(1, c.at, c.body);
    table.Add(thing, 0);
    if (c.found) expected.push_back(thing);
  }
  GameObject* out[8] = {};
  const int n = table.GetObjectsInCircle({0.0f, 0.0f, 0.0f}, 10.0f, out, 8, 0, 20);
  EXPECT_EQ(std::vector<GameObject*>(out, out + n), expected);
  // At most max, in record order.
  EXPECT_EQ(table.GetObjectsInCircle({0.0f, 0.0f, 0.0f}, 10.0f, out, 1, 0, 20), 1);
  EXPECT_EQ(out[0], expected[0]);
}

TEST_F(NetGameEntityTable, CachedPositionsAreTakenAgainAfterHalfASecond) {
  NetEntityTable table;
  ReplicatedThing* thing = Make(1, {0.0f, 0.0f, 0.0f});
  table.Add(thing, 100);
  thing->matrix.SetTranslation(VekVector3{50.0f, 0.0f, 0.0f});
  GameObject* out[1] = {};
  // 20 turns a second: a position taken at turn 100 serves until turn 110.
  EXPECT_EQ(table.GetObjectsInCircle({0.0f, 0.0f, 0.0f}, 10.0f, out, 1, 110, 20), 1);
  EXPECT_EQ(table.GetObjectsInCircle({0.0f, 0.0f, 0.0f}, 10.0f, out, 1, 111, 20), 0);
  EXPECT_EQ(table.GetObjectsInCircle({50.0f, 0.0f, 0.0f}, 10.0f, out, 1, 111, 20), 1);
}

TEST_F(NetGameEntityTable, TheSessionFilesHostWorldObjectsOnly) {
  ReplicatedThing* thing = Make(1, {});
  NetEntityTable& table = NetGame::GetNetEntities();
  struct Case {
    bool enabled;
    bool onClient;
    int count;
  };
  const Case cases[] = {{false, false, 0}, {true, true, 0}, {true, false, 1}};
  for (const Case& c : cases) {
    netEnabled = c.enabled;
    netOnClient = c.onClient;
    NetGame::Created(thing);
    EXPECT_EQ(table.GetCount(), c.count);
    NetGame::Destroyed(thing);
    EXPECT_EQ(table.GetCount(), 0);
    netOnClient = false;
  }
}

}  // namespace
