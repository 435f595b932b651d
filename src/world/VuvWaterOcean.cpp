// The ocean's wave field: a Phillips spectrum with Gaussian noise, advanced in time with the
// deep-water dispersion and turned into heights by an inverse 2-D FFT, then into one periodic
// patch grid with normals and foam that the renderer repeats over the ocean's map patches.

#include <algorithm>
#include <cmath>

#include "core/VekFourier.h"
#include "core/VekMath.h"
#include "core/VekRandom.h"
#include "world/VuvWater.h"

namespace {

constexpr float kOceanGravity = 9.81f;
constexpr float kOceanTwoPi = 6.2831855f;
constexpr float kOceanHalfRoot2 = 0.70710677f;
constexpr uint32_t kOceanSeedMask = 0xC71C2830u;
// A crest sharper than this (the drop of the slope across a point, metres) gathers foam.
constexpr float kOceanFoamCurvature = 3.0f;
// Both amounts apply per call of OceanCreatePatch, not per second: a point that stays sharp goes
// from 0 to 255 in 43 calls, and one that stays dull fades back to 0 in 64.
constexpr int kOceanFoamGrowth = 6;
constexpr int kOceanFoamDecay = 4;

}  // namespace

// Both sides must be powers of two, and the patch with its repeated edge row and column must fit
// kMaxPatchPoints: 64 x 64 needs 65 x 65 = 4225 points.
bool VuvWater::IsOceanGrid(int n, int m) {
  const auto powerOfTwo = [](int64_t v) { return v > 0 && (v & (v - 1)) == 0; };
  return powerOfTwo(n) && powerOfTwo(m) && int64_t(n + 1) * (m + 1) <= kMaxPatchPoints;
}

// Maps an FFT index to its signed wave number, the upper half of the indices standing for negative
// waves. For n = 8, indices 0..3 give 0..3, 4 gives -4 and 7 gives -1, each times 2 pi / length.
float VuvWater::OceanWaveNumber(int i, int n, float length) {
  const int half = n / 2;
  return kOceanTwoPi * float((i + half) % n - half) / length;
}

void VuvWater::OceanInit() {
  // Drawn ahead of the mode test, so the global generator moves on by one number whether or not
  // there is an ocean.
  VekRandom local(VekRandom::_Global.GetUInt32() ^ kOceanSeedMask);
  if (m_waterMode != 1) return;
  const int n = m_divisionsPerPatchX;
  const int m = m_divisionsPerPatchZ;
  if (!IsOceanGrid(n, m)) return;  // the set-up refused the grid
  const size_t count = size_t(n) * size_t(m);
  m_initialOceanPatchFreq.assign(count, VekComplex{0.0f, 0.0f});
  m_oceanPatchFreq.assign(count, VekComplex{0.0f, 0.0f});
  m_oceanDispersion.assign(count, 0.0f);
  m_foamIntensity.assign(size_t(n + 1) * size_t(m + 1), 0);
  const float largest = m_windSpeed * m_windSpeed / kOceanGravity;  // Lw
  const float damping = largest / 75.0f;                             // l
  const float length = m_metersPerPatch;
  for (int i = 0; i < n; ++i) {
    const float kx = OceanWaveNumber(i, n, length);
    for (int j = 0; j < m; ++j) {
      const float kz = OceanWaveNumber(j, m, length);
      const float k2 = kx * kx + kz * kz;
      float phillips = 0.0f;
      float k = 0.0f;
      // The zero wave has no direction and would divide by zero; left at amplitude 0, it adds no
      // constant height to the field.
      if (k2 != 0.0f) {
        k = std::sqrt(k2);
        const float c = std::fabs((kx / k) * m_windDirectionX + (kz / k) * m_windDirectionZ);
        // With no wind (Lw = 0) the first factor is exp(-inf) = 0: a flat field.
        phillips = m_phillipsConstant * std::exp(-1.0f / (k2 * largest * largest)) * c * c / (k2 * k2) *
                   std::exp(-k2 * damping * damping);
      }
      const float a = kOceanHalfRoot2 * std::sqrt(phillips);
      const float g1 = local.GetNormal();
      const float g2 = local.GetNormal();
      m_initialOceanPatchFreq[size_t(i) * m + j] = VekComplex{a * g1, a * g2};
      m_oceanDispersion[size_t(i) * m + j] = std::sqrt(kOceanGravity * k);
    }
  }
}

