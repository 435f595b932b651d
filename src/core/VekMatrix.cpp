/*
 * Builds row-vector transforms from axes, angles, quaternions or directions, then applies,
 * combines and inverts them. The setters replace the whole matrix, while the Rotate methods build
 * a temporary with the matching setter and multiply it on the right, so the new step acts after
 * what the matrix already does. Four-component transforms, products and scaling work on whole rows
 * as lanes; the three-component ones are written out and ignore the fourth column.
 */
#include "core/VekMatrix.h"

#include <cmath>
#include <cstring>

#include "core/VekQuaternion.h"
#include "core/detail/VekLanes.h"

using vek::detail::Lanes;
using vek::detail::Load;
using vek::detail::Store;

VekMatrix::VekMatrix(const D3DXMATRIX* m) {
  for (int r = 0; r < 4; ++r) mRow[r].Set(m->m[r][0], m->m[r][1], m->m[r][2], m->m[r][3]);
}

VekMatrix::VekMatrix(const VekVector3& xAxis, const VekVector3& yAxis, const VekVector3& zAxis,
                     const VekVector3& translation)
    : mRow{VekVector4(xAxis, 0.0f), VekVector4(yAxis, 0.0f), VekVector4(zAxis, 0.0f),
           VekVector4(translation, 1.0f)} {}

VekMatrix::VekMatrix(const VekQuaternion& quaternion, const VekVector3& translation) {
  float x = quaternion.x;
  float y = quaternion.y;
  float z = quaternion.z;
  float w = quaternion.w;
  const float length = std::sqrt(x * x + y * y + z * z + w * w);
  // A zero quaternion skips the division, and its zero products below leave identity axes. For z =
  // w = 0.7071, row 0 becomes about (0, 1, 0): a quarter turn from X to Y.
  if (length > 0.0f) {
    const float inv = 1.0f / length;
    x *= inv;
    y *= inv;
    z *= inv;
    w *= inv;
  }
  mRow[0].Set(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + z * w), 2.0f * (x * z - y * w), 0.0f);
  mRow[1].Set(2.0f * (x * y - z * w), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + x * w), 0.0f);
  mRow[2].Set(2.0f * (x * z + y * w), 2.0f * (y * z - x * w), 1.0f - 2.0f * (x * x + y * y), 0.0f);
  mRow[3] = VekVector4(translation, 1.0f);
}

D3DXMATRIX VekMatrix::ToD3DX() const {
  D3DXMATRIX out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) out.m[r][c] = mRow[r][c];
  }
  return out;
}

void VekMatrix::Reset() { *this = __IdentityMatrix; }

VekVector3 VekMatrix::ApplyTransform(const VekVector3& p) const {
  return {p.x * mRow[0].x + p.y * mRow[1].x + p.z * mRow[2].x + mRow[3].x,
          p.x * mRow[0].y + p.y * mRow[1].y + p.z * mRow[2].y + mRow[3].y,
          p.x * mRow[0].z + p.y * mRow[1].z + p.z * mRow[2].z + mRow[3].z};
}

VekVector3 VekMatrix::ApplyRotation(const VekVector3& v) const {
  return {v.x * mRow[0].x + v.y * mRow[1].x + v.z * mRow[2].x,
          v.x * mRow[0].y + v.y * mRow[1].y + v.z * mRow[2].y,
          v.x * mRow[0].z + v.y * mRow[1].z + v.z * mRow[2].z};
}

VekVector4 VekMatrix::ApplyTransform(const VekVector4& v) const {
  const Lanes sum = v.x * Load(mRow[0]) + v.y * Load(mRow[1]) + v.z * Load(mRow[2]) + v.w * Load(mRow[3]);
  VekVector4 out;
  Store(out, sum);
  return out;
}

VekMatrix operator*(const VekMatrix& a, const VekMatrix& b) {
  // Row r of the product: a[r][0] b0 + a[r][1] b1 + a[r][2] b2 + a[r][3] b3, from zero,
  // the same order as the port layer's product so both give the same bits.
  const Lanes b0 = Load(b[0]);
  const Lanes b1 = Load(b[1]);
  const Lanes b2 = Load(b[2]);
  const Lanes b3 = Load(b[3]);
  VekMatrix out;
  for (int r = 0; r < 4; ++r) {
    const VekVector4& ar = a[r];
    Lanes acc = {0.0f, 0.0f, 0.0f, 0.0f};
    acc = acc + ar.x * b0;
    acc = acc + ar.y * b1;
    acc = acc + ar.z * b2;
    acc = acc + ar.w * b3;
    Store(out[r], acc);
  }
  return out;
}

