// The flashy text: its phases at their edges, the run list, the bar's margins and pieces and
// the selected text colour.

#include <gtest/gtest.h>

#include <memory>

#include "ui/FlashyTextElement.h"
#include "ui/FlashyTextManager.h"

namespace {

class FlashyTextTest : public ::testing::Test {
 protected:
  void TearDown() override { FlashyTextManager::Clean(); }
};

TEST_F(FlashyTextTest, PhasesAtTheirEdges) {
  FlashyTextElement fresh;
  EXPECT_EQ(fresh.GetPhase(), FlashyTextElement::kFinished) << "a new element looks finished";
  // A delay of 0.25 s, then 0.1, 0.05, 0.05, 0.15 and 0.15 s: phase k ends at edge[k].
  const float edges[] = {0.25f, 0.35f, 0.40f, 0.45f, 0.60f, 0.75f};
  for (int k = 0; k < 6; ++k) {
    FlashyTextElement text;
    text.mFirstPhaseTime = 0.25f;
    text.StartFlashiness();
    EXPECT_EQ(text.GetPhase(), 0);
    FlashyTextManager::UpdateAll(edges[k] - 0.01f);
    EXPECT_EQ(text.GetPhase(), k) << "just before edge " << k;
    FlashyTextManager::UpdateAll(0.02f);
    EXPECT_EQ(text.GetPhase(), k + 1) << "just after edge " << k;
    EXPECT_EQ(text.IsRunning(), k + 1 < FlashyTextElement::kFinished)
        << "a finished element leaves the run list";
  }
  EXPECT_EQ(FlashyTextManager::Instance().GetRunningCount(), 0);
}

TEST_F(FlashyTextTest, OneStepOfSixTenthsFinishesWithoutDelay) {
  FlashyTextElement text;
  text.StartFlashiness();
  text.StartFlashiness();  // a restart only rewinds
  EXPECT_EQ(FlashyTextManager::Instance().GetRunningCount(), 1);
  FlashyTextManager::UpdateAll(0.6f);
  EXPECT_EQ(text.GetPhase(), FlashyTextElement::kFinished);
  EXPECT_FALSE(text.IsRunning());
}

TEST_F(FlashyTextTest, ADestroyedElementLeavesTheRunList) {
  auto first = std::make_unique<FlashyTextElement>();
  FlashyTextElement second;
  first->StartFlashiness();
  second.StartFlashiness();
  first.reset();
  EXPECT_EQ(FlashyTextManager::Instance().GetRunningCount(), 1);
  FlashyTextManager::UpdateAll(1.0f);
  EXPECT_EQ(second.GetPhase(), FlashyTextElement::kFinished);
}

TEST_F(FlashyTextTest, MarginsAndTheBarsPieces) {
  FlashyTextElement text;
  text.SetBackgroundSize(0, 0, 0, 0);
  const int8_t* m = text.GetMargins();
  EXPECT_EQ(m[0], -2);
  EXPECT_EQ(m[1], 1);
  EXPECT_EQ(m[2], 4);
  EXPECT_EQ(m[3], 3);

  FlashyTextElement::Quad quads[3];
  EXPECT_EQ(text.BarQuads(10, 20, 110, 40, quads), 0) << "no background set";
  text.SetBackground(1, 2, 3);
  ASSERT_EQ(text.BarQuads(10, 20, 110, 40, quads), 3);
  // The bar starts 6 units left of and 2 above the text and is 6 units taller than it.
  EXPECT_FLOAT_EQ(quads[0].x0, 4.0f);
  EXPECT_FLOAT_EQ(quads[0].y0, 18.0f);
  EXPECT_FLOAT_EQ(quads[0].y1 - quads[0].y0, 26.0f);
  EXPECT_FLOAT_EQ(quads[2].x1, 4.0f + 108.0f + 26.0f) << "middle 8 + 100 long, then the cap";

  // Mirrored: the same places, the x corners swapped.
  text.mFlags |= FlashyTextElement::kMirror;
  FlashyTextElement::Quad mirrored[3];
  text.BarQuads(10, 20, 110, 40, mirrored);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(mirrored[i].x0, quads[i].x1);
    EXPECT_FLOAT_EQ(mirrored[i].x1, quads[i].x0);
    EXPECT_FLOAT_EQ(mirrored[i].y0, quads[i].y0);
  }
  text.SetBackground(0, 2, 3);
  EXPECT_EQ(text.BarQuads(10, 20, 110, 40, quads), 0) << "a left of 0 turns the bar off";
}

TEST_F(FlashyTextTest, SelectedTextWithoutBackgroundTakesItsOwnColour) {
  FlashyTextElement text;
  text.mTextStyle = FlashyTextElement::kStyleSelected;
  const VuvColor drawn = text.TextColor(VuvColor(255, 255, 255, 100));
  // (255, 170, 100) before the incoming colour (white, alpha 100) is applied.
  EXPECT_EQ(drawn.r, 255);
  EXPECT_EQ(drawn.g, 170);
  EXPECT_EQ(drawn.b, 100);
  EXPECT_EQ(drawn.a, 100);
}

}  // namespace
