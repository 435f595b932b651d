#pragma once
// Matrix and vector helpers in the Direct3D convention: 4 x 4 float
// matrices stored row by row, row vectors (a point p transforms as p x M, row 3 is the
// translation), so A x B applies A first. The device uses them for world x view, texture
// matrices and clip planes; core's VekMatrix wraps them and inverts through bxMatrixInverse.
//
// Why Direct3D matrices reach OpenGL unchanged: glLoadMatrixf reads 16 floats column by
// column, so the row-major array M arrives as GL's M^T; GL computes M^T x p^T for a column
// vector, which is (p x M)^T, the Direct3D result. A product A x B reaches GL in one load.
//
// Plain functions over caller-owned records; no state, no allocation, no dependencies.

#include <cstddef>

// A 4 x 4 float matrix, m[row][column]. Operands of the four-wide products lie on 16-byte
// boundaries, which the alignment of the type guarantees for every declared matrix.
struct alignas(16) BXMatrix44 {
  float m[4][4];

  float& operator()(int row, int column) { return m[row][column]; }
  float operator()(int row, int column) const { return m[row][column]; }
};

static_assert(sizeof(BXMatrix44) == 64 && alignof(BXMatrix44) == 16);

// The Direct3D extension library's matrix has the same layout and meaning.
using D3DXMATRIX = BXMatrix44;

// Four floats; the default constructor leaves them unset.
struct BXVector4 {
  float x;
  float y;
  float z;
  float w;
};

struct D3DXVECTOR3 {
  float x;
  float y;
  float z;

  // Copies the three floats; returns the left side.
  D3DXVECTOR3& operator=(const D3DXVECTOR3&) = default;
};

struct D3DXVECTOR4 {
  float x;
  float y;
  float z;
  float w;
};

static_assert(sizeof(BXVector4) == 16 && sizeof(D3DXVECTOR3) == 12 && sizeof(D3DXVECTOR4) == 16);

// out := a x b: row i of out is the sum over k of a[i][k] x row k of b, built with four-wide
// multiply-adds in that order. Both inputs are read completely before out is written, so
// out may be a or b.
void bxMatrixMultiply44(BXMatrix44* out, const BXMatrix44* a, const BXMatrix44* b);

// The same product under its Direct3D extension name: out := m1 x m2. Returns out.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2);

// out[j] := sum over i of v[i] x M[i][j] (row vector times matrix). v is read completely
// first, so out may be v.
void bxVectorMultiply4(BXVector4* out, const BXVector4* v, const BXMatrix44* m);

// out[i][j] := M[j][i]. out must not be M.
void bxMatrixTransposeSafe44(BXMatrix44* out, const BXMatrix44* m);

// The inverse of M by cofactors: the adjugate divided by the determinant, which is written
// to *determinant when the pointer is not null. M is read completely first, so out may be M.
// A matrix without a usable inverse (determinant 0, an inverse whose elements overflow, or
// NaN or infinite elements) gives out the identity, so no infinities spread into the
// caller's transforms, and the function returns false. Returns true otherwise.
bool bxMatrixInverse(BXMatrix44* out, float* determinant, const BXMatrix44* m);
