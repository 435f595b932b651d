#pragma once
// MessageDisplay: the message display. Placeholder until the interface is built: nothing to set up
// or clear yet. The chat display's typing line is kept as plain state (shown, chat mode, text
// and colour) for the keyboard chat pass to write, until a display draws it.

#include <cstdint>
#include <string>

#include "core/VuvColor.h"

class MessageDisplay {
 public:
  static void Destroy();

  // The chat display's typing line: on (chat mode 1 everyone, 2 own side) or off.
  static void ShowChatLine(bool on, int chatMode);
  // The typing line's text (zero-terminated UTF-16) and colour.
  static void SetChatLine(const uint16_t* text, VuvColor color);

  static bool sChatLineShown;
  static int sChatMode;
  static std::u16string sChatLine;
  static VuvColor sChatColor;
};
