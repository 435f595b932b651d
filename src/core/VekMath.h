#pragma once
// VekMath: the engine's fast sine and cosine, read from a table of 2,048 {sin, cos} pairs
// over one turn and interpolated linearly, and atan2. Table values come from the C library
// once at start-up; every lookup afterwards is a multiply, a truncation and two blends, so
// results are the same on every machine that builds the same table.
//
// Precision is that of the table (a step h of 2π / 2,048): interpolation is good to h² / 8
// (1.2e-6). Negative angles extrapolate, by up to one step, from the segment that starts at
// the truncated index rather than interpolating in the segment below: good to h² (9.4e-6).
//
// The table is an inline variable declared in this header, so it is built before any
// static initialiser of a file that includes this header runs, and those may use it.

#include <cmath>
#include <cstdint>

// One table entry: the sine and cosine of index x 2π / 2,048.
struct VekSinCosEntry {
  float sin;
  float cos;
};

// The table, filled by its constructor (once per program).
struct VekSinCosTable {
  static constexpr int kSize = 2048;
  VekSinCosTable();
  VekSinCosEntry entry[kSize];
};

inline const VekSinCosTable __TheSinCosTable;

class VekMath {
 public:
  static constexpr int kTableSize = VekSinCosTable::kSize;
  static constexpr int kTableMask = kTableSize - 1;
  static constexpr float kTableStep = 0.0030679617f;   // 2π / 2,048: the angle of one entry
  static constexpr float kIndexPerRadian = 325.94931f;  // 2,048 / 2π

  // Table sine into *sine and cosine into *cosine of an angle in radians. Any finite angle
  // is accepted (the index wraps every 2,048 entries); a NaN or infinite angle gives NaN.
  static void SinCos(float* sine, float* cosine, float angle);
  static float Sin(float angle);
  static float Cos(float angle);

  // The C library's atan2(y, x), as float: the angle of (x, y) in (-π, π].
  static float Atan2(float y, float x) {
    return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
  }

 private:
  struct Lookup {
    int a;    // first entry
    int b;    // next entry, wrapped
    float f;  // position between them; negative for negative angles
  };

  // The entries and weight of an angle. Angles so large that their index does not fit in
  // 32 bits (above about 6.5 million radians) are whole entries already: they take the
  // slow path, which also turns NaN and infinities into a NaN weight.
  static Lookup Locate(float angle) {
    const float x = angle * kIndexPerRadian;
    if (std::fabs(x) < 2147483648.0f) {
      const int32_t i = static_cast<int32_t>(x);  // toward zero
      const float f = x - static_cast<float>(i);
      const int a = i & kTableMask;
      return {a, (a + 1) & kTableMask, f};
    }
    return LocateFar(x);
  }
  static Lookup LocateFar(float x);
};

// Hue, saturation and value (each 0..1) to red, green and blue.
void HSVtoRGB(float* r, float* g, float* b, float h, float s, float v);

inline void VekMath::SinCos(float* sine, float* cosine, float angle) {
  const Lookup l = Locate(angle);
  const VekSinCosEntry& ea = __TheSinCosTable.entry[l.a];
  const VekSinCosEntry& eb = __TheSinCosTable.entry[l.b];
  *sine = (1.0f - l.f) * ea.sin + l.f * eb.sin;
  *cosine = (1.0f - l.f) * ea.cos + l.f * eb.cos;
}

inline float VekMath::Sin(float angle) {
  const Lookup l = Locate(angle);
  return (1.0f - l.f) * __TheSinCosTable.entry[l.a].sin + l.f * __TheSinCosTable.entry[l.b].sin;
}

inline float VekMath::Cos(float angle) {
  const Lookup l = Locate(angle);
  return (1.0f - l.f) * __TheSinCosTable.entry[l.a].cos + l.f * __TheSinCosTable.entry[l.b].cos;
}
