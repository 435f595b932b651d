/*
 * Opens one game pad and turns its state into button bits, press and release edges and scaled
 * axes. pcCreateDevice configures the device and keeps it, Insert acquires it, and Update polls it
 * once a frame, with one attempt to recover a lost pad. What Update reads goes through the
 * journal's Pass calls, whose order must be the same in recording and playback. The first two axes
 * also drive the mouse cursor.
 */
#include "view/input/VuvJoystick.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "port/BXInputTypes.h"
#include "view/input/VuvDirectInput.h"
#include "view/input/VuvInputManager.h"
#include "view/input/VuvMouse.h"
#include "view/input/detail/InputJournal.h"

namespace {

using namespace input_journal;

constexpr uint32_t kCooperativeNonExclusiveForeground = 6;
// Scales a reading of 16384 to 1.0 and one of 8192 to 0.5.
constexpr float kAxisScale = 6.1035156e-05f;  // 1 / 16384
constexpr float kCursorPixelsPerSecond = 256.0f;
// The longest cursor move of one frame, in pixels: far past any screen, well inside int32.
constexpr float kCursorStepLimit = 1.0e9f;

}  // namespace

VuvJoystick::~VuvJoystick() { Release(); }

void VuvJoystick::Init(uint8_t port) {
  Release();
  mPort = port;
  mAcquired = false;
  std::memset(mAxes, 0, sizeof mAxes);
  mButtons = mPressed = mReleased = 0;
}

int VuvJoystick::EnumObjectsCallback(const DIDEVICEOBJECTINSTANCE* object, void* joystick) {
  auto* device = static_cast<VuvDirectInputDevice*>(joystick);
  // In DirectInput the two low type bits mark an axis; buttons and hats need no range or dead
  // zone. The results of SetProperty are ignored, so a pad that refuses a setting can still be
  // opened.
  if (object && (object->dwType & 3u) != 0) {
    DIPROPRANGE range{{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), object->dwType, 1},
                      -kAxisRange, kAxisRange};
    device->SetProperty(kDIPROP_RANGE, &range.diph);
    DIPROPDWORD zone{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), object->dwType, 1}, kDeadZone};
    device->SetProperty(kDIPROP_DEADZONE, &zone.diph);
    device->SetProperty(kDIPROP_RANGE, &range.diph);
  }
  return kDIENUM_CONTINUE;
}

// mDevice is set only after every step has succeeded; each failure releases the local device, so a
// half-configured pad never takes the slot. Returns false as well when the slot already has a
// device.
bool VuvJoystick::pcCreateDevice(const DIDEVICEINSTANCE* instance) {
  if (mDevice || !instance) return false;
  VuvDirectInputDevice* device = nullptr;
  VuvDirectInput* input = VuvInputManager::pcGetDIInterface();
  if (Failed(input->CreateDevice(instance->guidInstance, &device)) || !device) {
    if (device) device->Release();
    return false;
  }
  if (Failed(device->SetDataFormat(nullptr)) ||
      Failed(device->SetCooperativeLevel(kCooperativeExclusiveForeground)) ||
      Failed(device->EnumObjects(EnumObjectsCallback, device, 0))) {
    device->Release();
    return false;
  }
  mDevice = device;
  return true;
}

void VuvJoystick::InsertStandIn() {
  if (mDevice) return;
  // Init calls this in playback, when the interface is the silent substitute, so an empty GUID is
  // enough. If no device results, Insert simply returns.
  VuvInputManager::pcGetDIInterface()->CreateDevice(_GUID{}, &mDevice);
}

void VuvJoystick::Insert() {
  if (!mDevice) return;
  mAcquired = InsertDevice(mDevice, mState, sizeof mState, VuvInputManager::isReadingJournal);
}

void VuvJoystick::Release() {
  ReleaseDevice(mDevice, VuvInputManager::isReadingJournal);
  mAcquired = false;
}

