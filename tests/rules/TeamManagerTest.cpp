/*
 * Checks the per-team object lists and the range and line queries that run over them. Objects are
 * filed with a team and a collision sphere, and a query selects them by relation to the asking
 * team, distance and a maximum count. Positions come from a cache that UpdatePositions refreshes,
 * so a moved object is still judged by its old place until then. The lists are static and hold
 * plain pointers, so each test starts from Init and destroys its objects before the next one.
 */
#include "rules/TeamManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/Thread.h"
#include "rules/CommandPost.h"
#include "rules/SpawnManager.h"
#include "support/LogCapture.h"
#include "support/TestSphereBody.h"
#include "support/TestGameObject.h"

namespace {

class RulesTeamManager : public ::testing::Test {
 protected:
  void SetUp() override { TeamManager::Init(); }
  // Objects go before the bodies, since each one's collision pointer refers to a body owned by the
  // other vector.
  void TearDown() override {
    objects.clear();
    bodies.clear();
    TeamManager::Init();
  }
  // A registered object of the team at the position, with a sphere of that radius.
  TestGameObject& Add(int team, const VekVector3& at, float radius = 0.0f) {
    // Each object has its own allocation, so the filed pointers and returned references stay valid
    // while the vector grows.
    objects.push_back(std::make_unique<TestGameObject>());
    TestGameObject& object = *objects.back();
    bodies.push_back(std::make_unique<TestSphereBody>(&object, at, radius));
    object.matrix.Reset();
    object.matrix.SetTranslation(at);
    object.collision = bodies.back().get();
    object.SetTeam(team);
    object.SetPerceivedTeam(team);
    // Filing comes last, once the team, position and sphere that the queries depend on are set.
    TeamManager::AddObject(&object);
    return object;
  }
  int Query(const VekVector3& at, float radius, int team, int mask, int max = 16) {
    // The query writes through a raw pointer, so the vector is sized to the maximum first and cut
    // to the returned count afterwards.
    found.assign(size_t(max), nullptr);
    const int n = TeamManager::GetObjectsInRange(at, radius, found.data(), max, team, mask);
    found.resize(size_t(n));
    return n;
  }

