#pragma once
// VekVector3: three floats x, y, z, the position and direction type of the whole engine.
// Laid out like D3DXVECTOR3, from which it converts by copying. A plain value: the default
// constructor leaves the components unset (arrays of vectors cost nothing to declare), and
// comparisons are exact.
//
// Free functions carry the vector algebra: DotProduct, CrossProduct, Length and its
// variants, Normalize, Interpolate and RotateY (by the table sine and cosine).

#include <cmath>
#include <type_traits>

#include "core/VekMath.h"
#include "core/BXMatrix.h"

struct VekVector3 {
  float x;
  float y;
  float z;

  VekVector3() = default;
  constexpr VekVector3(float vx, float vy, float vz) : x(vx), y(vy), z(vz) {}
  explicit VekVector3(const D3DXVECTOR3* v) : x(v->x), y(v->y), z(v->z) {}

  void Set(float vx, float vy, float vz) {
    x = vx;
    y = vy;
    z = vz;
  }
  void SetAll(float v) { x = y = z = v; }
  void SetX(float v) { x = v; }
  void SetY(float v) { y = v; }
  void SetZ(float v) { z = v; }
  float GetX() const { return x; }
  float GetY() const { return y; }
  float GetZ() const { return z; }
  void Reset() { x = y = z = 0.0f; }
  void AddX(float v) { x += v; }
  void AddY(float v) { y += v; }
  void AddZ(float v) { z += v; }
  void MulX(float v) { x *= v; }
  void MulY(float v) { y *= v; }
  void MulZ(float v) { z *= v; }

  // Component i: 0 x, 1 y, 2 z.
  float& operator[](int i) { return (&x)[i]; }
  float operator[](int i) const { return (&x)[i]; }
  float& operator()(int i) { return (&x)[i]; }
  float operator()(int i) const { return (&x)[i]; }

  // Copies out to the port layer's record.
  D3DXVECTOR3 ToD3DX() const { return {x, y, z}; }

  VekVector3& operator+=(const VekVector3& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
  }
  VekVector3& operator-=(const VekVector3& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
  }
  VekVector3& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  // Division multiplies by the reciprocal, as every vector division of the engine does.
  VekVector3& operator/=(float s) { return *this *= 1.0f / s; }
};

static_assert(sizeof(VekVector3) == 3 * sizeof(float) && std::is_trivially_copyable_v<VekVector3>);

inline VekVector3 operator+(const VekVector3& a, const VekVector3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline VekVector3 operator-(const VekVector3& a, const VekVector3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline VekVector3 operator-(const VekVector3& v) { return {-v.x, -v.y, -v.z}; }
// Component-wise product.
inline VekVector3 operator*(const VekVector3& a, const VekVector3& b) {
  return {a.x * b.x, a.y * b.y, a.z * b.z};
}
inline VekVector3 operator*(const VekVector3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
inline VekVector3 operator*(float s, const VekVector3& v) { return {v.x * s, v.y * s, v.z * s}; }
inline VekVector3 operator/(const VekVector3& v, float s) { return v * (1.0f / s); }

// Exact: 0.0 equals -0.0, and a NaN component makes vectors differ.
inline bool operator==(const VekVector3& a, const VekVector3& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline bool operator!=(const VekVector3& a, const VekVector3& b) { return !(a == b); }

inline float DotProduct(const VekVector3& a, const VekVector3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline VekVector3 CrossProduct(const VekVector3& a, const VekVector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float SquaredLength(const VekVector3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
inline float Length(const VekVector3& v) { return std::sqrt(SquaredLength(v)); }
// Length in the horizontal plane (y ignored).
inline float SquaredLengthXZ(const VekVector3& v) { return v.x * v.x + v.z * v.z; }
inline float LengthXZ(const VekVector3& v) { return std::sqrt(SquaredLengthXZ(v)); }

// v / |v|. A zero vector (or one whose squared length underflows to 0) gives the zero
// vector, so callers that forget to test for it get a defined value.
inline VekVector3 Normalize(const VekVector3& v) {
  const float length = Length(v);
  if (length > 0.0f) return v * (1.0f / length);
  return {0.0f, 0.0f, 0.0f};
}

// a + (b - a) t.
inline VekVector3 Interpolate(const VekVector3& a, const VekVector3& b, float t) {
  return a + (b - a) * t;
}

// Rotation about the Y axis by an angle in radians, with the table sine and cosine:
// (x c - z s, y, x s + z c).
inline VekVector3 RotateY(const VekVector3& v, float angle) {
  float s;
  float c;
  VekMath::SinCos(&s, &c, angle);
  return {v.x * c - v.z * s, v.y, v.x * s + v.z * c};
}

inline constexpr VekVector3 gVectorZero{0.0f, 0.0f, 0.0f};
inline constexpr VekVector3 gVectorUnitX{1.0f, 0.0f, 0.0f};
inline constexpr VekVector3 gVectorUnitY{0.0f, 1.0f, 0.0f};
inline constexpr VekVector3 gVectorUnitZ{0.0f, 0.0f, 1.0f};
