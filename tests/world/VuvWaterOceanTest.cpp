// The ocean's wave field: the spectrum from the wind, the time step through the inverse FFT, and
// the patch grid with its normals and foam.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/VekComplex.h"
#include "core/VekRandom.h"
#include "world/VuvWater.h"

namespace {

// An ocean of n x n divisions over a 10 m patch, the wind along x.
class Ocean : public ::testing::Test {
 protected:
  void SetUp() override {
    mSavedGlobal = VekRandom::_Global.GetState();
    VuvWater::Init();
    Configure(8, 10.0f);
  }
  void TearDown() override {
    VuvWater::Cleanup();
    VekRandom::_Global.SetState(mSavedGlobal);
  }
  static void Configure(int n, float speed) {
    VuvWater::m_waterMode = 1;
    VuvWater::m_divisionsPerPatchX = VuvWater::m_divisionsPerPatchZ = n;
    VuvWater::m_pointsPerPatchX = VuvWater::m_pointsPerPatchZ = n + 1;
    VuvWater::m_metersPerPatch = 10.0f;
    VuvWater::m_windSpeed = speed;
    VuvWater::m_windDirectionX = 1.0f;
    VuvWater::m_windDirectionZ = 0.0f;
    VuvWater::m_phillipsConstant = 1.0f;
  }
  static const VekComplex& H0(int i, int j) {
    return VuvWater::m_initialOceanPatchFreq[size_t(i) * VuvWater::m_divisionsPerPatchZ + j];
  }
  uint32_t mSavedGlobal = 0;
};

TEST_F(Ocean, WaveNumbersRunUpToHalfTheGridThenNegative) {
  const float step = 6.2831855f / 10.0f;
  const float expected[] = {0.0f, step, -2.0f * step, -step};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(VuvWater::OceanWaveNumber(i, 4, 10.0f), expected[i]) << i;
}

TEST_F(Ocean, WindAlongXGivesNoWaveWithoutAnXComponentAndOneSeedTheSameSpectrum) {
  VekRandom::_Global.SetState(1234);
  VuvWater::OceanInit();
  const uint32_t after = VekRandom::_Global.GetState();
  VekRandom twoSteps(1234);
  twoSteps.Step();
  EXPECT_EQ(after, twoSteps.Step());  // two draws of the global generator
  const std::vector<VekComplex> first = VuvWater::m_initialOceanPatchFreq;
  ASSERT_EQ(first.size(), 64u);
  int waves = 0;
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) {
      const bool moves = H0(i, j).real != 0.0f || H0(i, j).imaginary != 0.0f;
      if (i == 0) {
        EXPECT_FALSE(moves) << j;  // kx = 0: across the wind
      }
      waves += moves ? 1 : 0;
    }
  }
  EXPECT_GT(waves, 0);
  EXPECT_FLOAT_EQ(VuvWater::m_oceanDispersion[1 * 8 + 0], std::sqrt(9.81f * 6.2831855f / 10.0f));

  VekRandom::_Global.SetState(1234);
  VuvWater::OceanInit();
  for (size_t k = 0; k < first.size(); ++k) {
    EXPECT_EQ(VuvWater::m_initialOceanPatchFreq[k].real, first[k].real);
    EXPECT_EQ(VuvWater::m_initialOceanPatchFreq[k].imaginary, first[k].imaginary);
  }
}

TEST_F(Ocean, PlainWaterDrawsTheSeedButMakesNoOcean) {
  VuvWater::m_waterMode = 0;
  VekRandom::_Global.SetState(77);
  VuvWater::OceanInit();
  EXPECT_NE(VekRandom::_Global.GetState(), 77u);
  EXPECT_TRUE(VuvWater::m_initialOceanPatchFreq.empty());
}

TEST_F(Ocean, NoWindGivesAFlatFieldAtHeightZeroFacingUp) {
  Configure(8, 0.0f);
  VuvWater::OceanInit();
  VuvWater::OceanUpdate(1.5f);
  for (const VekComplex& h : VuvWater::m_oceanPatchFreq) {
    ASSERT_EQ(h.real, 0.0f);
    ASSERT_EQ(h.imaginary, 0.0f);
  }
  VuvWater::OceanCreatePatch(VuvWater::m_oceanPatchFreq.data());
  ASSERT_EQ(VuvWater::m_oceanPositions.size(), 81u);
  EXPECT_EQ(VuvWater::m_minPatchHeight, 0.0f);
  EXPECT_EQ(VuvWater::m_maxPatchHeight, 0.0f);
  for (size_t p = 0; p < VuvWater::m_oceanPositions.size(); ++p) {
    ASSERT_EQ(VuvWater::m_oceanPositions[p].y, 0.0f) << p;
    ASSERT_EQ(VuvWater::m_oceanNormals[p], VekVector3(0.0f, 1.0f, 0.0f)) << p;
  }
  EXPECT_EQ(VuvWater::m_oceanPositions[80], VekVector3(1.0f, 0.0f, 1.0f));  // the far corner
}

