// The demo match as a new player first meets it, through the program's own loop, headless: he
// reads the spawn screen, chooses and waits for his spawn while the bots' match goes on, and all
// that while his side keeps a post he can spawn at, whatever the seed.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "DemoMissionFixture.h"
#include "app/GameStateSetup.h"
#include "rules/Character.h"
#include "rules/CommandPost.h"
#include "rules/SpawnManager.h"

namespace {

class AppDemoFirstMatch : public DemoMissionTest {
 protected:
  // Frames of the program's fixed rate, 30 a second.
  void Frame() {
    clock.Advance(33333);
    GameState::Update();
  }
  static int PostsToSpawnAt(int team) {
    int posts = 0;
    for (int i = 0; i < CommandPost::GetCount(); ++i) {
      const CommandPost* post = CommandPost::GetActive(i);
      posts += post != nullptr && post->CanTeamSpawnHere(team) ? 1 : 0;
    }
    return posts;
  }
};

// A new player's first 45 s: the spawn screen read, a class chosen, "Ok" and the 3 s the screen
// waits offline. Each seed plays its own match (as a program started at that second would), from
// the mission's own camera, as the program starts it: through all of it his side has a post to
// spawn at.
TEST_F(AppDemoFirstMatch, ThePlayersSideKeepsAPostToSpawnAtThroughHisFirst45Seconds) {
  constexpr int kSeconds = 45;
  bool fresh = true;
  for (const uint32_t seed : {1000u, 1001u, 1002u, 1003u, 1004u, 1005u, 1006u, 1007u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Each match in a program as a new process starts it (the fixture's own set-up again).
    if (!fresh) {
      TearDown();
      SetUp();
    }
    fresh = false;
    unsetenv("KORVALEN_CAMERA_SHOT");
    static uint32_t sSeed = 0;
    sSeed = seed;
    GameStateSetup::SetWallClock([]() -> uint32_t { return sSeed; });
    ASSERT_NO_FATAL_FAILURE(EnterDemo());
    const Character* me = SpawnManager::Instance()->FindPlayer(0);
    ASSERT_NE(me, nullptr);
    const int side = me->GetTeamIndex();
    int heldFor = 0;
    for (int frame = 0; frame < kSeconds * 30; ++frame) {
      Frame();
      if (PostsToSpawnAt(side) == 0) break;
      heldFor = frame + 1;
    }
    EXPECT_EQ(heldFor, kSeconds * 30) << "his side held no post after " << heldFor / 30 << " s";
    GameState::SetState(0);
    GameState::Update();
    GameStateSetup::SetWallClock(nullptr);
  }
}

}  // namespace
