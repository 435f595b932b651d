#pragma once
// VekMatrix: the 4 x 4 float transform of the engine, in the Direct3D convention. Rows 0-2
// are the X, Y and Z axes (right, up, forward) and row 3 the translation; points are row
// vectors (p' = p x M), so A x B applies A first; positive rotation angles are left-handed
// (a row vector on X rotated about Z by a positive angle turns toward Y). The 16 floats
// copy to and from D3DXMATRIX unchanged.
//
// The default constructor gives all zeros, not the identity (Reset gives the identity).
// Matrices are 16-byte aligned: products, rotations and scaling use four-wide vector
// arithmetic whose results are bit for bit those of the plain float expressions.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/VekVector3.h"
#include "core/VekVector4.h"
#include "core/BXMatrix.h"

struct VekQuaternion;

class alignas(16) VekMatrix {
 public:
  constexpr VekMatrix()
      : mRow{{0.0f, 0.0f, 0.0f, 0.0f},
             {0.0f, 0.0f, 0.0f, 0.0f},
             {0.0f, 0.0f, 0.0f, 0.0f},
             {0.0f, 0.0f, 0.0f, 0.0f}} {}
  // Element (r, c) is argument 4r + c.
  constexpr VekMatrix(float m00, float m01, float m02, float m03,  //
                      float m10, float m11, float m12, float m13,  //
                      float m20, float m21, float m22, float m23,  //
                      float m30, float m31, float m32, float m33)
      : mRow{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}} {}
  explicit VekMatrix(const D3DXMATRIX* m);
  // Rows X, Y, Z with w 0 and the translation with w 1; no orthonormalisation.
  VekMatrix(const VekVector3& xAxis, const VekVector3& yAxis, const VekVector3& zAxis,
            const VekVector3& translation);
  // The rotation of the quaternion (normalised first when its length is above 0) and the
  // translation, fourth column (0, 0, 0, 1).
  VekMatrix(const VekQuaternion& q, const VekVector3& translation);

  // The 16 floats for the port layer.
  D3DXMATRIX ToD3DX() const;

  // Identity.
  void Reset();

  VekVector3& GetXAxis() { return mRow[0]; }
  VekVector3& GetYAxis() { return mRow[1]; }
  VekVector3& GetZAxis() { return mRow[2]; }
  VekVector3& GetTranslation() { return mRow[3]; }
  const VekVector3& GetXAxis() const { return mRow[0]; }
  const VekVector3& GetYAxis() const { return mRow[1]; }
  const VekVector3& GetZAxis() const { return mRow[2]; }
  const VekVector3& GetTranslation() const { return mRow[3]; }

  // Axes get w 0, the translation w 1.
  void SetXAxis(const VekVector3& v) { mRow[0] = VekVector4(v, 0.0f); }
  void SetYAxis(const VekVector3& v) { mRow[1] = VekVector4(v, 0.0f); }
  void SetZAxis(const VekVector3& v) { mRow[2] = VekVector4(v, 0.0f); }
  void SetTranslation(const VekVector3& v) { mRow[3] = VekVector4(v, 1.0f); }
  void SetXAxis(float x, float y, float z, float w) { mRow[0].Set(x, y, z, w); }
  void SetYAxis(float x, float y, float z, float w) { mRow[1].Set(x, y, z, w); }
  void SetZAxis(float x, float y, float z, float w) { mRow[2].Set(x, y, z, w); }
  void SetTranslation(float x, float y, float z, float w) { mRow[3].Set(x, y, z, w); }

  VekVector4& operator[](int row) { return mRow[row]; }
  const VekVector4& operator[](int row) const { return mRow[row]; }
  float& operator()(int row, int column) { return mRow[row][column]; }
  float operator()(int row, int column) const { return mRow[row][column]; }
  float GetElement(int row, int column) const { return mRow[row][column]; }

  // Adds v to the translation.
  void Translate(const VekVector3& v) { mRow[3] += VekVector4(v, 0.0f); }

  // A point: x row0 + y row1 + z row2 + row3.
  VekVector3 ApplyTransform(const VekVector3& p) const;
  // A direction: x row0 + y row1 + z row2.
  VekVector3 ApplyRotation(const VekVector3& v) const;
  // x row0 + y row1 + z row2 + w row3, all four components.
  VekVector4 ApplyTransform(const VekVector4& v) const;

  // this = this x n.
  VekMatrix& operator*=(const VekMatrix& n);

  // this = this x diag(x, y, z, 1).
  void Scale(float x, float y, float z);

  // Pure rotations (radians, sine and cosine from the C library), other elements identity.
  void SetRotateX(float angle);
  void SetRotateY(float angle);
  void SetRotateZ(float angle);
  // this = this x the same rotation.
  void RotateX(float angle);
  void RotateY(float angle);
  void RotateZ(float angle);
  // Pure rotation about an axis (normalised first), translation zero.
  void SetRotateArbitraryAxis(float angle, const VekVector3& axis);

  // Transposes all 16 elements in place.
  void Transpose4x4();

  // Inverse of a rotation plus translation: the 3 x 3 part transposed, the translation
  // -(t.x R'0 + t.y R'1 + t.z R'2) in the new rows R', element (3, 3) set to 1; the fourth
  // column of rows 0-2 is kept. Wrong for scaled or sheared matrices.
  VekMatrix GetInverseFast() const;
  // The general inverse through the port layer. A singular matrix has none: the result is
  // then the identity (see bxMatrixInverse).
  VekMatrix GetInverse() const;

 private:
  VekVector4 mRow[4];
};

static_assert(sizeof(VekMatrix) == 16 * sizeof(float) && alignof(VekMatrix) == 16 &&
              std::is_trivially_copyable_v<VekMatrix>);

// Every element equal as a float (-0 equals +0, a NaN equals nothing), a row at a time.
inline bool SameElements(const VekMatrix& a, const VekMatrix& b) {
  typedef float Row __attribute__((vector_size(16)));
  typedef int32_t Bits __attribute__((vector_size(16)));
  Bits differ = {0, 0, 0, 0};
  for (int r = 0; r < 4; ++r) {
    Row x;
    Row y;
    std::memcpy(&x, &a[r], sizeof x);
    std::memcpy(&y, &b[r], sizeof y);
    differ |= x != y;
  }
  return (differ[0] | differ[1] | differ[2] | differ[3]) == 0;
}

// a x b with row vectors: first a, then b.
VekMatrix operator*(const VekMatrix& a, const VekMatrix& b);

// A frame from a forward vector, an up vector and a position: Z = normalised forward,
// X = normalised (up x forward), Y = Z x X, translation = position.
VekMatrix DirectionMatrix(const VekVector3& forward, const VekVector3& up, const VekVector3& position);

// The identity, for every file.
inline constexpr VekMatrix __IdentityMatrix{1.0f, 0.0f, 0.0f, 0.0f,  //
                                            0.0f, 1.0f, 0.0f, 0.0f,  //
                                            0.0f, 0.0f, 1.0f, 0.0f,  //
                                            0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr const VekMatrix& gMatrixIdentity = __IdentityMatrix;
