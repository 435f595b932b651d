#include "ui/MessageDisplay.h"

bool MessageDisplay::sChatLineShown = false;
int MessageDisplay::sChatMode = 0;
std::u16string MessageDisplay::sChatLine;
VuvColor MessageDisplay::sChatColor = VuvColor::WHITE;

MessageDisplay* MessageDisplay::Instance(int viewport, int type) {
  if (viewport < 0 || viewport >= kViewports || type < 0 || type >= kTypes) return nullptr;
  return sInstance[viewport][type];
}

void MessageDisplay::Create() {
  // Displays a state left without its teardown went with its heap: forgotten.
  for (auto& row : sInstance) {
    for (MessageDisplay*& display : row) display = new MessageDisplay();
  }
}

void MessageDisplay::InitAll(int views) {
  for (int v = 0; v < views && v < kViewports; ++v) {
    for (MessageDisplay* display : sInstance[v]) {
      if (display) display->BindView(v, HudTask::kMessage, 1.0f, 0.9f);
    }
  }
}

void MessageDisplay::EnableViewport(int viewport, bool on) {
  for (auto& row : sInstance) {
    for (MessageDisplay* display : row) {
      if (display && display->GetBoundViewport() == viewport) display->SetEnabled(on);
    }
  }
}

void MessageDisplay::Destroy() {
  for (auto& row : sInstance) {
    for (MessageDisplay*& display : row) {
      delete display;
      display = nullptr;
    }
  }
  sChatLineShown = false;
  sChatMode = 0;
  sChatLine.clear();
}

void MessageDisplay::SetSpawnMode(bool on) {
  if (on == mSpawnMode) return;
  mSpawnMode = on;
  mEnabled = !on;
}

bool MessageDisplay::Update(float) {
  ++mUpdates;
  return true;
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
