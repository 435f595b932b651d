#include "view/input/VuvMouse.h"

#include <algorithm>
#include <cstring>

#include "port/BXInputTypes.h"
#include "render/SKRenderer.h"
#include "ui/elements/VuvInterfaceScreen.h"
#include "view/input/VuvDirectInput.h"
#include "view/input/VuvInputManager.h"
#include "view/input/detail/InputJournal.h"

namespace {

using namespace input_journal;

int32_t ClampTo(int64_t v, uint32_t limit) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, limit));
}

}  // namespace

VuvMouse::~VuvMouse() { Release(); }

void VuvMouse::Init(uint8_t port) {
  Release();
  mPort = port;
  mAcquired = false;
  // The first cursor: the middle of the interface screen, vertical then horizontal.
  int16_t v = static_cast<int16_t>(VuvInterfaceScreen::GetScreenHeight() / 2);
  int16_t h = static_cast<int16_t>(VuvInterfaceScreen::GetScreenWidth() / 2);
  v = Pass(v);
  h = Pass(h);
  mCursorX = h;
  mCursorY = v;
  SKRenderer::SetCursorPos(float(mCursorX), float(mCursorY));
  mDeltaX = mDeltaY = mDeltaWheel = 0;
  mWheel = 0;
  mButtons = mPressed = mReleased = 0;

  const bool replaying = VuvInputManager::isReadingJournal;
  VuvDirectInput* input = VuvInputManager::pcGetDIInterface();
  VuvDirectInputDevice* device = nullptr;
  uint32_t result = 0;
  if (!replaying) result = input->CreateDevice(GUID_SysMouse, &device);
  result = Pass(result);
  const bool present = PassPresence(device != nullptr);
  if (replaying && present) input->CreateDevice(GUID_SysMouse, &device);
  if (result != 0 || !device) {
    if (device) device->Release();
    return;
  }
  result = 0;
  if (!replaying) result = device->SetDataFormat(nullptr);
  if (Failed(Pass(result))) {
    device->Release();
    return;
  }
  result = 0;
  if (!replaying) result = device->SetCooperativeLevel(kCooperativeExclusiveForeground);
  if (Failed(Pass(result))) {
    device->Release();
    return;
  }
  mDevice = device;
}

void VuvMouse::Insert() {
  if (mAcquired || !mDevice) return;
  mAcquired = InsertDevice(mDevice, mState, sizeof mState, VuvInputManager::isReadingJournal);
}

void VuvMouse::Remove() {
  if (mDevice && !VuvInputManager::isReadingJournal) {
    mDevice->Unacquire();
    mDevice->SetCooperativeLevel(kCooperativeExclusiveForeground);
  }
  mAcquired = false;
}

void VuvMouse::Release() {
  ReleaseDevice(mDevice, VuvInputManager::isReadingJournal);
  mAcquired = false;
}

void VuvMouse::PlaceCursor(int32_t x, int32_t y) {
  mCursorX = ClampTo(x, VuvInterfaceScreen::GetScreenWidth());
  mCursorY = ClampTo(y, VuvInterfaceScreen::GetScreenHeight());
  SKRenderer::SetCursorPos(float(mCursorX), float(mCursorY));
}

void VuvMouse::SetCursorPos(int32_t x, int32_t y) {
  PlaceCursor(x, y);
  if (mDevice && !VuvInputManager::isReadingJournal) {
    mDevice->SetPointer(mCursorX, mCursorY, int32_t(VuvInterfaceScreen::GetScreenWidth()),
                        int32_t(VuvInterfaceScreen::GetScreenHeight()));
  }
}

void VuvMouse::MoveCursor(int32_t dx, int32_t dy) {
  PlaceCursor(static_cast<int32_t>(std::clamp<int64_t>(int64_t{mCursorX} + dx, 0, INT32_MAX)),
              static_cast<int32_t>(std::clamp<int64_t>(int64_t{mCursorY} + dy, 0, INT32_MAX)));
}

void VuvMouse::IgnoreHeld() {
  mHeldOver |= mButtons;
  mButtons = 0;
  mPressed = 0;
}

void VuvMouse::Update(float) {
  if (!mDevice) return;
  const bool replaying = VuvInputManager::isReadingJournal;
  const auto lost = [](uint32_t code) { return code == kInputLost || code == kNotAcquired; };
  const auto reacquire = [&] {
    if (!replaying) {
      mDevice->Unacquire();
      mDevice->SetCooperativeLevel(kCooperativeExclusiveForeground);
    }
    mAcquired = false;
    Insert();
  };
  uint32_t result = 0;
  if (!replaying) result = mDevice->Poll();
  result = Pass(result);
  if (lost(result)) {
    reacquire();
    result = 0;
    if (!replaying) result = mDevice->Poll();
    result = Pass(result);
    if (Failed(result)) return;
  }
  result = 0;
  if (!replaying) result = mDevice->GetDeviceState(sizeof mState, mState);
  result = Pass(result);
  // The system mouse polls without looking at its acquisition, so the mouse that the loss of
  // the foreground released (Remove) learns it from the state it reads: it is taken again and
  // read once more, or it would stay deaf to its buttons and the pointer for the rest of the run.
  if (lost(result)) {
    reacquire();
    result = 0;
    if (!replaying) result = mDevice->GetDeviceState(sizeof mState, mState);
    result = Pass(result);
  }
  if (Failed(result)) return;

  DIMOUSESTATE2 state;
  std::memcpy(&state, mState, sizeof state);
  mDeltaX = Pass(state.lX);
  mDeltaY = Pass(state.lY);
  mDeltaWheel = Pass(state.lZ);
  MoveCursor(mDeltaX, mDeltaY);
  // A free system pointer (in menus) places the cursor where it is, so the cursor follows a
  // touchpad, a remote desktop or a tablet, whose moves are positions rather than motion. The
  // position is journalled with the rest of the state (whether the pointer is free, its window
  // pixels and the window's size), so a replayed click lands where the recorded one did.
  int32_t pointer[5] = {};
  if (!replaying) {
    pointer[0] = mDevice->GetPointer(&pointer[1], &pointer[2], &pointer[3], &pointer[4]) ? 1 : 0;
  }
  PassBytes(pointer, int(sizeof pointer));
  if (pointer[0] != 0) {
    const int64_t w = VuvInterfaceScreen::GetScreenWidth(), h = VuvInterfaceScreen::GetScreenHeight();
    // Window pixels to interface pixels (a window of another size than the screen's).
    const int64_t x = pointer[3] > 0 ? int64_t{pointer[1]} * w / pointer[3] : pointer[1];
    const int64_t y = pointer[4] > 0 ? int64_t{pointer[2]} * h / pointer[4] : pointer[2];
    PlaceCursor(static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)),
                static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX)));
  }
  // The accumulated wheel wraps as a 32-bit count: a replayed record read out of step may hold
  // any value.
  mWheel = static_cast<int32_t>(static_cast<uint32_t>(mWheel) + static_cast<uint32_t>(mDeltaWheel));

  uint32_t buttons = 0;
  for (int b = 0; b < 8; ++b) {
    if (state.rgbButtons[b] & 0x80) buttons |= 1u << b;
  }
  buttons = Pass(buttons);
  mHeldOver &= buttons;  // a released button's next press counts
  buttons &= ~mHeldOver;
  const uint32_t old = mButtons;
  mButtons = buttons;
  mPressed = buttons & (old ^ buttons);
  mReleased = old & (old ^ buttons);
}
