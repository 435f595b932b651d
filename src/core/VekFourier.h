#pragma once
// VekFourier: in-place radix-2 complex fast Fourier transforms in one and two dimensions,
// X_k = Σ x_m e^(i sign 2π m k / n), unscaled. Two-dimensional data is rows x columns values
// stored row by row. The ocean turns its wave spectrum into heights with InvFFT2D every frame.
//
// Twiddle factors come from the table sine (VekMath) and a recurrence, so precision is that
// of the table, ample for a water surface. Every dimension must be a power of two: other
// sizes (and 0) are refused with a warning and the data is left as it was.

#include "core/VekComplex.h"

class VekFourier {
 public:
  // In-place transform of n values with the given sign (+1 or -1) of the exponent.
  static void FastFourier1D(VekComplex* data, int n, int sign);
  // The 1D transform of every row, then of every column. Returns 0, or -1 when a dimension
  // is not a power of two.
  static int FastFourier2D(VekComplex* data, int rows, int columns, int sign);
  // FastFourier2D with sign +1; with normalise, every part is then divided by rows x columns.
  static void InvFFT2D(VekComplex* data, int rows, int columns, bool normalise);
};
