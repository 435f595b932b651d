/*
 * Checks how the manager iterates over and searches the command posts. The fixture puts started
 * posts into chosen slots, each on its own carrier, and the tests then query by iteration, index,
 * name and distance to the enemy. The posts are shared static state, so they are created before
 * each test and destroyed after it.
 */
#include "rules/CommandPostManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/VekHash.h"
#include "rules/CommandPost.h"
#include "rules/TeamManager.h"
#include "support/TestGameObject.h"

namespace {

class RulesCommandPostManager : public ::testing::Test {
 protected:
  void SetUp() override {
    TeamManager::Init();
    CommandPost::Create();
    def.SetProperty(CommandPostClass::kSpawnPointCount, "1");
    def.SetProperty(CommandPostClass::kSpawnPoint, "0 0 0 0");
  }
  void TearDown() override {
    // Runs before the fixture's members are destructed, so the posts go while their carriers and
    // definition still exist.
    CommandPost::Destroy();
    TeamManager::Init();
  }
  // An active post in the slot, on a carrier of the team at x along the X axis.
  CommandPost* Add(int slot, int team, float x, const char* name = "") {
    EntityDesc desc;
    desc.nameHash = VekHash(name).Get();
    desc.matrix.GetTranslation() = VekVector3{x, 0.0f, 0.0f};
    carriers.push_back(std::make_unique<TestGameObject>(&TestGameObject::DefaultClass(), desc));
    carriers.back()->SetTeam(team);
    // Must come before BuildPost, which takes the forced slot; this lets a test leave gaps.
    CommandPost::ForceIndex(slot);
    CommandPost* post = CommandPost::BuildPost(carriers.back().get(), &def);
    post->Respawn();
    return post;
  }
  CommandPostClass def;
  CommandPostManager manager;
  std::vector<std::unique_ptr<TestGameObject>> carriers;
};

}  // namespace

TEST_F(RulesCommandPostManager, IterationAndIndexSkipEmptySlots) {
  CommandPost* zero = Add(0, 1, 0.0f, "alpha");
  CommandPost* three = Add(3, 2, 10.0f, "bravo");
  std::vector<CommandPost*> seen;
  for (CommandPostItor it = manager.GetItor(); it; ++it) seen.push_back(*it);
  EXPECT_EQ(seen, (std::vector<CommandPost*>{zero, three}));
  EXPECT_EQ(manager.GetCount(), 2);
  // The index counts active posts, not slots: the post in slot 3 is index 1 because slots 1 and 2
  // are empty.
  EXPECT_EQ(manager.FindPostFromIndex(1), three);
  EXPECT_EQ(manager.FindPostFromIndex(2), nullptr);
  EXPECT_EQ(manager.FindPost("bravo"), three);
  EXPECT_EQ(manager.FindPost("charlie"), nullptr);
  three->Kill();
  EXPECT_EQ(manager.FindPostFromIndex(1), nullptr);
}

TEST_F(RulesCommandPostManager, ClosestToEnemyPrefersTheLowerSlotOnATie) {
  CommandPost* left = Add(0, 1, -10.0f);
  Add(1, 1, 10.0f);
  Add(2, 0, 1.0f);  // neutral posts are never measured against
  EXPECT_EQ(manager.FindPostClosestToEnemy(1), nullptr);  // the enemy holds none
  Add(3, 2, 0.0f);
  EXPECT_EQ(manager.FindPostClosestToEnemy(1), left);  // both 10 away: the lower slot
  CommandPost* nearer = Add(4, 1, 5.0f);
  // Distance outranks slot order: 5 from the enemy at x = 0 beats 10, even from slot 4.
  EXPECT_EQ(manager.FindPostClosestToEnemy(1), nearer);
  EXPECT_EQ(manager.FindPostClosestToEnemy(5), nullptr);  // may spawn nowhere
}
