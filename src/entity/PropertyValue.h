#pragma once
// Readers of definition and instance property values. Values are texts from level data; they
// are read as the C library's scanf reads them in the "C" locale, whatever locale the process
// runs in: leading white space skipped, an optional sign, then the number. Each reader takes
// the position of a text, reads one number from it and moves the position past it; on a text
// that holds no number there it returns false and leaves the value and the position unchanged.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/VekNumberText.h"

namespace entity_detail {

// "%f": a decimal floating-point number (with optional fraction and exponent). Only a finite
// one, as every reader of outside text takes it (core/VekNumberText.h); ReadFloats reads up to
// n of them one after the other.
using vek_text::ReadFloat;
using vek_text::ReadFloats;
// "%d": a decimal integer.
bool ReadDecimal(const char*& text, int& value);
// "%i": an integer, hexadecimal after "0x" or "0X", octal after a leading "0", else decimal.
bool ReadInteger(const char*& text, int& value);

// Whole-value forms: the field is changed only when the text starts with a number.
inline void SetFloat(const char* text, float& value) { ReadFloat(text, value); }
inline void SetDecimal(const char* text, int& value) { ReadDecimal(text, value); }
// A flag set by "any non-zero integer"; an unreadable value leaves it.
inline void SetFlag(const char* text, bool& value) {
  int n = 0;
  if (ReadInteger(text, n)) value = n != 0;
}

// "%i" held within low..high: a value beyond them is taken as the nearer bound, with a warning
// naming the key; an unreadable value leaves the field.
void SetIntegerWithin(const char* text, int& value, int low, int high, const char* key);
// "%f" held within low..high alike.
void SetFloatWithin(const char* text, float& value, float low, float high, const char* key);

// One row of a table of named values ("person" 0, "animal" 1, ...).
struct NamedValue {
  const char* name;
  int value;
};
// The value of the row whose name has the text's VekHash (so letter case does not matter);
// false, value unchanged, when no row does.
bool FindNamedValue(const char* text, std::span<const NamedValue> table, int& value);

// "%s" into a fixed buffer: the next blank-separated word of the text, cut to size - 1
// characters and terminated, the position moved past the whole word; false (word untouched)
// when only blanks are left.
bool ReadWord(const char*& text, char* word, size_t size);
template <size_t N>
bool ReadWord(const char*& text, char (&word)[N]) {
  return ReadWord(text, word, N);
}

// The key of "<name><index>" ("%s%d"), for the numbered pieces of a named model; a name too
// long for the key is cut.
uint32_t IndexedNameHash(const char* name, int index);

}  // namespace entity_detail
