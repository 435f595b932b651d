#pragma once
// Numbers read from text that comes from outside (level data, class properties, console
// commands), as the C library's scanf "%f" reads them in the "C" locale whatever locale the
// process runs in: leading white space skipped, an optional sign, then the number. Only a
// finite number is taken: "nan", "inf" and a number beyond the float range are refused like a
// text that holds no number, with a warning (the first few of them in a state). Whole numbers
// likewise: one beyond an int is refused.

namespace vek_text {

// Reads one number at text and moves text past it; false, value and text unchanged, when text
// holds no finite number there.
bool ReadFloat(const char*& text, float& value);
// Up to n numbers one after the other, as scanf's "%f %f ..." reads them: how many were read
// (the first that is not readable, or not finite, ends the list).
int ReadFloats(const char* text, float* values, int n);
// The whole value: the field is changed only when the text starts with a finite number; true
// when it was.
inline bool SetFloat(const char* text, float& value) { return text != nullptr && ReadFloat(text, value); }

// One whole number as scanf's "%d" (base 10) or "%i" (base 0: a "0x" or "0" prefix says the
// base) reads it; a number an int cannot hold is refused with the same bounded warning, where
// scanf would keep its low bits. False, value and text unchanged, when none is read.
bool ReadInt(const char*& text, int& value, int base = 10);
inline bool SetInt(const char* text, int& value, int base = 10) { return text != nullptr && ReadInt(text, value, base); }
// Up to n whole numbers one after the other, as scanf's "%d %d ..." reads them: how many were read.
int ReadInts(const char* text, int* values, int n);

}  // namespace vek_text