// One wave of column 1 at rest: the spectrum at time 0 is h0 plus the mirrored conjugate, and the
// unscaled inverse transform with a positive exponent gives 2 cos(2 pi x / N) along x.
TEST_F(Ocean, ASingleModeBecomesTheCosineField) {
  VuvWater::OceanInit();
  std::fill(VuvWater::m_initialOceanPatchFreq.begin(), VuvWater::m_initialOceanPatchFreq.end(), VekComplex{0, 0});
  VuvWater::m_initialOceanPatchFreq[1 * 8 + 0] = VekComplex{1.0f, 0.0f};
  VuvWater::OceanUpdate(0.0f);
  for (int x = 0; x < 8; ++x) {
    for (int z = 0; z < 8; ++z) {
      const float expected = 2.0f * std::cos(6.2831855f * float(x) / 8.0f);
      EXPECT_NEAR(VuvWater::m_oceanPatchFreq[size_t(x) * 8 + z].real, expected, 1e-3f) << x << ", " << z;
      EXPECT_NEAR(VuvWater::m_oceanPatchFreq[size_t(x) * 8 + z].imaginary, 0.0f, 1e-3f);
    }
  }
  // The grid: heights normalised to the range, the last column and row repeating the first.
  VuvWater::OceanCreatePatch(VuvWater::m_oceanPatchFreq.data());
  EXPECT_NEAR(VuvWater::m_maxPatchHeight, 2.0f, 1e-3f);
  EXPECT_NEAR(VuvWater::m_minPatchHeight, -2.0f, 1e-3f);
  const auto at = [](int x, int z) { return size_t(x) * 9 + size_t(z); };
  EXPECT_NEAR(VuvWater::m_oceanPositions[at(0, 3)].y, 1.0f, 1e-4f);  // the crest
  EXPECT_NEAR(VuvWater::m_oceanPositions[at(4, 3)].y, 0.0f, 1e-4f);  // the trough
  for (int z = 0; z <= 8; ++z) {
    EXPECT_EQ(VuvWater::m_oceanPositions[at(8, z)].y, VuvWater::m_oceanPositions[at(0, z)].y);
    EXPECT_EQ(VuvWater::m_oceanNormals[at(8, z)], VuvWater::m_oceanNormals[at(0, z)]);
    EXPECT_FLOAT_EQ(VuvWater::m_oceanPositions[at(8, z)].x, 1.0f);
  }
  // On the wave's flank the surface leans away from the slope; at the crest it faces up.
  EXPECT_GT(VuvWater::m_oceanNormals[at(2, 3)].x, 0.0f);  // heights fall towards +x there
  EXPECT_NEAR(VuvWater::m_oceanNormals[at(0, 3)].x, 0.0f, 1e-4f);
}

TEST_F(Ocean, FoamGathersOnSharpCrestsAndFades) {
  std::vector<VekComplex> field(64, VekComplex{0.0f, 0.0f});
  field[2 * 8 + 2].real = 10.0f;  // a spike at (2, 2)
  VuvWater::m_foamIntensity.assign(81, 0);
  const auto at = [](int x, int z) { return size_t(x) * 9 + size_t(z); };
  VuvWater::m_foamIntensity[at(2, 2)] = 250;
  VuvWater::m_foamIntensity[at(5, 5)] = 3;
  VuvWater::m_foamIntensity[at(6, 6)] = 100;
  VuvWater::OceanCreatePatch(field.data());
  EXPECT_EQ(VuvWater::m_foamIntensity[at(2, 2)], 255);  // 250 on a crest
  EXPECT_EQ(VuvWater::m_foamIntensity[at(5, 5)], 0);    // 3 on a calm point
  EXPECT_EQ(VuvWater::m_foamIntensity[at(6, 6)], 96);
  VuvWater::OceanCreatePatch(field.data());
  EXPECT_EQ(VuvWater::m_foamIntensity[at(2, 2)], 255);
}

}  // namespace
