#include "ui/MessageDisplay.h"

bool MessageDisplay::sChatLineShown = false;
int MessageDisplay::sChatMode = 0;
std::u16string MessageDisplay::sChatLine;
VuvColor MessageDisplay::sChatColor = VuvColor::WHITE;

void MessageDisplay::Destroy() {
  sChatLineShown = false;
  sChatMode = 0;
  sChatLine.clear();
}

void MessageDisplay::ShowChatLine(bool on, int chatMode) {
  sChatLineShown = on;
  sChatMode = on ? chatMode : 0;
  if (!on) sChatLine.clear();
}

void MessageDisplay::SetChatLine(const uint16_t* text, VuvColor color) {
  sChatLine.clear();
  for (const uint16_t* p = text; p && *p; ++p) sChatLine.push_back(static_cast<char16_t>(*p));
  sChatColor = color;
}