uint64_t VuvJoystick::HatBits(uint32_t reading, int hat) {
  // up, right, down, left in bits 0 to 3 of the hat's nibble
  static constexpr uint8_t kDirections[8] = {0x1, 0x3, 0x2, 0x6, 0x4, 0xC, 0x8, 0x9};
  // DirectInput gives a hat's angle in hundredths of a degree clockwise from up, so 4500 is one
  // eighth of a turn. Reading 13500 on hat 1 picks entry 3, 0x6 (right and down), and shifts it by
  // 36. A centred hat reports a value beyond 36000 and yields no bits.
  if (hat < 0 || hat > 3 || reading % 4500 != 0 || reading >= 36000) return 0;
  return uint64_t{kDirections[reading / 4500]} << (32 + 4 * hat);
}

void VuvJoystick::Update(float dt) {
  if (!mDevice) return;
  const bool replaying = VuvInputManager::isReadingJournal;
  uint32_t result = 0;
  if (!replaying) result = mDevice->Poll();
  result = Pass(result);
  if (result == kInputLost || result == kNotAcquired) {
    // The pad was opened in exclusive mode but is taken back in non-exclusive mode. Insert
    // acquires it again, and if the second poll also fails, this frame is given up.
    if (!replaying) {
      mDevice->Unacquire();
      mDevice->SetCooperativeLevel(kCooperativeNonExclusiveForeground);
    }
    mAcquired = false;
    Insert();
    uint32_t failed = 0;
    if (!replaying) failed = Failed(mDevice->Poll()) ? 1 : 0;
    if (Pass(failed) != 0) return;
  }
  uint32_t failed = 0;
  // Reduced to 0 or 1, so the journal holds only whether the read worked, not the device's code.
  if (!replaying) failed = Failed(mDevice->GetDeviceState(sizeof mState, mState)) ? 1 : 0;
  if (Pass(failed) != 0) return;

  DIJOYSTATE2 state;
  std::memcpy(&state, mState, sizeof state);
  uint64_t buttons = 0;
  for (int b = 0; b < 32; ++b) {
    // DirectInput sets the high bit of a button's byte while it is down. Buttons fill bits 0 to
    // 31, the four hats bits 32 to 47.
    if (state.rgbButtons[b] & 0x80) buttons |= uint64_t{1} << b;
  }
  for (int h = 0; h < 4; ++h) buttons |= HatBits(state.rgdwPOV[h], h);
  buttons = Pass(buttons);
  PassBytes(state.lAxes, sizeof state.lAxes);
  // The device's range holds a live pad's axes; a replayed record is outside input, held to it.
  if (replaying) {
    for (int32_t& axis : state.lAxes) axis = std::clamp(axis, -kAxisRange, kAxisRange);
  }
  const uint64_t old = mButtons;
  mButtons = buttons;
  // The XOR finds the bits that changed. With old 0110 and new 0011 it gives 0101: bit 0 was
  // pressed and bit 2 released.
  mPressed = buttons & (old ^ buttons);
  mReleased = old & (old ^ buttons);
  for (int k = 0; k < kAxisCount; ++k) mAxes[k] = static_cast<float>(state.lAxes[k]) * kAxisScale;

  if (VuvMouse* mouse = VuvInputManager::GetMouse(0)) {
    // Whole pixels of this frame's move, saturating (a step of no finite length moves none).
    auto pixels = [dt](int32_t axis) {
      const float v = static_cast<float>(axis) * dt * kAxisScale * kCursorPixelsPerSecond;
      if (!std::isfinite(v)) return int32_t{0};
      // Clamping comes before the cast because converting a float outside int32's range is
      // undefined. An axis at 16384 for half a second gives 128 pixels; fractions are cut off, so
      // a slight tilt in a short frame moves nothing.
      return static_cast<int32_t>(std::clamp(v, -kCursorStepLimit, kCursorStepLimit));
    };
    mouse->mDeltaX = pixels(state.lAxes[0]);
    mouse->mDeltaY = pixels(state.lAxes[1]);
    mouse->MoveCursor(mouse->mDeltaX, mouse->mDeltaY);
  }
}
