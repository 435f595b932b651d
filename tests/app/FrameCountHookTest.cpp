// The test hooks' environment readers: a value out of its range or not a whole number is
// ignored with a warning that says what the variable should hold.

#include "app/detail/FrameCountHook.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/LogCapture.h"

namespace {

constexpr const char* kName = "KORVALEN_TEST_HOOK_VALUE";

TEST(AppEnvironmentHooks, EachReaderTakesItsRangeAndNamesWhatItWanted) {
  enum Reader { kFrames, kSwitch, kKey };
  struct Case {
    Reader reader;
    const char* text;  // null: unset
    long expected;     // the switch: 1 on, 0 off
    const char* warning;  // null: none
  };
  const Case cases[] = {
      {kFrames, nullptr, -1, nullptr},
      {kFrames, "", -1, nullptr},
      {kFrames, "12", 12, nullptr},
      {kFrames, "0", -1, "a frame count of at least 1"},
      {kFrames, "12x", -1, "a frame count of at least 1"},
      {kFrames, "99999999999999999999999", -1, "a frame count of at least 1"},
      {kSwitch, nullptr, 0, nullptr},
      {kSwitch, "1", 1, nullptr},
      {kSwitch, "0", 0, nullptr},
      {kSwitch, "2", 0, "a switch (0 or 1)"},
      {kSwitch, "yes", 0, "a switch (0 or 1)"},
      {kKey, "127", 127, nullptr},
      {kKey, "128", -1, "a key code"},
      {kKey, "-1", -1, "a key code"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.reader << " '" << (c.text ? c.text : "(unset)") << "'");
    if (c.text != nullptr) {
      setenv(kName, c.text, 1);
    } else {
      unsetenv(kName);
    }
    LogCapture log;
    long value = 0;
    switch (c.reader) {
      case kFrames: value = app_detail::FrameCountFromEnvironment(kName, 1); break;
      case kSwitch: value = app_detail::SwitchFromEnvironment(kName) ? 1 : 0; break;
      case kKey: value = app_detail::NumberFromEnvironment(kName, 0, 127, "a key code"); break;
    }
    EXPECT_EQ(value, c.expected);
    if (c.warning == nullptr) {
      EXPECT_EQ(log.Count(), 0u);
    } else {
      ASSERT_EQ(log.Count(), 1u);
      EXPECT_TRUE(log.Contains(std::string(kName) + " is not " + c.warning)) << log.Entries()[0].line;
      // A switch is no count: its warning speaks of no frames.
      if (c.reader != kFrames) {
        EXPECT_FALSE(log.Contains("frame"));
      }
    }
  }
  unsetenv(kName);
}

// A test press goes down after its frame and up as many frames later as it is held (at
// least one); an unset hook presses nothing.
TEST(AppFrameCountHook, APressIsHeldForItsFrames) {
  struct Case {
    long at, held;
    int edges[6];  // the edge after frames 0 to 5
  } cases[] = {
      {2, 1, {0, 0, 1, -1, 0, 0}},
      {2, 3, {0, 0, 1, 0, 0, -1}},
      {1, 0, {0, 1, -1, 0, 0, 0}},  // no hold: one frame
      {-1, 2, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    for (long frame = 0; frame < 6; ++frame) {
      EXPECT_EQ(app_detail::PressEdgeAfterFrame(c.at, frame, c.held), c.edges[frame])
          << "at " << c.at << ", held " << c.held << ", frame " << frame;
    }
  }
}

}  // namespace
