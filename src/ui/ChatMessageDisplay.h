#pragma once
// ChatMessageDisplay: the chat typing line. While a player types a chat message it shows a
// translucent bar across the top of the screen with the localized prompt and the text typed so
// far, yellow for chat to everyone and green for chat to his own side. The keyboard's chat pass
// turns it on and off and hands it the line. One display, on view 0's screen. Main thread.

#include <cstdint>

#include "core/VuvColor.h"
#include "ui/HudDisplay.h"
#include "ui/elements/VuvBitmapElement.h"
#include "ui/elements/VuvTextElement.h"

class ChatMessageDisplay : public SingleDisplay<ChatMessageDisplay> {
 public:
  static constexpr uint32_t kPromptKey = 0x3dfa66f3;

  ChatMessageDisplay();
  ~ChatMessageDisplay() override;

  // Fonts, the bar's texture and size, the prompt's colour and text.
  static void Init();
  // Starts the task.
  static void Show();
  // Shows or hides the bar, prompt and typing line; hiding empties the line. With a chat mode
  // (1 everyone, 2 own side) the prompt and line take its colour.
  static void Show(bool on);
  static void Show(bool on, int chatMode);
  // The typing line's text (zero-terminated UTF-16) and colour.
  static void AddMessage(const uint16_t* text, VuvColor colour);
  bool Update(float dt) override;

  VuvBitmapElement mBar;
  VuvTextElement mLine;
  VuvTextElement mPrompt;
};
