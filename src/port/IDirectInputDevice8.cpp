/*
 * Turns the current keyboard, mouse and pad input into DirectInput-style records. Poll refreshes
 * the state kept in the shared input classes, and GetDeviceState then converts it, so a read shows
 * what the latest poll left there. Pad axes pass through ReadPad, which applies the calibration
 * first, then the range and dead zone stored by SetProperty. EnumObjects zeroes both for an axis
 * before reporting it, so they have to be set from its callback or afterwards.
 */
#include "port/IDirectInputDevice8.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/PlatformPads.h"
#include "port/BXGamePad.h"
#include "port/BXGamePadManager.h"
#include "port/BXKeyboard.h"
#include "port/BXMouse.h"

namespace {

// Pad polls since the last rescan, counted over all pad devices.
uint32_t sPadPolls = 0;

constexpr uint32_t kPOVCentred = 0xFFFFFFFFu;
constexpr uint32_t kPOVStep = 4500;  // hundredths of a degree per hat step

// Casting a float outside the int32 range is undefined in C++, so out-of-range products are
// clamped here.
int32_t TruncateToInt32(float value) {
  if (!(value > -2147483648.0f)) return INT32_MIN;  // also NaN
  // INT32_MAX has no exact float; 2147483648 is the first float above the range.
  if (value >= 2147483648.0f) return INT32_MAX;
  return static_cast<int32_t>(value);
}

// The calibrated position of a raw value: -1 at the minimum, 0 at the centre, 1 at the
// maximum (beyond them outside). A half whose calibration has no length reads 0.
float AxisPosition(int32_t v, int32_t min, int32_t centre, int32_t max) {
  if (v < centre) {
    // The difference of two int32 values can exceed 32 bits, hence the 64-bit span.
    const int64_t span = int64_t{centre} - min;
    if (span == 0) return 0.0f;
    // With minimum 0 and centre 128, a raw 32 gives 32 / 128 - 1 = -0.75.
    return static_cast<float>(int64_t{v} - min) / static_cast<float>(span) - 1.0f;
  }
  if (v > centre) {
    const int64_t span = int64_t{max} - centre;
    if (span == 0) return 0.0f;
    return static_cast<float>(int64_t{v} - centre) / static_cast<float>(span);
  }
  return 0.0f;
}

}  // namespace

IDirectInputDevice8::IDirectInputDevice8(Kind kind, BXGamePad* pad, uint32_t product)
    : m_Self(this), m_Kind(kind), m_GamePad(kind == kGamePad ? pad : nullptr), m_Product(product) {
  // For the other kinds the pad pointer is null and the counts stay 0.
  if (m_GamePad) {
    m_AxisCount = std::min<uint32_t>(m_GamePad->m_AxisCount, kMaxAxes);
    m_ButtonCount = m_GamePad->m_ButtonCount;
    m_POVCount = m_GamePad->m_HatCount;
  }
}

IDirectInputDevice8::~IDirectInputDevice8() = default;

bool IDirectInputDevice8::PadLost() const {
  return m_Kind == kGamePad && (!m_GamePad || !m_GamePad->IsConnected());
}

uint32_t IDirectInputDevice8::Acquire() {
  if (PadLost()) {
    // A pad found lost here must be acquired again once it is back.
    m_Acquired = false;
    return kDI_NOEFFECT;
  }
  if (m_Acquired) return kDI_NOEFFECT;
  m_Acquired = true;
  return kDI_OK;
}

uint32_t IDirectInputDevice8::Unacquire() {
  if (!m_Acquired) return kDI_NOEFFECT;
  m_Acquired = false;
  return kDI_OK;
}

uint32_t IDirectInputDevice8::Poll() {
  switch (m_Kind) {
    case kKeyboard:
      BXKeyboard::ReadKeyMap();
      return kDI_OK;
    case kMouse:
      BXMouse::TakeState();
      return kDI_OK;
    case kGamePad:
      break;
  }
  // With two pads the rescan comes on the 121st poll, with none on every poll. It precedes the
  // checks below so that polls of a lost or unacquired pad still count towards finding it again.
  if (++sPadPolls > kPollsPerScan * BXGamePadManager::m_deviceCount) {
    BXGamePadManager::Init();
    sPadPolls = 0;
  }
  if (!m_Acquired) return kDIERR_NOTACQUIRED;
  if (PadLost()) return kDIERR_INPUTLOST;
  if (m_GamePad->m_Calibrated) {
    PlatformPads::Update();
    m_GamePad->ReadValues();
  }
  return kDI_OK;
}

uint32_t IDirectInputDevice8::GetDeviceState(uint32_t size, void* state) {
  // Indexed by Kind, so the order must follow the enum: mouse, keyboard, pad.
  static constexpr uint32_t kSizes[] = {sizeof(DIMOUSESTATE2), kDIKeyboardStateSize,
                                        sizeof(DIJOYSTATE2)};
  if (!state || size != kSizes[m_Kind]) return kDIERR_INVALIDPARAM;
  if (!m_Acquired) return kDIERR_NOTACQUIRED;
  if (PadLost()) return kDIERR_INPUTLOST;
  switch (m_Kind) {
    case kKeyboard: {
      auto* keys = static_cast<uint8_t*>(state);
      for (uint32_t k = 0; k < kDIKeyboardStateSize; ++k) {
        keys[k] = BXKeyboard::IsKeyDown(k) ? 0x80 : 0;
      }
      break;
    }
    case kMouse: {
      DIMOUSESTATE2 mouse{};
      mouse.lX = BXMouse::m_CurrentState.h;
      mouse.lY = BXMouse::m_CurrentState.v;
      mouse.lZ = BXMouse::m_CurrentState.wheel;
      for (int b = 0; b < 8; ++b) mouse.rgbButtons[b] = BXMouse::m_CurrentButtons[b] ? 0x80 : 0;
      std::memcpy(state, &mouse, sizeof mouse);
      break;
    }
    case kGamePad: {
      // Starts zeroed, so axes and buttons the pad does not have read 0.
      DIJOYSTATE2 joy{};
      ReadPad(&joy);
      std::memcpy(state, &joy, sizeof joy);
      break;
    }
  }
  return kDI_OK;
}

