// The demo's data as the level writer builds it, read by the engine's own loader.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/GameState.h"
#include "app/LoadUtil.h"
#include "core/VekHash.h"
#include "entity/EntityClass.h"
#include "entity/GameModel.h"

namespace {

// The demo mission reads "demo/demo.lvl", whose class chunk derives a soldier type. After the
// 39 root definitions, it is the first class the mission registers.
TEST(AppDemoData, DemoLevelDerivesASoldierTypeAfterTheRoots) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(KORVALEN_DEMO_DATA);
  EntityClass::UnlinkAll();
  GameState::CreateBaseEntityClasses();
  ASSERT_EQ(EntityClass::GetCount(), 39);
  EXPECT_TRUE(LoadUtil::ReadDataFile("demo/demo.lvl"));
  std::filesystem::current_path(previous);

  const EntityClass* trooper = EntityClass::Find(VekHash("demo_trooper").Get());
  ASSERT_NE(trooper, nullptr);
  EXPECT_EQ(trooper->GetIndex(), 39);
  EXPECT_EQ(trooper->GetBase(), EntityClass::Find(VekHash("soldier").Get()));
  EXPECT_EQ(trooper->GetBase()->GetIndex(), 10);
  EXPECT_STREQ(trooper->GetLabel(), "Trooper");
  EXPECT_STREQ(trooper->GetDerivedRttiName(), "EntitySoldierClass");  // its base's kind
  EntityClass::UnlinkAll();
  // The level's game model is filed; its render model is not loaded, so it has no levels.
  const GameModel* crate = GameModel::Find(VekHash("demo_crate").Get());
  ASSERT_NE(crate, nullptr);
  EXPECT_EQ(crate->GetLevel(0), nullptr);
  GameModel::ClearAll();
}

}  // namespace
