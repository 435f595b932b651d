#pragma once
// VekComplex: a complex number as two floats, the real part then the imaginary part.

struct VekComplex {
  float real;
  float imaginary;
};

static_assert(sizeof(VekComplex) == 2 * sizeof(float));
