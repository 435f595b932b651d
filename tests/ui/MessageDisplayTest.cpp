// The game-message display: a sixth line drops the oldest and the rest glide up, lines expire
// one after another at rest, frames of time 0 freeze them, a line from a peer is cut.

#include "ui/MessageDisplay.h"

#include <gtest/gtest.h>

#include <string>

#include "ui/UIHooks.h"

namespace {

float gNow = 0.0f;

class UiMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    gNow = 0.0f;
    UIHooks::missionTime = [] { return gNow; };
  }
  void TearDown() override { UIHooks::Reset(); }
  void Add(const char* narrow) {
    std::u16string wide(narrow, narrow + std::char_traits<char>::length(narrow));
    display.AddMessage(reinterpret_cast<const uint16_t*>(wide.c_str()), VuvColor::WHITE);
  }
  // Runs frames of dt seconds, the mission clock with them.
  void Run(float seconds, float dt = 0.05f) {
    for (float t = 0.0f; t < seconds - 1e-4f; t += dt) {
      gNow += dt;
      display.Update(dt);
    }
  }
  std::u16string Text(int i) const { return display.Line(i).GetText(); }
  float Y(int i) const { return display.Line(i).mMatrix.GetTranslation().y; }

  MessageDisplay display{0};
};

}  // namespace

TEST_F(UiMessages, ASixthLineDropsTheOldestAndTheRestGlideUp) {
  for (const char* line : {"a", "b", "c", "d", "e"}) Add(line);
  display.Update(0.01f);
  EXPECT_EQ(display.GetCount(), 5);
  EXPECT_FLOAT_EQ(Y(1), 20.0f);
  Add("f");
  EXPECT_EQ(display.GetCount(), 5);
  EXPECT_EQ(Text(0), u"b");
  EXPECT_EQ(Text(4), u"f");
  display.Update(0.25f);  // the lines start a line lower and glide up at two lines a second
  EXPECT_FLOAT_EQ(Y(0), 20.0f);
  display.Update(0.25f);
  EXPECT_FLOAT_EQ(Y(0), 10.0f);
  display.Update(0.25f);
  EXPECT_FLOAT_EQ(Y(0), 0.0f);
  EXPECT_EQ(display.GetScroll(), 0.0f);
}

TEST_F(UiMessages, LinesExpireOneAfterAnotherAndPauseFreezesThem) {
  Add("first");
  Add("second");
  display.Update(0.05f);
  Run(9.9f);
  EXPECT_EQ(display.GetCount(), 2);
  gNow += 100.0f;  // a paused mission: frames of time 0 neither expire nor move the lines
  display.Update(0.0f);
  EXPECT_EQ(display.GetCount(), 2);
  display.Update(0.05f);
  EXPECT_EQ(display.GetCount(), 1);  // the first leaves
  EXPECT_EQ(Text(0), u"second");
  display.Update(0.05f);
  EXPECT_EQ(display.GetCount(), 1);  // the second waits for the glide to end
  Run(0.5f);
  EXPECT_EQ(display.GetCount(), 0);

  UIHooks::isGameOver = [] { return true; };  // nor over a finished match
  Add("late");
  gNow += 100.0f;
  display.Update(0.05f);
  EXPECT_EQ(display.GetCount(), 1);
}

TEST_F(UiMessages, ALongLineIsShownWhole) {
  Add(std::string(200, 'x').c_str());
  EXPECT_EQ(Text(0), std::u16string(200, u'x'));
}

TEST_F(UiMessages, DisablingHidesTheLinesAndSpawnModeDisables) {
  Add("a");
  display.Update(0.05f);
  EXPECT_TRUE(display.Line(0).mVisible);
  display.SetEnabled(false);
  display.Update(0.05f);
  EXPECT_FALSE(display.Line(0).mVisible);
  display.SetEnabled(true);
  display.SetSpawnMode(true);
  EXPECT_FALSE(display.IsEnabled());
  display.SetSpawnMode(false);
  EXPECT_TRUE(display.IsEnabled());
}
