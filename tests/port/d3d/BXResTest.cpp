/*
 * Feeds fixed lists of display modes to the resolution table and checks the three parallel lists
 * it fills, where one index stands for one mode.
 */
#include <gtest/gtest.h>

#include <vector>

#include "port/d3d/BXRes.h"

namespace {

std::vector<PlatformWindow::DisplayMode> ThreeModesWithADuplicate() {
  return {{1024, 768, 60}, {800, 600, 75}, {1024, 768, 60}};
}

std::vector<PlatformWindow::DisplayMode> NoModes() { return {}; }

class PortRes : public ::testing::Test {
 protected:
  // The mode source is shared by the whole program, so it is reset to keep a fake list out of
  // later tests.
  void TearDown() override { BXRes::SetModeSource(nullptr); }
};

TEST_F(PortRes, ModesComeBackInOrderWithDuplicates) {
  BXRes::SetModeSource(ThreeModesWithADuplicate);
  std::vector<int> widths = {1}, heights = {2}, rates = {3};  // appended to
  ASSERT_TRUE(BXRes::GetResolutionTable(widths, heights, rates));
  EXPECT_EQ(widths, (std::vector<int>{1, 1024, 800, 1024}));
  EXPECT_EQ(heights, (std::vector<int>{2, 768, 600, 768}));
  EXPECT_EQ(rates, (std::vector<int>{3, 60, 75, 60}));
}

TEST_F(PortRes, NoModesLeaveTheListsUnchanged) {
  BXRes::SetModeSource(NoModes);
  // The old entry shows that a failed call does not clear the lists.
  std::vector<int> widths = {1}, heights, rates;
  EXPECT_FALSE(BXRes::GetResolutionTable(widths, heights, rates));
  EXPECT_EQ(widths, (std::vector<int>{1}));
  EXPECT_TRUE(heights.empty());
  EXPECT_TRUE(rates.empty());
}

}  // namespace
