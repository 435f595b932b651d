/*
 * Tests a list of team objectives held in static state: entries go in through Add and are read
 * back by walking one team's entries with FindFirst and FindNext. The fixture supplies localized
 * text for a single key, and Destroy empties the list after each test so that entries do not carry
 * over.
 */
#include "rules/Objective.h"

#include <gtest/gtest.h>

#include "core/VekHash.h"
#include "entity/GameHooks.h"

namespace {

const char16_t kCapture[] = u"Capture the post";

class RulesObjective : public ::testing::Test {
 protected:
  void SetUp() override {
    GameHooks::localize = [](uint32_t key) -> const uint16_t* {
      return key == VekHash("level.obj.capture").Get() ? reinterpret_cast<const uint16_t*>(kCapture)
                                                       : nullptr;
    };
  }
  void TearDown() override {
    Objective::Destroy();
    GameHooks::Reset();
  }
};

TEST_F(RulesObjective, ColoursTextsAndTeamOrder) {
  EXPECT_EQ(Objective::Add(1, "VUV", "level.obj.capture"), Objective::kAdded);
  EXPECT_EQ(Objective::Add(1, "blue", "level.obj.capture"), Objective::kUnknownColour);
  EXPECT_EQ(Objective::Add(2, "orange", "level.obj.hold"), Objective::kAdded);
  // Accepted just like "orange" above, so letter case does not matter in a colour name.
  EXPECT_EQ(Objective::Add(1, "Orange", "level.obj.win"), Objective::kAdded);

  const Objective* first = Objective::FindFirst(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetText(), u"Capture the post");
  EXPECT_EQ(first->GetColour()[0], 255);
  EXPECT_EQ(first->GetColour()[1], 0);
  const Objective* second = Objective::FindNext(first);  // skips team 2's objective between them
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetText(), u"level.obj.win");  // no localized text: the key
  EXPECT_EQ(second->GetColour()[1], 127);
  EXPECT_EQ(Objective::FindNext(second), nullptr);
  EXPECT_EQ(Objective::FindFirst(2)->GetText(), u"level.obj.hold");
  // Team 1 holds two objectives and team 2 one, so the maximum is 2; the refused "blue" call added
  // nothing.
  EXPECT_EQ(Objective::CalculateMaxTeamObjectives(), 2);
}

TEST_F(RulesObjective, OnlyTeamZeroCountsAsNone) {
  Objective::Add(0, "vuv", "a");
  Objective::Add(0, "vuv", "b");
  // Two entries exist, but team 0 is left out of the maximum.
  EXPECT_EQ(Objective::CalculateMaxTeamObjectives(), 0);
  Objective::Destroy();
  EXPECT_EQ(Objective::FindFirst(0), nullptr);
}

}  // namespace
