#pragma once
// The words after a sound region's factory name ("soundstatic ambience 4", "foleyfx metal"):
// each is read into a bounded buffer, so a word that does not fit refuses the region instead of
// running past the buffer. Private to the sound folder's region factories.

#include <cstddef>
#include <cstring>

#include "core/VekNumberText.h"
#include "render/VuvRegion.h"

namespace sound_detail {

// The longest word a sound region names (a sound, a space or a group).
inline constexpr size_t kRegionWord = 64;

enum class Word { kRead, kNone, kTooLong };

// Reads the next blank-separated word of text (advanced past it) into out (size bytes).
inline Word NextRegionWord(const char*& text, char* out, size_t size) {
  while (*text == ' ' || *text == '\t') ++text;
  const size_t n = std::strcspn(text, " \t");
  if (n == 0) return Word::kNone;
  if (n >= size) return Word::kTooLong;
  std::memcpy(out, text, n);
  out[n] = '\0';
  text += n;
  return Word::kRead;
}

// The text after the factory's name, or null when type does not start with it.
inline const char* AfterFactoryName(const char* type, const char* factory) {
  const size_t n = std::strlen(factory);
  return type != nullptr && std::strncmp(type, factory, n) == 0 ? type + n : nullptr;
}

// A number word (0.0 when absent or not a finite number).
inline float NextRegionNumber(const char*& text) {
  char word[kRegionWord];
  float value = 0.0f;
  if (NextRegionWord(text, word, sizeof word) == Word::kRead) vek_text::SetFloat(word, value);
  return value;
}

// The region of a description whose type text names no shape (the type is the factory's text):
// a box.
inline VuvRegionDesc BoxShaped(const VuvRegionDesc& desc) {
  VuvRegionDesc shaped = desc;
  const uint32_t t = desc.typeHash;
  if (t != VuvRegion::kBoxHash && t != VuvRegion::kSphereHash && t != VuvRegion::kCylinderHash &&
      t != VuvRegion::kPlaneHash) {
    shaped.typeHash = VuvRegion::kBoxHash;
  }
  return shaped;
}

}  // namespace sound_detail
