#include "core/BXMatrix.h"

#include <cmath>
#include <cstring>

namespace {

// Four floats in one vector register. A multiply followed by a separate add in each lane
// rounds exactly like the scalar a * b + c (the build forbids contraction into fused
// operations), so the vector products are bit for bit those of plain float code.
typedef float Lanes __attribute__((vector_size(16)));

Lanes LoadRow(const BXMatrix44* m, int row) {
  Lanes v;
  std::memcpy(&v, m->m[row], sizeof v);
  return v;
}

}  // namespace

void bxMatrixMultiply44(BXMatrix44* out, const BXMatrix44* a, const BXMatrix44* b) {
  const Lanes b0 = LoadRow(b, 0);
  const Lanes b1 = LoadRow(b, 1);
  const Lanes b2 = LoadRow(b, 2);
  const Lanes b3 = LoadRow(b, 3);
  Lanes rows[4];
  for (int r = 0; r < 4; ++r) {
    const Lanes ar = LoadRow(a, r);
    Lanes acc = {0.0f, 0.0f, 0.0f, 0.0f};
    acc = acc + ar[0] * b0;
    acc = acc + ar[1] * b1;
    acc = acc + ar[2] * b2;
    acc = acc + ar[3] * b3;
    rows[r] = acc;
  }
  std::memcpy(out->m, rows, sizeof rows);
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2) {
  bxMatrixMultiply44(out, m1, m2);
  return out;
}

void bxVectorMultiply4(BXVector4* out, const BXVector4* v, const BXMatrix44* m) {
  const float in[4] = {v->x, v->y, v->z, v->w};
  float res[4];
  for (int j = 0; j < 4; ++j) {
    float sum = 0.0f;
    for (int i = 0; i < 4; ++i) sum = sum + in[i] * m->m[i][j];
    res[j] = sum;
  }
  out->x = res[0];
  out->y = res[1];
  out->z = res[2];
  out->w = res[3];
}

void bxMatrixTransposeSafe44(BXMatrix44* out, const BXMatrix44* m) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) out->m[i][j] = m->m[j][i];
  }
}

bool bxMatrixInverse(BXMatrix44* out, float* determinant, const BXMatrix44* m) {
  // s is M transposed: s[0..3] is column 0 of M, s[4..7] column 1, and so on. The adjugate
  // comes from 2 x 2 sub-determinants: first those of columns 2 and 3 (rows 0 and 1 of the
  // adjugate), then those of columns 0 and 1 (rows 2 and 3).
  float s[16];
  for (int i = 0; i < 4; ++i) {
    s[i] = m->m[i][0];
    s[i + 4] = m->m[i][1];
    s[i + 8] = m->m[i][2];
    s[i + 12] = m->m[i][3];
  }

  float p[12];
  float d[16];
  p[0] = s[10] * s[15];
  p[1] = s[11] * s[14];
  p[2] = s[9] * s[15];
  p[3] = s[11] * s[13];
  p[4] = s[9] * s[14];
  p[5] = s[10] * s[13];
  p[6] = s[8] * s[15];
  p[7] = s[11] * s[12];
  p[8] = s[8] * s[14];
  p[9] = s[10] * s[12];
  p[10] = s[8] * s[13];
  p[11] = s[9] * s[12];

  d[0] = (p[0] * s[5] + p[3] * s[6] + p[4] * s[7]) - (p[1] * s[5] + p[2] * s[6] + p[5] * s[7]);
  d[1] = (p[1] * s[4] + p[6] * s[6] + p[9] * s[7]) - (p[0] * s[4] + p[7] * s[6] + p[8] * s[7]);
  d[2] = (p[2] * s[4] + p[7] * s[5] + p[10] * s[7]) - (p[3] * s[4] + p[6] * s[5] + p[11] * s[7]);
  d[3] = (p[5] * s[4] + p[8] * s[5] + p[11] * s[6]) - (p[4] * s[4] + p[9] * s[5] + p[10] * s[6]);
  d[4] = (p[1] * s[1] + p[2] * s[2] + p[5] * s[3]) - (p[0] * s[1] + p[3] * s[2] + p[4] * s[3]);
  d[5] = (p[0] * s[0] + p[7] * s[2] + p[8] * s[3]) - (p[1] * s[0] + p[6] * s[2] + p[9] * s[3]);
  d[6] = (p[3] * s[0] + p[6] * s[1] + p[11] * s[3]) - (p[2] * s[0] + p[7] * s[1] + p[10] * s[3]);
  d[7] = (p[4] * s[0] + p[9] * s[1] + p[10] * s[2]) - (p[5] * s[0] + p[8] * s[1] + p[11] * s[2]);

  p[0] = s[2] * s[7];
  p[1] = s[3] * s[6];
  p[2] = s[1] * s[7];
  p[3] = s[3] * s[5];
  p[4] = s[1] * s[6];
  p[5] = s[2] * s[5];
  p[6] = s[0] * s[7];
  p[7] = s[3] * s[4];
  p[8] = s[0] * s[6];
  p[9] = s[2] * s[4];
  p[10] = s[0] * s[5];
  p[11] = s[1] * s[4];

  d[8] = (p[0] * s[13] + p[3] * s[14] + p[4] * s[15]) - (p[1] * s[13] + p[2] * s[14] + p[5] * s[15]);
  d[9] = (p[1] * s[12] + p[6] * s[14] + p[9] * s[15]) - (p[0] * s[12] + p[7] * s[14] + p[8] * s[15]);
  d[10] = (p[2] * s[12] + p[7] * s[13] + p[10] * s[15]) - (p[3] * s[12] + p[6] * s[13] + p[11] * s[15]);
  d[11] = (p[5] * s[12] + p[8] * s[13] + p[11] * s[14]) - (p[4] * s[12] + p[9] * s[13] + p[10] * s[14]);
  d[12] = (p[2] * s[10] + p[5] * s[11] + p[1] * s[9]) - (p[4] * s[11] + p[0] * s[9] + p[3] * s[10]);
  d[13] = (p[8] * s[11] + p[0] * s[8] + p[7] * s[10]) - (p[6] * s[10] + p[9] * s[11] + p[1] * s[8]);
  d[14] = (p[6] * s[9] + p[11] * s[11] + p[3] * s[8]) - (p[10] * s[11] + p[2] * s[8] + p[7] * s[9]);
  d[15] = (p[10] * s[10] + p[4] * s[8] + p[9] * s[9]) - (p[8] * s[9] + p[11] * s[10] + p[5] * s[8]);

  // Column 0 of M against row 0 of its adjugate.
  const float det = s[0] * d[0] + s[1] * d[1] + s[2] * d[2] + s[3] * d[3];
  if (determinant) *determinant = det;

  // The results are checked before anything is written, so out may be M and a refused
  // inverse leaves the identity, never a mix of old and new elements.
  const float scale = 1.0f / det;
  float r[16];
  bool finite = std::isfinite(det) && std::isfinite(scale);
  for (int i = 0; i < 16; ++i) {
    r[i] = d[i] * scale;
    finite = finite && std::isfinite(r[i]);
  }
  if (!finite) {
    std::memset(out->m, 0, sizeof out->m);
    for (int i = 0; i < 4; ++i) out->m[i][i] = 1.0f;
    return false;
  }
  std::memcpy(out->m, r, sizeof r);
  return true;
}
