// The demo mission entered, as the program enters it, on a copy of its data whose map level is
// made by the level writer with what bad data holds: objects stacked at one x and z, which no
// split of the scene's box tree can part, and a command post at a place that is not a number.

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>

#include "DemoMissionFixture.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionObject.h"
#include "props/EntityProp.h"
#include "render/VuvSceneManager.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "tools/level/LevelWriter.h"

namespace {

using Transform = LevelWriter::Transform;
using AppDemoDamagedLevel = DemoMissionTest;

// The mission loads: the tower of eleven crates (ten stacked objects never split a box) ends in
// one leaf of the box tree, and the post at (NaN, NaN, NaN) is dropped with one warning naming
// it.
TEST_F(AppDemoDamagedLevel, StackedCratesEndInALeafAndAPostAtNoNumberIsDropped) {
  namespace fs = std::filesystem;
  TempFolder folder;
  const fs::path to = folder.Path();
  LinkDemoDataExcept(to, {"data/_lvl_pc/dmo/dmo1.lvl"});
  // The map's level: the plain's sub-level holds the tower, 3 m between crates over x = z = 5,
  // and the post; the air's sub-level is empty.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  LevelWriter level;
  level.BeginSubLevels();
  level.BeginSubLevel("dmo1_plain");
  level.BeginWorld("tower");
  for (int i = 0; i < 11; ++i) {
    level.Instance("demo_crate", "crate" + std::to_string(i), Transform::At(5.0f, 3.0f * float(i), 5.0f));
  }
  level.Instance("demo_post", "post_nowhere", Transform::At(nan, nan, nan));
  level.EndWorld();
  level.EndSubLevel();
  level.BeginSubLevel("dmo1_air");
  level.EndSubLevel();
  level.EndSubLevels();
  ASSERT_TRUE(level.Save((to / "data/_lvl_pc/dmo/dmo1.lvl").string()));
  fs::current_path(to);

  VuvSceneManager* const previousScene = VuvSceneManager::sInstance;
  {
    VuvSceneManager scene;
    LogCapture log;
    ASSERT_NO_FATAL_FAILURE(EnterDemo());
    EXPECT_EQ(log.CountOf("instance \"post_nowhere\" is dropped: its place (\"XFRM\") holds a value that is "
                          "not a finite number"),
              1);

    // The top crate, found from above: its box holds the whole tower and has no children.
    CollisionObject* hit = nullptr;
    CollisionManager::RayHit(VekVector3{5.0f, 40.0f, 5.0f}, VekVector3{0, -1, 0}, 20.0f, hit, nullptr, nullptr,
                             0, 0, false);
    const auto* top = dynamic_cast<EntityProp*>(hit);
    ASSERT_NE(top, nullptr);
    const VuvSceneAABox* box = top->GetBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->m_pChild, nullptr);
    EXPECT_GE(box->ObjectCount(), 11);

    GameState::SetState(0);
    GameState::Update();
  }
  VuvSceneManager::sInstance = previousScene;
}

}  // namespace
