#include "render/VuvConsole.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A console over a 640 x 480 area: line height ceil((480 - 36) / 12) = 37, base 478.
VuvConsole MakeConsole() { return VuvConsole({0.0f, 0.0f, 640.0f, 480.0f}); }

// The slot k places before the input line.
int SlotBefore(const VuvConsole& console, int k) {
  return (console.GetCurLine() - k + VuvConsole::kNumLines) % VuvConsole::kNumLines;
}

TEST(RenderConsole, LongMessagesContinueOnFurtherLines) {
  const struct Case {
    size_t length;
    std::vector<size_t> lines;  // lengths, oldest first
  } cases[] = {
      {69, {69}},
      {70, {69, 1}},
      {150, {69, 69, 12}},
      {0, {0}},
  };
  for (const Case& c : cases) {
    VuvConsole console = MakeConsole();
    std::string text;
    for (size_t i = 0; i < c.length; ++i) text += char('a' + i % 26);
    console.PrintMsg(text.c_str());
    SCOPED_TRACE(c.length);
    ASSERT_EQ(console.GetNumLines(), int(c.lines.size()));
    std::string joined;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      const char* line = console.GetLine(SlotBefore(console, int(c.lines.size() - i)));
      EXPECT_EQ(std::strlen(line), c.lines[i]);
      joined += line;
    }
    EXPECT_EQ(joined, text);
    EXPECT_STREQ(console.GetLine(console.GetCurLine()), "");
  }
}

TEST(RenderConsole, TheRingReusesTheOldestSlotAndShowsElevenLines) {
  VuvConsole console = MakeConsole();
  for (int i = 0; i < 12; ++i) console.PrintfMsg("message %d", i);
  // Twelve messages and the input line need thirteen slots: message 0's slot is the input.
  EXPECT_EQ(console.GetCurLine(), 0);
  EXPECT_EQ(console.GetNumLines(), 11);
  EXPECT_STREQ(console.GetLine(SlotBefore(console, 1)), "message 11");
  EXPECT_STREQ(console.GetLine(SlotBefore(console, 11)), "message 1");
  console.PrintMsg("message 12");
  EXPECT_EQ(console.GetCurLine(), 1);
  EXPECT_EQ(console.GetNumLines(), 11);
  EXPECT_STREQ(console.GetLine(0), "message 12");  // the oldest slot took the new message
  EXPECT_STREQ(console.GetLine(1), "");
  EXPECT_STREQ(console.GetLineText(0).text, "message 12");

  // Layout: input at base - h, the newest printed line above it, the oldest highest.
  EXPECT_EQ(console.GetLineText(1).y, 478.0f - 37.0f);
  EXPECT_EQ(console.GetLineText(0).y, 478.0f - 2 * 37.0f);
  EXPECT_EQ(console.GetLineText(SlotBefore(console, 11)).y, 478.0f - 12 * 37.0f);
  EXPECT_EQ(console.GetLineText(0).x, 30.0f);
  EXPECT_STREQ(console.GetLineText(1).text, ">");
}

TEST(RenderConsole, ModesAndNullText) {
  VuvConsole console = MakeConsole();
  console.PrintMsg(nullptr);
  EXPECT_EQ(console.GetNumLines(), 0);
  console.SetMode(VuvConsole::kModeHidden);
  EXPECT_EQ(console.GetMode(), VuvConsole::kModeHidden);
  EXPECT_FALSE(console.IsInputMode());
  console.SetModeLocked(true);
  console.SetMode(VuvConsole::kModeText);
  EXPECT_EQ(console.GetMode(), VuvConsole::kModeHidden);
  console.SetModeLocked(false);
  console.SetMode(7);
  EXPECT_EQ(console.GetMode(), VuvConsole::kModeText);
  EXPECT_TRUE(console.IsInputMode());
  // Replies of console commands print as messages.
  VuvConsoleOutput& output = console;
  output.Printf("%d", 42);
  EXPECT_STREQ(console.GetLine(SlotBefore(console, 1)), "42");
}

}  // namespace
