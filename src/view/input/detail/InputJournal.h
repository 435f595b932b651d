#pragma once
// The journalled value of the input devices: a value is passed through the frame journal
// (recorded, or replaced by the recorded bytes in playback) and then through the full
// value-check stream. In playback the device calls that would produce it are skipped by the
// callers (VuvInputManager::isReadingJournal).

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/VekJournal.h"
#include "view/input/VuvDirectInput.h"

namespace input_journal {

template <class T>
inline T Pass(T value) {
  VekJournal::PassThrough(value);
  return value;
}

inline void PassBytes(void* bytes, int n) { VekJournal::PassThrough(bytes, n); }

// A device pointer as a 4-byte presence word (1: the recorded run had the device).
inline bool PassPresence(bool present) { return Pass<uint32_t>(present ? 1u : 0u) != 0; }

inline constexpr uint32_t kInputLost = 0x8007001Eu;
inline constexpr uint32_t kNotAcquired = 0x8007000Cu;
inline constexpr uint32_t kCooperativeExclusiveForeground = 5;
inline bool Failed(uint32_t result) { return (result & 0x80000000u) != 0; }

// Acquires a device (in playback only the journal answers), journalled, again while the
// input is lost; the last result.
inline uint32_t AcquireJournalled(VuvDirectInputDevice* device, bool replaying) {
  uint32_t result;
  do {
    result = 0;
    if (!replaying) result = device->Acquire();
    result = Pass(result);
  } while (result == kInputLost);
  return result;
}

// Gives a device back at the end of its use and forgets it; in playback the device is a
// stand-in and only its reference goes.
inline void ReleaseDevice(VuvDirectInputDevice*& device, bool replaying) {
  if (device) {
    if (!replaying) device->Unacquire();
    device->Release();
  }
  device = nullptr;
}

// A pointing device or pad taken into use: its state record cleared, the device set up for
// the game window again and acquired. True when it is acquired.
inline bool InsertDevice(VuvDirectInputDevice* device, void* state, size_t size, bool replaying) {
  std::memset(state, 0, size);
  if (!replaying) {
    device->Unacquire();
    device->SetCooperativeLevel(kCooperativeExclusiveForeground);
  }
  return AcquireJournalled(device, replaying) == 0;
}

}  // namespace input_journal