bool IDirectInputDevice8::GetPointer(int32_t* x, int32_t* y, int32_t* width,
                                     int32_t* height) const {
  const BXMouse::Pointer& pointer = BXMouse::m_CurrentPointer;
  // On false the caller's variables are left unwritten.
  if (m_Kind != kMouse || !m_Acquired || !pointer.moved) return false;
  *x = pointer.x;
  *y = pointer.y;
  *width = pointer.width;
  *height = pointer.height;
  return true;
}

void IDirectInputDevice8::SetPointer(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (m_Kind == kMouse) BXMouse::WarpPointer(x, y, width, height);
}

void IDirectInputDevice8::ReadPad(DIJOYSTATE2* state) const {
  const BXGamePad& pad = *m_GamePad;
  for (uint32_t i = 0; i < m_AxisCount; ++i) {
    const float f = pad.m_Calibrated ? AxisPosition(pad.m_Values[i], pad.m_CalibMin[i],
                                                    pad.m_CalibCenter[i], pad.m_CalibMax[i])
                                     : 0.0f;
    int32_t value = 0;
    // Each half is scaled by its own limit: with a range of -1000 to 1000, -0.75 becomes -750. The
    // centre therefore reads 0 whatever the limits are.
    if (f < 0.0f) {
      value = TruncateToInt32(-f * static_cast<float>(m_RangeMin[i]));
    } else if (f > 0.0f) {
      value = TruncateToInt32(f * static_cast<float>(m_RangeMax[i]));
    }
    // A dead zone of 2500 with limits of 1000 either way zeroes -249 to 249; 250 passes unchanged,
    // as values outside the zone are not rescaled.
    const float zone = static_cast<float>(m_DeadZone[i]) / 10000.0f;
    if (value < 0 && value > TruncateToInt32(zone * static_cast<float>(m_RangeMin[i]))) value = 0;
    if (value > 0 && value < TruncateToInt32(zone * static_cast<float>(m_RangeMax[i]))) value = 0;
    state->lAxes[i] = value;
  }
  for (uint32_t j = 0; j < m_ButtonCount && j < BXGamePad::kButtonSlots; ++j) {
    if (pad.m_Values[BXGamePad::kFirstButtonSlot + j] != 0) state->rgbButtons[j] = 0x80;
  }
  for (uint32_t k = 0; k < 4; ++k) {
    // Hat values 0 to 7 are eighths of a turn: 2 becomes 9000, or 90 degrees. Absent hats and
    // other values read as centred.
    const int32_t hat = k < m_POVCount ? pad.m_Values[BXGamePad::kFirstHatSlot + k] : -1;
    state->rgdwPOV[k] = hat >= 0 && hat <= 7 ? static_cast<uint32_t>(hat) * kPOVStep : kPOVCentred;
  }
}

uint32_t IDirectInputDevice8::SetProperty(uint32_t property, const DIPROPHEADER* header) {
  if (!header) return kDI_OK;
  // The same layout as the type word from EnumObjects: 0x203 selects axis 2.
  const uint32_t axis = (header->dwObj >> 8) & 0xFFFF;
  if (axis >= kMaxAxes) return kDI_OK;
  // The size is checked before the cast, so a header too short for the full record is not read
  // past its end.
  if (property == kDIPROP_RANGE && header->dwSize >= sizeof(DIPROPRANGE)) {
    const auto* range = reinterpret_cast<const DIPROPRANGE*>(header);
    m_RangeMin[axis] = range->lMin;
    m_RangeMax[axis] = range->lMax;
  } else if (property == kDIPROP_DEADZONE && header->dwSize >= sizeof(DIPROPDWORD)) {
    const auto* zone = reinterpret_cast<const DIPROPDWORD*>(header);
    m_DeadZone[axis] = static_cast<int32_t>(zone->dwData);
  }
  return kDI_OK;
}

uint32_t IDirectInputDevice8::EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACK callback, void* ref,
                                          uint32_t) {
  for (uint32_t i = 0; i < m_AxisCount; ++i) {
    m_DeadZone[i] = m_RangeMax[i] = m_RangeMin[i] = 0;
    DIDEVICEOBJECTINSTANCE object{};
    object.dwSize = sizeof object;
    object.dwType = 3 + (i << 8);
    // Stopping early leaves the later axes with their old range and dead zone.
    if (callback && callback(&object, ref) == kDIENUM_STOP) break;
  }
  return kDI_OK;
}

uint32_t IDirectInputDevice8::SetCooperativeLevel(BXWindow*, uint32_t) { return kDI_OK; }
uint32_t IDirectInputDevice8::SetDataFormat(const void*) { return kDI_OK; }
