/*
 * Sizes are checked before any value is touched, then every transform goes through one shared 1D
 * pass, which reorders the values and merges blocks of doubling length in place. The 2D form runs
 * that pass over the rows, then over the columns through a scratch buffer, and the inverse builds
 * on the 2D form.
 */
#include "core/VekFourier.h"

#include <bit>
#include <utility>
#include <vector>

#include "core/VekError.h"
#include "core/VekMath.h"

namespace {

bool IsPowerOfTwo(int n) { return n > 0 && std::has_single_bit(static_cast<unsigned>(n)); }

// The transform proper, for a size already known to be a power of two.
void Transform(VekComplex* data, int n, int sign) {
  // Bit-reversal permutation: j walks the bit-reversed counterpart of i.
  int j = 0;
  // j counts with its carry running from the top bit down: for n = 8 it takes 0, 4, 2, 6, 1, 5, 3.
  // The last index maps to itself, so the loop stops before it.
  for (int i = 0; i < n - 1; ++i) {
    // Swapping only while i < j exchanges each pair once; a second swap would undo the first.
    if (i < j) std::swap(data[i], data[j]);
    int m = n >> 1;
    while (m >= 1 && j >= m) {
      j -= m;
      m >>= 1;
    }
    j += m;
  }

  // Danielson-Lanczos butterflies, twiddles by recurrence from the table sine.
  for (int mmax = 1; mmax < n; mmax *= 2) {
    const int step = 2 * mmax;
    const float theta = static_cast<float>(sign) * 6.28318530718f / static_cast<float>(step);
    const float half = VekMath::Sin(0.5f * theta);
    // This is cos(theta) - 1 in half-angle form, which keeps precision when theta is small and the
    // cosine is close to 1.
    const float wpr = -2.0f * half * half;
    const float wpi = VekMath::Sin(theta);
    float wr = 1.0f;
    float wi = 0.0f;
    for (int m = 0; m < mmax; ++m) {
      for (int i = m; i < n; i += step) {
        const int k = i + mmax;
        const float tr = wr * data[k].real - wi * data[k].imaginary;
        const float ti = wr * data[k].imaginary + wi * data[k].real;
        // The k half is written first because both results need the old data[i].
        data[k].real = data[i].real - tr;
        data[k].imaginary = data[i].imaginary - ti;
        data[i].real += tr;
        data[i].imaginary += ti;
      }
      // The update of wi needs wr from before this step.
      const float wtemp = wr;
      wr = wr + (wr * wpr - wi * wpi);
      wi = wi + (wi * wpr + wtemp * wpi);
    }
  }
}

}  // namespace

void VekFourier::FastFourier1D(VekComplex* data, int n, int sign) {
  VEK_FAIL_COND(!IsPowerOfTwo(n), "FFT size %d is not a power of two", n);
  Transform(data, n, sign);
}

int VekFourier::FastFourier2D(VekComplex* data, int rows, int columns, int sign) {
  VEK_FAIL_COND_V(!IsPowerOfTwo(rows) || !IsPowerOfTwo(columns), -1,
                  "FFT size %d x %d is not a power of two", rows, columns);
  for (int r = 0; r < rows; ++r) Transform(data + static_cast<size_t>(r) * columns, columns, sign);

  // Columns are gathered into one contiguous buffer so the 1D pass always runs on
  // contiguous values.
  std::vector<VekComplex> column(static_cast<size_t>(rows));
  for (int c = 0; c < columns; ++c) {
    for (int r = 0; r < rows; ++r) column[r] = data[static_cast<size_t>(r) * columns + c];
    Transform(column.data(), rows, sign);
    for (int r = 0; r < rows; ++r) data[static_cast<size_t>(r) * columns + c] = column[r];
  }
  return 0;
}

void VekFourier::InvFFT2D(VekComplex* data, int rows, int columns, bool normalise) {
  // A refused size returns here, so untransformed data is never scaled.
  if (FastFourier2D(data, rows, columns, 1) != 0 || !normalise) return;
  const float count = static_cast<float>(rows) * static_cast<float>(columns);
  const size_t total = static_cast<size_t>(rows) * static_cast<size_t>(columns);
  for (size_t i = 0; i < total; ++i) {
    data[i].real /= count;
    data[i].imaginary /= count;
  }
}
