/*
 * Keeps a ring of text lines for each display and moves them on the screen. Create fills the
 * viewport-by-type table, InitAll sets the fonts and binds the views in use, and Destroy clears
 * the table again. AddMessage stores a line without showing it; Update places and shows it,
 * expires the oldest by mission time and runs the glide. Both use DropOldest, which frees the slot
 * at mHead and sets the mScroll from which Update works out the positions.
 */
#include "ui/MessageDisplay.h"

#include <algorithm>

#include "ui/UIHooks.h"
#include "ui/elements/VuvInterfaceScreen.h"

namespace {

float MissionTime() { return UIHooks::missionTime ? UIHooks::missionTime() : 0.0f; }

constexpr float kScreenX[MessageDisplay::kTypes] = {1.0f, 0.0f};
constexpr float kScreenY[MessageDisplay::kTypes] = {0.9f, 0.15f};

}  // namespace

MessageDisplay::MessageDisplay(int type) : mType(type) {
  mGroup.SetZOrder(0);
  mGroup.mVisible = false;
  for (MessageElement& line : mLines) {
    line.SetIntercharacterSpacing(0);
    line.mTextStyle = 1;
    if (type == 0) {
      line.SetTextAlign(1, 1);
    } else {
      line.SetTextAlign(0, 0);
    }
    line.mVisible = false;
    mGroup.AddElement(&line);
  }
}

MessageDisplay* MessageDisplay::Instance(int viewport, int type) {
  if (viewport < 0 || viewport >= kViewports || type < 0 || type >= kTypes) return nullptr;
  return sInstance[viewport][type];
}

void MessageDisplay::Create() {
  // Displays a state left without its teardown went with its heap: forgotten.
  for (auto& row : sInstance) {
    for (int type = 0; type < kTypes; ++type) row[type] = new MessageDisplay(type);
  }
}

void MessageDisplay::InitAll(int views) {
  for (auto& row : sInstance) {
    for (MessageDisplay* display : row) {
      if (display == nullptr) continue;
      for (MessageElement& line : display->mLines) line.SetFont("gamefont_tiny");
    }
  }
  for (int v = 0; v < views && v < kViewports; ++v) {
    for (MessageDisplay* display : sInstance[v]) {
      if (display) display->BindView(v, HudTask::kMessage, kScreenX[display->mType], kScreenY[display->mType]);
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
}

void MessageDisplay::SetSpawnMode(bool on) {
  // An unchanged mode leaves mEnabled alone, so a repeated call does not undo what EnableViewport
  // set.
  if (on == mSpawnMode) return;
  mSpawnMode = on;
  mGroup.mScreenX = kScreenX[0];
  mGroup.mScreenY = kScreenY[0];
  mEnabled = !on;
}

void MessageDisplay::DropOldest() {
  MessageElement& oldest = mLines[mHead];
  // The remaining lines start out offset by the height of the one that went, so they do not jump:
  // a two-line text gives -2, Update starts at y = 40 and the glide takes one second. The floor of
  // 1 gives an empty text the height of one line.
  mScroll = -float(std::max<int>(1, oldest.GetLineCount()));
  oldest.mVisible = false;
  mHead = (mHead + 1) % kLines;
  --mCount;
}

void MessageDisplay::AddMessage(const uint16_t* text, VuvColor colour) {
  // In a full ring the new line would land on the oldest, as (mHead + 5) % 5 is mHead, so that one
  // goes first. With mHead 3 and mCount 2 the line takes slot 0.
  if (mCount == kLines) DropOldest();
  MessageElement& line = mLines[(mHead + mCount) % kLines];
  line.mTimeStamp = MissionTime();
  line.mColor = colour;
  // Lines come whole: the network game bounds what a peer sends before it builds a line.
  static const uint16_t kEmpty[1] = {0};
  if (text == nullptr) text = kEmpty;
  line.SetText(text);
  ++mCount;
  if (sLineObserver) sLineObserver(*this, text);
}

bool MessageDisplay::Update(float dt) {
  mGroup.mVisible = true;
  // Hiding comes before the early return, so a disabled display goes blank even when dt is 0 or
  // the match is over.
  if (!mEnabled) {
    for (int i = 0; i < mCount; ++i) mLines[(mHead + i) % kLines].mVisible = false;
  }
  if (!mEnabled || dt == 0.0f || UIHooks::IsGameOver()) return true;
  const float now = MissionTime();
  // At most one line expires per call, and none during a glide, so lines that arrived together
  // leave one after another.
  if (mCount > 0 && mLines[mHead].mTimeStamp + kLineSeconds < now && mScroll == 0.0f) DropOldest();
  if (mCount > 0) {
    mGroup.mVisible = true;
    float y = -kLineHeight * mScroll;
    for (int i = 0; i < mCount; ++i) {
      MessageElement& line = mLines[(mHead + i) % kLines];
      line.SetPosition(0.0f, y);
      line.mVisible = true;
      y += kLineHeight * float(std::max<int>(1, line.GetLineCount()));
    }
  }
  if (mScroll < 0.0f) {
    mScroll += 2.0f * dt;
    if (mScroll > 0.0f) mScroll = 0.0f;
  }
  return true;
}
