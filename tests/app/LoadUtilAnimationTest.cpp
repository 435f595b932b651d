#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "LevelFixture.h"
#include "tools/anim/AnimChunkWriter.h"
#include "tools/anim/AnimFixtures.h"
#include "app/LoadUtil.h"
#include "core/VekHash.h"
#include "anim/ZephyrAnimBank.h"
#include "anim/ZephyrSkeletonShared.h"
#include "entity/SoldierAnimatorLowResClass.h"
#include "render/VuvAnimation.h"
#include "render/VuvTexture.h"
#include "ui/elements/VuvFont.h"

// The game's own reader table hands "zaf_" and "zaa_" chunks of a level file to the
// animation table.
TEST(AppLevel, DefaultReadersFileSkinsAndBanks) {
  const auto defaults = LoadUtil::DefaultReaders();
  level_test::DataFolder data(std::vector<LoadUtil::ChunkReader>(defaults.begin(), defaults.end()));
  VuvAnimation::ClearTable();
  const SkinDesc skin = MakeTreeSkin(12);
  BankFile bank;
  AddClip(bank, MakeSwingClip("idle", skin, 20));
  LevelWriter w;
  WriteZaf(w.Raw(), "soldier", WriteSkin(skin));
  WriteZaa(w.Raw(), "soldier", WriteBank(bank), nullptr);
  data.Write("data/_lvl_pc/anim.lvl", w);

  EXPECT_TRUE(LoadUtil::ReadDataFile("anim.lvl"));
  const VuvAnimation* record = VuvAnimation::Find(VekHash("soldier"));
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->GetSkeleton(), nullptr);
  EXPECT_EQ(record->GetSkeleton()->GetJointCount(), 12);
  ASSERT_NE(record->GetBank(), nullptr);
  EXPECT_NE(record->GetBank()->Find(VekTEMPHash("idle")), nullptr);
  VuvAnimation::ClearTable();
}

#ifdef KORVALEN_DEMO_DATA
namespace {

std::vector<LoadUtil::ChunkReader> DefaultReaders() {
  const auto defaults = LoadUtil::DefaultReaders();
  return std::vector<LoadUtil::ChunkReader>(defaults.begin(), defaults.end());
}

// What reading the demo's common level registered goes at the end of the test, as at a state's
// end: its fonts (which point at its textures), its textures and its animations. Left behind,
// a later test's texture reset would leave the fonts pointing at freed textures.
struct DemoCommonLevelRead {
  DemoCommonLevelRead() = default;
  DemoCommonLevelRead(const DemoCommonLevelRead&) = delete;
  DemoCommonLevelRead& operator=(const DemoCommonLevelRead&) = delete;
  ~DemoCommonLevelRead() {
    VuvFont::Cleanup();
    VuvTexture::Cleanup();
    VuvAnimation::ClearTable();
  }
};

// Reads the demo's common level, as the demo_data target built it, into an empty table.
void ReadDemoCommonLevel(level_test::DataFolder& data) {
  VuvAnimation::ClearTable();
  data.MakeFolder("data/_lvl_pc");
  std::filesystem::copy_file(KORVALEN_DEMO_DATA "/data/_lvl_pc/common/eng/common.lvl",
                             data.Root() + "/data/_lvl_pc/democommon.lvl");
  EXPECT_TRUE(LoadUtil::ReadDataFile("democommon.lvl"));
}

}  // namespace

// The demo's common level, as the demo_data target built it, carries the "soldier" skin and
// bank into the animation table.
TEST(AppLevel, DemoCommonLevelCarriesASkinAndABank) {
  level_test::DataFolder data(DefaultReaders());
  const DemoCommonLevelRead read;
  ReadDemoCommonLevel(data);
  const VuvAnimation* record = VuvAnimation::Find(VekHash("soldier"));
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->GetSkeleton(), nullptr);
  EXPECT_EQ(record->GetSkeleton()->GetJointCount(), 32);
  ASSERT_NE(record->GetBank(), nullptr);
  const ZephyrAnim* clip = record->GetBank()->Find(VekTEMPHash("soldier"));
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->GetFrameCount(), 60);
  VuvAnimation::ClearTable();
}

// The demo's common level carries the standard soldier rig: the mission's low-detail set is
// made from it with all 11 clips.
TEST(AppLevel, DemoCommonLevelMakesTheLowDetailSet) {
  level_test::DataFolder data(DefaultReaders());
  const DemoCommonLevelRead read;
  ReadDemoCommonLevel(data);
  SoldierAnimatorLowResClass::Create();
  SoldierAnimatorLowResClass::PostLoad();
  ASSERT_NE(SoldierAnimatorLowResClass::GetHead(), nullptr);
  for (int i = 0; i < SoldierAnimatorLowResClass::kClips; ++i) {
    EXPECT_NE(SoldierAnimatorLowResClass::GetAnimationClass(i).anim, nullptr) << i;
  }
  const VuvAnimation* rig = VuvAnimation::Find(VekHash("human_animation_0"));
  ASSERT_NE(rig, nullptr);
  EXPECT_EQ(rig->GetSkeleton()->GetJointCount(), 32);
  SoldierAnimatorLowResClass::Destroy();
  VuvAnimation::ClearTable();
}

// The demo's common level carries a texture made by the texture writer. Without a device, as
// under "/norender", its chunks are read and checked and it is filed by name, but no device
// texture is made.
TEST(AppLevel, DemoCommonLevelCarriesATexture) {
  level_test::DataFolder data(DefaultReaders());
  const DemoCommonLevelRead read;
  VuvTexture::Init();
  ReadDemoCommonLevel(data);
  const VuvTexture* texture = VuvTexture::Find(VekHash("demo_grid"));
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetDeviceTexture(), nullptr);
  EXPECT_EQ(texture->GetWidth(), 64u);
  EXPECT_EQ(texture->GetLoadedBytes(), 0u);
  VuvTexture::Cleanup();
  VuvAnimation::ClearTable();
}
#endif
