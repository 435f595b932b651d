// The chat typing line: shown for everyone in yellow, for the own side in green; hiding empties
// the line.

#include "ui/ChatMessageDisplay.h"

#include <gtest/gtest.h>

// Takes the one chat display from hidden through both modes and a typed line back to hidden.
// Create and Init come before Instance is used, and the mode given to Show picks the colour that
// the prompt and the line share.
TEST(UiChat, TheTypingLineTakesTheChatModesColourAndEmptiesWhenHidden) {
  ChatMessageDisplay::Create();
  ChatMessageDisplay::Init();
  ChatMessageDisplay& chat = *ChatMessageDisplay::Instance();
  EXPECT_FALSE(chat.mLine.mVisible);
  struct Case {
    int mode;
    VuvColor colour;
  };
  for (const Case& c : {Case{1, VuvColor::YELLOW}, Case{2, VuvColor::GREEN}}) {
    SCOPED_TRACE(c.mode);
    ChatMessageDisplay::Show(true, c.mode);
    EXPECT_TRUE(chat.mBar.mVisible && chat.mPrompt.mVisible && chat.mLine.mVisible);
    EXPECT_EQ(chat.mPrompt.mColor.g, c.colour.g);
    EXPECT_EQ(chat.mPrompt.mColor.r, c.colour.r);
    EXPECT_EQ(chat.mLine.mColor.r, c.colour.r);
  }
  // The text is a row of 16-bit units, and its end is marked by the 0.
  static const uint16_t kTyped[] = {'h', 'i', '_', 0};
  ChatMessageDisplay::AddMessage(kTyped, VuvColor::GREEN);
  EXPECT_EQ(chat.mLine.GetText(), u"hi_");
  ChatMessageDisplay::Show(false, 1);
  EXPECT_FALSE(chat.mLine.mVisible);
  EXPECT_EQ(chat.mLine.GetText(), u"");
  ChatMessageDisplay::Destroy();
}