// The product is built in a separate matrix before the assignment, so m *= m is well defined.
VekMatrix& VekMatrix::operator*=(const VekMatrix& n) {
  *this = *this * n;
  return *this;
}

void VekMatrix::Scale(float x, float y, float z) {
  const Lanes factors = {x, y, z, 1.0f};
  // Row 3 is scaled too: translation (1, 2, 3) scaled by 2 on each axis becomes (2, 4, 6). The
  // factor 1 keeps the w column.
  for (VekVector4& row : mRow) Store(row, Load(row) * factors);
}

void VekMatrix::SetRotateX(float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  *this = __IdentityMatrix;
  mRow[1].Set(0.0f, c, s, 0.0f);
  mRow[2].Set(0.0f, -s, c, 0.0f);
}

void VekMatrix::SetRotateY(float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  *this = __IdentityMatrix;
  // The minus sign sits in row 0 here, unlike the X and Z rotations: a positive quarter turn takes
  // Z to X and X to -Z.
  mRow[0].Set(c, 0.0f, -s, 0.0f);
  mRow[2].Set(s, 0.0f, c, 0.0f);
}

void VekMatrix::SetRotateZ(float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  *this = __IdentityMatrix;
  mRow[0].Set(c, s, 0.0f, 0.0f);
  mRow[1].Set(-s, c, 0.0f, 0.0f);
}

void VekMatrix::RotateX(float angle) {
  VekMatrix r;
  r.SetRotateX(angle);
  *this *= r;
}

void VekMatrix::RotateY(float angle) {
  VekMatrix r;
  r.SetRotateY(angle);
  *this *= r;
}

// The existing translation turns as well: (1, 0, 0) rotated by a quarter turn ends at (0, 1, 0).
void VekMatrix::RotateZ(float angle) {
  VekMatrix r;
  r.SetRotateZ(angle);
  *this *= r;
}

void VekMatrix::SetRotateArbitraryAxis(float angle, const VekVector3& axis) {
  const VekVector3 n = Normalize(axis);
  const float x = n.x;
  const float y = n.y;
  const float z = n.z;
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  // The terms in t keep the part along the axis, those in c and s turn the rest. This needs a unit
  // axis; for (0, 0, 1) the rows equal those of SetRotateZ.
  const float t = 1.0f - c;
  mRow[0].Set(t * x * x + c, t * x * y + z * s, t * x * z - y * s, 0.0f);
  mRow[1].Set(t * x * y - z * s, t * y * y + c, t * y * z + x * s, 0.0f);
  mRow[2].Set(t * x * z + y * s, t * y * z - x * s, t * z * z + c, 0.0f);
  mRow[3].Set(0.0f, 0.0f, 0.0f, 1.0f);
}

void VekMatrix::Transpose4x4() {
  for (int r = 0; r < 4; ++r) {
    // Starting above the diagonal swaps each pair once; a full loop would swap every pair back.
    for (int c = r + 1; c < 4; ++c) {
      const float tmp = mRow[r][c];
      mRow[r][c] = mRow[c][r];
      mRow[c][r] = tmp;
    }
  }
}

VekMatrix VekMatrix::GetInverseFast() const {
  VekMatrix out = *this;
  for (int r = 0; r < 3; ++r) {
    // Reads from this matrix and writes to the copy, so no element is overwritten before it is
    // used.
    for (int c = 0; c < 3; ++c) out.mRow[r][c] = mRow[c][r];
  }
  const VekVector3& t = GetTranslation();
  // Row 3 of the copy still holds the old translation, which ApplyRotation does not read. For a
  // quarter turn about Z with translation (1, 0, 0), moved is (0, -1, 0) and the new translation
  // (0, 1, 0), which brings (1, 0, 0) back to the origin.
  const VekVector3 moved = out.ApplyRotation(t);
  out.mRow[3].Set(-moved.x, -moved.y, -moved.z, 1.0f);
  return out;
}

VekMatrix VekMatrix::GetInverse() const {
  const D3DXMATRIX in = ToD3DX();
  D3DXMATRIX out;
  bxMatrixInverse(&out, nullptr, &in);
  return VekMatrix(&out);
}

VekMatrix DirectionMatrix(const VekVector3& forward, const VekVector3& up, const VekVector3& position) {
  const VekVector3 z = Normalize(forward);
  // The up vector need not be perpendicular to forward, only not parallel to it, since parallel
  // vectors have a zero cross product and give no right axis.
  const VekVector3 x = Normalize(CrossProduct(up, forward));
  // Z and X are perpendicular unit vectors by now, so Y has unit length without another Normalize
  // and replaces a tilted up vector.
  const VekVector3 y = CrossProduct(z, x);
  return VekMatrix(x, y, z, position);
}
