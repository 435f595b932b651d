#pragma once
// VekVector4: four floats x, y, z, w, laid out like D3DXVECTOR4. It is a VekVector3 with a
// fourth component: passing it where a VekVector3 is expected views its x, y, z (the same
// storage), so planes and spheres built on it go straight into the three-component
// algebra. Its own operators work on all four components. The default constructor leaves
// the components unset.

#include <type_traits>

#include "core/VekVector3.h"
#include "core/BXMatrix.h"

struct VekVector4 : VekVector3 {
  float w;

  VekVector4() = default;
  constexpr VekVector4(float vx, float vy, float vz, float vw) : VekVector3(vx, vy, vz), w(vw) {}
  constexpr VekVector4(const VekVector3& v, float vw) : VekVector3(v), w(vw) {}
  explicit VekVector4(const D3DXVECTOR4* v) : VekVector3(v->x, v->y, v->z), w(v->w) {}

  void Set(float vx, float vy, float vz, float vw) {
    x = vx;
    y = vy;
    z = vz;
    w = vw;
  }
  void SetW(float v) { w = v; }
  float GetW() const { return w; }

  // Component i: 0 x, 1 y, 2 z, 3 w.
  float& operator[](int i) { return (&x)[i]; }
  float operator[](int i) const { return (&x)[i]; }
  float& operator()(int i) { return (&x)[i]; }
  float operator()(int i) const { return (&x)[i]; }

  D3DXVECTOR4 ToD3DX() const { return {x, y, z, w}; }

  VekVector4& operator+=(const VekVector4& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    w += v.w;
    return *this;
  }
  VekVector4& operator-=(const VekVector4& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    w -= v.w;
    return *this;
  }
  VekVector4& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    w *= s;
    return *this;
  }
  VekVector4& operator/=(float s) { return *this *= 1.0f / s; }
};

// Rows of matrices are copied as 16 bytes, and [3] is w: no padding, plain copies.
static_assert(sizeof(VekVector4) == 4 * sizeof(float) && std::is_trivially_copyable_v<VekVector4>);

inline VekVector4 operator+(const VekVector4& a, const VekVector4& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline VekVector4 operator-(const VekVector4& a, const VekVector4& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
inline VekVector4 operator-(const VekVector4& v) { return {-v.x, -v.y, -v.z, -v.w}; }
inline VekVector4 operator*(const VekVector4& v, float s) {
  return {v.x * s, v.y * s, v.z * s, v.w * s};
}
inline VekVector4 operator*(float s, const VekVector4& v) { return v * s; }
inline VekVector4 operator/(const VekVector4& v, float s) { return v * (1.0f / s); }

// Exact comparison of all four components.
inline bool operator==(const VekVector4& a, const VekVector4& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
inline bool operator!=(const VekVector4& a, const VekVector4& b) { return !(a == b); }