void VuvWater::OceanUpdate(float t) {
  const int n = m_divisionsPerPatchX;
  const int m = m_divisionsPerPatchZ;
  if (m_oceanPatchFreq.size() != size_t(n) * size_t(m) || n == 0) return;
  for (int i = 0; i < n; ++i) {
    // The index of the opposite wave: 0 maps to itself, and for n = 8, 3 maps to 5.
    const int mi = (n - i) % n;
    for (int j = 0; j < m; ++j) {
      const int mj = (m - j) % m;
      float s = 0.0f;
      float c = 0.0f;
      VekMath::SinCos(&s, &c, m_oceanDispersion[size_t(i) * m + j] * t);
      const VekComplex& a = m_initialOceanPatchFreq[size_t(i) * m + j];
      const VekComplex& b = m_initialOceanPatchFreq[size_t(mi) * m + mj];
      // a turned forward by the angle, plus the conjugate of b turned back. Opposite cells thus
      // hold conjugate values, which makes the transformed field real; OceanCreatePatch reads only
      // the real part.
      m_oceanPatchFreq[size_t(i) * m + j] = VekComplex{a.real * c - a.imaginary * s + b.real * c - b.imaginary * s,
                                                       a.imaginary * c + a.real * s - b.imaginary * c - b.real * s};
    }
  }
  VekFourier::InvFFT2D(m_oceanPatchFreq.data(), n, m, false);
}

void VuvWater::OceanCreatePatch(const VekComplex* field) {
  const int n = m_divisionsPerPatchX;
  const int m = m_divisionsPerPatchZ;
  if (field == nullptr || n < 1 || m < 1) return;
  const size_t points = size_t(n + 1) * size_t(m + 1);
  if (m_foamIntensity.size() != points) m_foamIntensity.assign(points, 0);
  // Wraps both indices, since the normals read one point beyond each edge: x = -1 with n = 64
  // gives 63. Points n and m repeat row and column 0, so neighbouring copies of the patch meet
  // without a step.
  const auto h = [field, n, m](int x, int z) {
    return field[size_t((x % n + n) % n) * m + size_t((z % m + m) % m)].real;
  };
  m_fWaterHeightOffset = 0.0f;
  m_minPatchHeight = 100000.0f;
  m_maxPatchHeight = -100000.0f;
  for (size_t i = 0; i < size_t(n) * size_t(m); ++i) {
    m_minPatchHeight = std::min(m_minPatchHeight, field[i].real);
    m_maxPatchHeight = std::max(m_maxPatchHeight, field[i].real);
  }
  // A flat field has no range: its points lie at height 0.
  const float range = m_maxPatchHeight - m_minPatchHeight;
  const float scale = range > 0.0f ? 1.0f / range : 0.0f;
  m_oceanPositions.resize(points);
  m_oceanNormals.resize(points);
  const float dx = m_metersPerPatch / float(n);
  const float dz = m_metersPerPatch / float(m);
  for (int x = 0; x <= n; ++x) {
    for (int z = 0; z <= m; ++z) {
      const size_t p = size_t(x) * (m + 1) + z;
      const float hc = h(x, z);
      m_oceanPositions[p] = VekVector3(float(x) / float(n), (hc - m_minPatchHeight) * scale, float(z) / float(m));
      const VekVector3 c(0.0f, hc, 0.0f);
      const VekVector3 a = VekVector3(0.0f, h(x, z - 1), -dz) - c;
      const VekVector3 b = VekVector3(dx, h(x + 1, z - 1), -dz) - c;
      const VekVector3 cc = VekVector3(-dx, h(x - 1, z), 0.0f) - c;
      const VekVector3 d = VekVector3(dx, h(x + 1, z), 0.0f) - c;
      const VekVector3 e = VekVector3(-dx, h(x - 1, z + 1), dz) - c;
      const VekVector3 f = VekVector3(0.0f, h(x, z + 1), dz) - c;
      // Six triangles meet at the point, split along the same diagonal that
      // WaterPatchGeometry::GridIndices draws, from (x + 1, z) to (x, z + 1). In this order each
      // product points up, with a y part of dx * dz, and its length weights the triangle by area.
      VekVector3 sum = CrossProduct(a, cc);
      sum = sum + CrossProduct(cc, e);
      sum = sum + CrossProduct(e, f);
      sum = sum + CrossProduct(f, d);
      sum = sum + CrossProduct(d, b);
      sum = sum + CrossProduct(b, a);
      m_oceanNormals[p] = Normalize(sum);
      // Twice the height less its two neighbours: a point at 2 m between two at 0 m gives 4 and
      // gathers foam, while an even slope gives 0.
      const float qx = (hc - h(x - 1, z)) - (h(x + 1, z) - hc);
      const float qz = (hc - h(x, z - 1)) - (h(x, z + 1) - hc);
      uint8_t& foam = m_foamIntensity[p];
      if (qx > kOceanFoamCurvature || qz > kOceanFoamCurvature) {
        foam = foam > 255 - kOceanFoamGrowth ? 255 : uint8_t(foam + kOceanFoamGrowth);
      } else {
        foam = foam < kOceanFoamDecay ? 0 : uint8_t(foam - kOceanFoamDecay);
      }
    }
  }
}
