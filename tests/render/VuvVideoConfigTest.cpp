// The window sizes the profile chooses among: the common sizes from the minimum up, without
// those a known configuration of the adapter marks unusable.

#include "render/VuvVideoConfig.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

std::vector<std::pair<uint32_t, uint32_t>> Modes(int max, uint32_t minWidth, uint32_t minHeight) {
  VuvVideoConfig::Mode modes[8] = {};
  const int count = VuvVideoConfig::GetValidModes(modes, max, minWidth, minHeight);
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (int i = 0; i < count; ++i) out.emplace_back(modes[i].width, modes[i].height);
  return out;
}

using Sizes = std::vector<std::pair<uint32_t, uint32_t>>;

TEST(RenderVideoConfig, ValidModesAreTheWindowSizesFromTheMinimumUp) {
  VuvVideoConfig::sConfigs.clear();
  EXPECT_EQ(Modes(8, 640, 480), (Sizes{{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}}));
  EXPECT_EQ(Modes(8, 800, 600), (Sizes{{800, 600}, {1024, 768}, {1280, 1024}}));
  EXPECT_EQ(Modes(2, 640, 480), (Sizes{{640, 480}, {800, 600}}));
  EXPECT_TRUE(Modes(0, 640, 480).empty());
  EXPECT_TRUE(Modes(8, 1600, 1200).empty());

  // The adapter's known configuration (identifiers 0, as the port layer reports them) rules
  // 800 x 600 out.
  VuvVideoConfig::sConfigs.push_back(
      {0, 0, VuvVideoConfig::m_MemoryHint,
       {{640, 480, true, 0, 0}, {800, 600, false, 0, 0}, {1024, 768, true, 0, 0}, {1280, 1024, true, 0, 0}}});
  EXPECT_EQ(Modes(8, 640, 480), (Sizes{{640, 480}, {1024, 768}, {1280, 1024}}));
  VuvVideoConfig::sConfigs.clear();
}

}  // namespace
