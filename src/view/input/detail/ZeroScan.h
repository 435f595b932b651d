#pragma once
// Whether every value of an array is 0 (bools false, floats +0 or -0, as == 0.0f has it, a NaN
// counting as not 0): one pass of 8-byte ORs without a branch, the floats' sign bits masked off.
// The input pass asks it of its per-frame arrays every frame, so it must cost a few
// instructions per word rather than a compare and a branch per value.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace input_detail {

// Every 8-byte word of the array ORed together (the tail bytes of a bool array as well).
template <typename T, size_t N>
uint64_t OrOfWords(const T (&values)[N]) {
  static_assert(std::is_same_v<T, bool> || (std::is_same_v<T, float> && sizeof values % 8 == 0));
  const auto* bytes = reinterpret_cast<const unsigned char*>(values);
  constexpr size_t kWords = sizeof values / 8;
  uint64_t any = 0;
  for (size_t i = 0; i < kWords; ++i) {
    uint64_t word;
    std::memcpy(&word, bytes + 8 * i, 8);
    any |= word;
  }
  for (size_t i = 8 * kWords; i < sizeof values; ++i) any |= bytes[i];
  return any;
}

// Whether an OrOfWords of floats says every value is 0 (the sign bits do not count).
inline bool FloatsZero(uint64_t orOfWords) { return (orOfWords & 0x7FFFFFFF7FFFFFFFull) == 0; }

template <typename T, size_t N>
bool AllZero(const T (&values)[N]) {
  const uint64_t any = OrOfWords(values);
  if constexpr (std::is_same_v<T, float>) {
    return FloatsZero(any);
  } else {
    return any == 0;
  }
}

// Whether a value written into such an array leaves it all 0 by the same measure.
inline bool IsZero(float value) { return value == 0.0f; }

}  // namespace input_detail
