#pragma once
// The journalled value of the input devices: a value is passed through the frame journal
// (recorded, or replaced by the recorded bytes in playback) and then through the full
// value-check stream. In playback the device calls that would produce it are skipped by the
// callers (VuvInputManager::isReadingJournal).

#include <cstdint>

#include "core/VekJournal.h"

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
inline bool Failed(uint32_t result) { return (result & 0x80000000u) != 0; }

}  // namespace input_journal
