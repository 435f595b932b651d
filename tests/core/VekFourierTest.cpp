#include "core/VekFourier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "core/VekRandom.h"
#include "support/LogCapture.h"

namespace {

std::vector<VekComplex> RandomData(int n, uint32_t seed) {
  VekRandom random(seed);
  std::vector<VekComplex> data(static_cast<size_t>(n));
  for (VekComplex& c : data) c = {random.GetFloat(-1.0f, 1.0f), random.GetFloat(-1.0f, 1.0f)};
  return data;
}

// The transform by its definition, in double precision.
std::vector<std::complex<double>> Dft(const std::vector<VekComplex>& x, int sign) {
  const int n = static_cast<int>(x.size());
  std::vector<std::complex<double>> out(x.size());
  for (int k = 0; k < n; ++k) {
    std::complex<double> sum = 0.0;
    for (int m = 0; m < n; ++m) {
      const double angle = sign * 2.0 * std::numbers::pi * m * k / n;
      sum += std::complex<double>(x[m].real, x[m].imaginary) * std::polar(1.0, angle);
    }
    out[k] = sum;
  }
  return out;
}

TEST(CoreFourier, SizeOneIsUnchanged) {
  VekComplex one{3.5f, -2.0f};
  VekFourier::FastFourier1D(&one, 1, -1);
  EXPECT_EQ(one.real, 3.5f);
  EXPECT_EQ(one.imaginary, -2.0f);
}

TEST(CoreFourier, ImpulseAndConstant) {
  for (int n : {2, 4, 16, 256}) {
    SCOPED_TRACE(n);
    for (int sign : {-1, 1}) {
      // An impulse at index 0 is exactly 1 in every bin.
      std::vector<VekComplex> impulse(n, VekComplex{0.0f, 0.0f});
      impulse[0] = {1.0f, 0.0f};
      VekFourier::FastFourier1D(impulse.data(), n, sign);
      for (const VekComplex& c : impulse) {
        ASSERT_EQ(c.real, 1.0f);
        ASSERT_EQ(c.imaginary, 0.0f);
      }
      // A constant 1 is n at index 0 and about 0 elsewhere.
      std::vector<VekComplex> constant(n, VekComplex{1.0f, 0.0f});
      VekFourier::FastFourier1D(constant.data(), n, sign);
      EXPECT_EQ(constant[0].real, float(n));
      EXPECT_EQ(constant[0].imaginary, 0.0f);
      for (int k = 1; k < n; ++k) {
        ASSERT_NEAR(constant[k].real, 0.0f, 1e-4f) << k;
        ASSERT_NEAR(constant[k].imaginary, 0.0f, 1e-4f) << k;
      }
    }
  }
}

TEST(CoreFourier, MatchesTheDefinitionForBothSigns) {
  // A shifted impulse picks the sign of the exponent: x[1] = 1 gives e^(i sign 2π k / n).
  std::vector<VekComplex> shifted(8, VekComplex{0.0f, 0.0f});
  shifted[1] = {1.0f, 0.0f};
  VekFourier::FastFourier1D(shifted.data(), 8, 1);
  EXPECT_NEAR(shifted[2].real, 0.0f, 1e-6f);
  EXPECT_NEAR(shifted[2].imaginary, 1.0f, 1e-6f);  // e^(i π/2)

  for (int n : {8, 64}) {
    for (int sign : {-1, 1}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " sign " << sign);
      std::vector<VekComplex> data = RandomData(n, 77u + n);
      const auto want = Dft(data, sign);
      VekFourier::FastFourier1D(data.data(), n, sign);
      for (int k = 0; k < n; ++k) {
        ASSERT_NEAR(data[k].real, want[k].real(), 2e-4) << k;
        ASSERT_NEAR(data[k].imaginary, want[k].imag(), 2e-4) << k;
      }
    }
  }
}

TEST(CoreFourier, TwoDimensionalRoundTrip) {
  struct Case {
    int rows;
    int columns;
  };
  for (const Case& c : {Case{1, 1}, Case{4, 4}, Case{4, 16}, Case{32, 2}, Case{64, 64}}) {
    SCOPED_TRACE(testing::Message() << c.rows << " x " << c.columns);
    const std::vector<VekComplex> original = RandomData(c.rows * c.columns, 5u);
    std::vector<VekComplex> data = original;
    EXPECT_EQ(VekFourier::FastFourier2D(data.data(), c.rows, c.columns, -1), 0);
    VekFourier::InvFFT2D(data.data(), c.rows, c.columns, true);
    // Table twiddles: the error grows with the size, 1e-5 at 64 x 64.
    for (size_t i = 0; i < data.size(); ++i) {
      ASSERT_NEAR(data[i].real, original[i].real, 5e-5f) << i;
      ASSERT_NEAR(data[i].imaginary, original[i].imaginary, 5e-5f) << i;
    }
  }
}

TEST(CoreFourier, TwoDimensionalTransformsRowsThenColumns) {
  // Row by row storage. An impulse at (row 1, column 0) of a 4 x 2 grid: the row pass
  // spreads it over both columns of row 1, the column pass turns each column into
  // e^(i 2π r / 4) for row r.
  const int rows = 4;
  const int columns = 2;
  std::vector<VekComplex> data(rows * columns, VekComplex{0.0f, 0.0f});
  data[1 * columns + 0] = {1.0f, 0.0f};
  VekFourier::InvFFT2D(data.data(), rows, columns, false);  // unscaled, sign +1
  const float want[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};  // e^(i π r / 2)
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      EXPECT_NEAR(data[r * columns + c].real, want[r][0], 1e-6f) << r << "," << c;
      EXPECT_NEAR(data[r * columns + c].imaginary, want[r][1], 1e-6f) << r << "," << c;
    }
  }
}

TEST(CoreFourier, SizesThatAreNotPowersOfTwoAreRefused) {
  LogCapture log;
  std::vector<VekComplex> data = RandomData(12, 9u);
  const std::vector<VekComplex> original = data;
  VekFourier::FastFourier1D(data.data(), 6, 1);
  VekFourier::FastFourier1D(data.data(), 0, 1);
  VekFourier::FastFourier1D(data.data(), -4, 1);
  EXPECT_EQ(VekFourier::FastFourier2D(data.data(), 3, 4, 1), -1);
  EXPECT_EQ(VekFourier::FastFourier2D(data.data(), 4, 3, 1), -1);
  VekFourier::InvFFT2D(data.data(), 2, 6, true);
  EXPECT_EQ(log.Count(), 6u);
  EXPECT_TRUE(log.Contains("not a power of two"));
  for (size_t i = 0; i < data.size(); ++i) {
    EXPECT_EQ(data[i].real, original[i].real);
    EXPECT_EQ(data[i].imaginary, original[i].imaginary);
  }
}

}  // namespace
