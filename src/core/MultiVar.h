#pragma once
// MultiVar: how a developer-console variable reaches the game's own storage: a type code,
// a pointer to the storage, the inclusive range every console write is clamped to, the
// capacity of a string's storage and the entry's flags. Passed by value; the console never
// owns the storage, which must outlive the console entry (game statics do).
//
// Build one with the Of/String helpers, which give each type its full range by default.

#include <cfloat>
#include <climits>
#include <cstdint>

struct MultiVar {
  // Type codes of the console's variables, with the C++ type of their storage.
  enum Type : uint32_t {
    kChar = 0,    // char; set from an integer, shown as a character
    kBool = 1,    // bool; naming it alone toggles it
    kShort = 2,   // int16_t
    kInt = 3,     // int32_t
    kFloat = 4,   // float
    kDouble = 5,  // double
    kString = 6,  // char array of `capacity` bytes, NUL included
  };

  // Entry flags, shared with console commands.
  enum Flag : uint32_t {
    // Only the local developer console may change the variable or run the command; lines
    // that come from scripts or network peers are refused with a warning.
    kProtected = 1,
  };

  uint32_t type = kInt;
  void* pointer = nullptr;
  uint32_t capacity = 0;  // bytes of a string's storage; unused by numbers
  uint32_t flags = 0;
  double minimum = 0.0;   // numeric writes are clamped to [minimum, maximum]
  double maximum = 0.0;

  static MultiVar Of(char* p, char lo = CHAR_MIN, char hi = CHAR_MAX, uint32_t flags = 0) {
    return Make(kChar, p, lo, hi, flags);
  }
  static MultiVar Of(bool* p, uint32_t flags = 0) { return Make(kBool, p, 0, 1, flags); }
  static MultiVar Of(int16_t* p, int16_t lo = INT16_MIN, int16_t hi = INT16_MAX,
                     uint32_t flags = 0) {
    return Make(kShort, p, lo, hi, flags);
  }
  static MultiVar Of(int32_t* p, int32_t lo = INT32_MIN, int32_t hi = INT32_MAX,
                     uint32_t flags = 0) {
    return Make(kInt, p, lo, hi, flags);
  }
  static MultiVar Of(float* p, float lo = -FLT_MAX, float hi = FLT_MAX, uint32_t flags = 0) {
    return Make(kFloat, p, lo, hi, flags);
  }
  static MultiVar Of(double* p, double lo = -DBL_MAX, double hi = DBL_MAX,
                     uint32_t flags = 0) {
    return Make(kDouble, p, lo, hi, flags);
  }
  static MultiVar String(char* p, uint32_t capacity, uint32_t flags = 0) {
    MultiVar v = Make(kString, p, 0, 0, flags);
    v.capacity = capacity;
    return v;
  }

 private:
  static MultiVar Make(uint32_t type, void* p, double lo, double hi, uint32_t flags) {
    MultiVar v;
    v.type = type;
    v.pointer = p;
    v.flags = flags;
    v.minimum = lo;
    v.maximum = hi;
    return v;
  }
};