  // Declared before the objects, so implicit destruction, which runs in reverse, also ends the
  // objects first.
  std::vector<std::unique_ptr<TestSphereBody>> bodies;
  std::vector<std::unique_ptr<TestGameObject>> objects;
  std::vector<GameObject*> found;
};

const VekVector3 kOrigin(0.0f, 0.0f, 0.0f);

TEST_F(RulesTeamManager, DisguisedEnemyIsFoundOnlyWhenItsApparentAffiliationIsAsked) {
  TestGameObject& spy = Add(2, VekVector3(3.0f, 0.0f, 0.0f));
  spy.SetPerceivedTeam(1);  // looks like a friend of team 1
  TestGameObject& plain = Add(2, VekVector3(-3.0f, 0.0f, 0.0f));
  // The spy is really an enemy but looks like a friend, so the enemy mask alone misses it; it is
  // found once the mask holds both bits.
  EXPECT_EQ(Query(kOrigin, 10.0f, 1, TeamManager::kMaskEnemy), 1);
  EXPECT_EQ(found, std::vector<GameObject*>{&plain});
  EXPECT_EQ(Query(kOrigin, 10.0f, 1, TeamManager::kMaskEnemy | TeamManager::kMaskFriend), 2);
  // Friends alone: the spy's real team is not a friend, so it is not a friend's find either.
  EXPECT_EQ(Query(kOrigin, 10.0f, 1, TeamManager::kMaskFriend), 0);
}

// In a battle the sides are the spawn manager's: the relations its mission script sets there
// are the ones the queries follow.
TEST_F(RulesTeamManager, QueriesFollowTheBattlesRelations) {
  // The posts are created before the spawn manager and destroyed after it.
  CommandPost::Create();
  SpawnManager::Create();
  TestGameObject& ally = Add(3, VekVector3(2.0f, 0.0f, 0.0f));
  EXPECT_EQ(Query(kOrigin, 10.0f, 1, TeamManager::kMaskEnemy), 1);
  TeamManager::ScriptSetTeamRelation(1, 3, 1);  // "SetTeamAsFriend"
  EXPECT_EQ(Query(kOrigin, 10.0f, 1, TeamManager::kMaskEnemy), 0);
  EXPECT_EQ(Query(kOrigin, 10.0f, 1, TeamManager::kMaskFriend), 1);
  EXPECT_EQ(found, std::vector<GameObject*>{&ally});
  SpawnManager::Destroy();
  CommandPost::Destroy();
}

TEST_F(RulesTeamManager, ReachIsStrictAndCountsTheSphereRadius) {
  struct Case {
    float x;
    bool found;
  };
  // Query radius 5, sphere radius 2: the reach is 7.
  for (const Case c : {Case{6.99f, true}, Case{7.0f, false}, Case{7.01f, false}}) {
    // Each case needs empty lists, or the object at 6.99 would still be found in the two cases
    // that expect none.
    TeamManager::Init();
    objects.clear();
    bodies.clear();
    Add(2, VekVector3(c.x, 0.0f, 0.0f), 2.0f);
    EXPECT_EQ(Query(kOrigin, 5.0f, 1, TeamManager::kMaskEnemy), c.found ? 1 : 0) << c.x;
  }
}

TEST_F(RulesTeamManager, MaximumStopsInTeamOrderAndOwnObjectIsExcluded) {
  // Team 2's object is filed first and is nearer, yet with room for one result team 1's object
  // must win.
  Add(2, VekVector3(1.0f, 0.0f, 0.0f));
  TestGameObject& first = Add(1, VekVector3(2.0f, 0.0f, 0.0f));
  TestGameObject& asker = Add(3, kOrigin);
  // Team 3 sees teams 1 and 2 as enemies; team 1 comes first whatever the order of filing.
  EXPECT_EQ(Query(kOrigin, 10.0f, 3, TeamManager::kMaskEnemy, 1), 1);
  EXPECT_EQ(found[0], &first);
  GameObject* out[4] = {};
  // The asker is in range and the mask takes friends as well as enemies, with room for four
  // results, so a count of 2 shows that it was left out.
  EXPECT_EQ(TeamManager::GetObjectsInRange(kOrigin, 10.0f, out, 4, &asker,
                                           TeamManager::kMaskFriend | TeamManager::kMaskEnemy),
            2);
  EXPECT_NE(out[0], &asker);
  EXPECT_NE(out[1], &asker);
}

TEST_F(RulesTeamManager, PositionsAreRefreshedAfterUpdatePositions) {
  TestGameObject& unit = Add(2, VekVector3(50.0f, 0.0f, 0.0f));
  EXPECT_EQ(Query(kOrigin, 10.0f, 1, TeamManager::kMaskEnemy), 0);
  unit.collision->SetPosition(kOrigin);
  EXPECT_EQ(Query(kOrigin, 10.0f, 1, TeamManager::kMaskEnemy), 0);  // the cache is this turn's
  TeamManager::UpdatePositions();
  EXPECT_EQ(Query(kOrigin, 10.0f, 1, TeamManager::kMaskEnemy), 1);
}

TEST_F(RulesTeamManager, ClientWorldFindsNothing) {
  Add(2, kOrigin);
  Thread::EnterClient();
  EXPECT_EQ(Query(kOrigin, 10.0f, 1, TeamManager::kMaskEnemy), 0);
  // The object stayed filed throughout, so leaving the client world is enough to find it again.
  // The mode must be left here because TearDown does not reset it.
  Thread::LeaveClient();
  EXPECT_EQ(Query(kOrigin, 10.0f, 1, TeamManager::kMaskEnemy), 1);
}

TEST_F(RulesTeamManager, ListsHold128AndRemovalMovesTheLastEntry) {
  for (int i = 0; i < TeamManager::kMaxObjects; ++i) Add(4, VekVector3(float(i), 0.0f, 0.0f));
  EXPECT_EQ(TeamManager::GetMemberCount(4), 128);
  {
    LogCapture log;
    // The fixture still owns this object although the full list refused it.
    TestGameObject& extra = Add(4, kOrigin);
    EXPECT_TRUE(log.Contains("team 4"));
    EXPECT_FALSE(TeamManager::HasObject(4, &extra));
  }
  EXPECT_EQ(TeamManager::GetMemberCount(4), 128);
  // Removing entry 0 moves entry 127 into the gap, so that object must still be listed afterwards.
  TeamManager::RemoveObject(objects[0].get());
  EXPECT_EQ(TeamManager::GetMemberCount(4), 127);
  EXPECT_TRUE(TeamManager::HasObject(4, objects[127].get()));

  TestGameObject stray;  // never filed
  stray.SetTeam(4);
  // Its team's list has entries but not this object, so the removal must not drop another one or
  // lower the count.
  TeamManager::RemoveObject(&stray);
  EXPECT_EQ(TeamManager::GetMemberCount(4), 127);
  TestGameObject& only = Add(5, kOrigin);
  // Here the removed entry is itself the last one, so there is nothing to move.
  TeamManager::RemoveObject(&only);
  EXPECT_EQ(TeamManager::GetMemberCount(5), 0);
}

TEST_F(RulesTeamManager, DestroyedObjectLeavesItsList) {
  Add(2, kOrigin);
  // No RemoveObject call is made: destroying the object must take it off the list, or the next
  // query would follow a dangling pointer.
  objects.clear();
  EXPECT_EQ(TeamManager::GetMemberCount(2), 0);
  EXPECT_EQ(Query(kOrigin, 10.0f, 1, TeamManager::kMaskEnemy), 0);
}

TEST_F(RulesTeamManager, AlongLineKeepsObjectsNearTheLine) {
  TestGameObject& asker = Add(1, kOrigin);
  TestGameObject& near = Add(2, VekVector3(10.0f, 0.0f, 0.5f));
  Add(2, VekVector3(10.0f, 0.0f, 3.0f));                  // beside the line
  Add(2, VekVector3(30.0f, 0.0f, 0.0f));                  // beyond the segment's sphere
  GameObject* out[200] = {};
  // The segment covers x from 0 to 20 with radius 1. The object 0.5 off the line is kept and the
  // one 3 off is dropped. The one at x = 30 lies exactly on the line's extension, so a test of
  // sideways distance alone would wrongly keep it.
  const int n = TeamManager::GetApproxObjectsAlongLine(kOrigin, VekVector3(20.0f, 0.0f, 0.0f),
                                                       1.0f, out, 200, &asker,
                                                       TeamManager::kMaskEnemy);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(out[0], &near);
}

}  // namespace
