#include "core/VekRandom.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

namespace {

// The multiplicative inverse of the multiplier modulo 2^32 (Newton's iteration), to run
// the generator backwards and build states that yield chosen bits.
constexpr uint32_t InverseMultiplier() {
  uint32_t x = VekRandom::kMultiplier;  // correct to 3 bits for an odd number
  for (int i = 0; i < 5; ++i) x *= 2u - VekRandom::kMultiplier * x;
  return x;
}
static_assert(InverseMultiplier() * VekRandom::kMultiplier == 1u);

constexpr uint32_t Previous(uint32_t state) {
  return (state - VekRandom::kIncrement) * InverseMultiplier();
}

// A state whose next float has the 23-bit fraction `fraction`: the second step's high 16
// bits are the fraction's top 16, the first step's top 7 bits its low 7.
std::optional<uint32_t> StateForFraction(uint32_t fraction) {
  const uint32_t high16 = fraction >> 7;
  const uint32_t low7 = fraction & 0x7F;
  for (uint32_t low = 0; low <= 0xFFFF; ++low) {
    uint32_t s2 = (high16 << 16) | low;
    uint32_t s1 = Previous(s2);
    if ((s1 >> 25) == low7) return Previous(s1);
  }
  return std::nullopt;
}

// Number of steps from `from` to `to`, at most `limit`, or -1.
int StepsBetween(uint32_t from, uint32_t to, int limit) {
  VekRandom g(from);
  for (int n = 0; n <= limit; ++n) {
    if (g.GetState() == to) return n;
    g.Step();
  }
  return -1;
}

TEST(CoreRandom, StepsFromZero) {
  VekRandom g(0);
  EXPECT_EQ(g.Step(), 1013904223u);
  EXPECT_EQ(g.Step(), 1196435762u);
  EXPECT_EQ(g.GetState(), 1196435762u);
}

TEST(CoreRandom, FloatUsesTwoStepsAndTheirHighHalves) {
  // From 0 the steps are 0x3C6EF35F and 0x47502932: the fraction is 0x4750 followed by the
  // top 7 bits of 0x3C6E.
  VekRandom g(0);
  const uint32_t fraction = ((0x47502932u & 0xFFFF0000u) | (0x3C6EF35Fu >> 16)) >> 9;
  EXPECT_EQ(g.GetFloat(), std::ldexp(float(fraction), -23));
  EXPECT_EQ(g.GetState(), 1196435762u);

  VekRandom h(0);
  EXPECT_EQ(h.GetUInt32(), 0x47503C6Eu);
}

TEST(CoreRandom, FloatFromChosenFractionBits) {
  struct Case {
    uint32_t fraction;
    float value;
  } cases[] = {
      {0x000000, 0.0f},                          // the only way to 0.0
      {0x000001, std::ldexp(1.0f, -23)},         // low bit comes from the first step
      {0x000080, std::ldexp(1.0f, -16)},         // lowest bit of the second step's half
      {0x400000, 0.5f},
      {0x7FFFFF, 1.0f - std::ldexp(1.0f, -23)},  // the largest result, below 1.0
  };
  for (const Case& c : cases) {
    std::optional<uint32_t> state = StateForFraction(c.fraction);
    ASSERT_TRUE(state) << std::hex << c.fraction;
    VekRandom g(*state);
    float f = g.GetFloat();
    EXPECT_EQ(f, c.value) << std::hex << c.fraction;
    EXPECT_LT(f, 1.0f);
    EXPECT_EQ(std::bit_cast<uint32_t>(f + 1.0f) & 0x7FFFFFu, c.fraction);
  }
}

TEST(CoreRandom, FloatInARange) {
  std::optional<uint32_t> state = StateForFraction(0x400000);  // 0.5
  ASSERT_TRUE(state);
  VekRandom g(*state);
  EXPECT_EQ(g.GetFloat(-4.0f, 6.0f), 1.0f);
  VekRandom h(0);
  for (int i = 0; i < 1000; ++i) {
    float f = h.GetFloat(-2.0f, 3.0f);
    EXPECT_GE(f, -2.0f);
    EXPECT_LT(f, 3.0f);
  }
}

TEST(CoreRandom, NormalMakesTwoDeviatesAndSharesTheSecond) {
  VekRandom a(12345);
  // The cache is shared across the program: empty it first. A call that steps the
  // generator made a fresh pair and left one cached; the next call takes it.
  uint32_t before;
  do {
    before = a.GetState();
    a.GetNormal();
  } while (a.GetState() == before);
  before = a.GetState();
  a.GetNormal();
  ASSERT_EQ(a.GetState(), before);  // the cache is empty now

  // First call: at least one pair of floats (four steps, a multiple of four in all).
  VekRandom shadow(a.GetState());
  const float first = a.GetNormal();
  const int steps = StepsBetween(before, a.GetState(), 4000);
  ASSERT_GE(steps, 4);
  EXPECT_EQ(steps % 4, 0);

  // Rebuild the accepted pair: the last two floats drawn.
  for (int i = 0; i < steps - 4; ++i) shadow.Step();
  const double u = 2.0 * shadow.GetFloat() - 1.0;
  const double v = 2.0 * shadow.GetFloat() - 1.0;
  const double r = u * u + v * v;
  ASSERT_GT(r, 0.0);
  ASSERT_LT(r, 1.0);
  const double m = std::sqrt(-2.0 * std::log(r) / r);
  EXPECT_NEAR(first, v * m, 1e-5 * (1.0 + std::fabs(v * m)));

  // Second call, on another generator: the cached u x m, and that generator does not move.
  VekRandom b(777);
  const float second = b.GetNormal();
  EXPECT_EQ(b.GetState(), 777u);
  EXPECT_NEAR(second, u * m, 1e-5 * (1.0 + std::fabs(u * m)));
}

TEST(CoreRandom, GeneratorsDoNotShareState) {
  // The host world's and the client world's simulation generators, as the network game
  // keeps them: drawing in one leaves the other as it was.
  VekRandom host(31311741u);
  VekRandom client(31311741u);
  client.GetFloat();
  client.Step();
  EXPECT_EQ(host.GetState(), 31311741u);
  EXPECT_NE(client.GetState(), host.GetState());

  // Swapping the shared simulation generator out and back restores its sequence.
  const uint32_t saved = VekRandom::_Sim.GetState();
  const uint32_t global = VekRandom::_Global.GetState();
  VekRandom::_Sim.SetState(client.GetState());
  VekRandom::_Sim.Step();
  VekRandom::_Sim.SetState(saved);
  EXPECT_EQ(VekRandom::_Sim.GetState(), saved);
  EXPECT_EQ(VekRandom::_Global.GetState(), global);

  VekRandom expected(global);
  EXPECT_EQ(VekRandom::GetGlobalFloat(), expected.GetFloat());
  EXPECT_EQ(VekRandom::_Global.GetState(), expected.GetState());
  EXPECT_EQ(VekRandom::_Sim.GetState(), saved);  // a global draw leaves _Sim alone
}

}  // namespace
