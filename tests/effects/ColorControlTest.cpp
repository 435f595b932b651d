// Colour control: the ramps the four levels give, when they reach the display (a fake sink),
// the console's switch and levels, and the display's first ramps put back at exit.

#include "effects/ColorControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/VuvCommandConsole.h"
#include "core/VuvConsoleOutput.h"

namespace {

// What the display was given, and what it says it had before.
struct FakeDisplay {
  static inline std::vector<ColorControl::Ramps> sets;
  static inline bool readable = true;
  static ColorControl::Ramps Before() {
    ColorControl::Ramps r{};
    for (int j = 0; j < 256; ++j) r.red[j] = r.green[j] = r.blue[j] = uint16_t(100 + j);
    return r;
  }
};

struct Lines : VuvConsoleOutput {
  std::vector<std::string> lines;
  void Print(const char* text) override { lines.emplace_back(text); }
};

class EffectColorControl : public testing::Test {
 protected:
  void SetUp() override {
    FakeDisplay::sets.clear();
    FakeDisplay::readable = true;
    static const ColorControl::GammaSink sink{
        [](const ColorControl::Ramps& r) { FakeDisplay::sets.push_back(r); },
        [](ColorControl::Ramps& r) {
          if (FakeDisplay::readable) r = FakeDisplay::Before();
          return FakeDisplay::readable;
        }};
    ColorControl::SetGammaSink(&sink);
    ColorControl::Create();
    ColorControl::s_pInstance->Init();
  }
  void TearDown() override {
    ColorControl::RestoreDisplay();
    ColorControl::s_pInstance->Cleanup();
    ColorControl::Destroy();
    ColorControl::SetGammaSink(nullptr);
  }
  static ColorControl& CC() { return *ColorControl::s_pInstance; }
  static void Set(float contrast, float brightness, float balance, float hue) {
    ColorControl::SetLevel(ColorControl::kContrast, contrast);
    ColorControl::SetLevel(ColorControl::kBrightness, brightness);
    ColorControl::SetLevel(ColorControl::kColorBalance, balance);
    ColorControl::SetLevel(ColorControl::kHue, hue);
  }
  static bool IsIdentity(const uint16_t (&ramp)[256]) {
    for (int j = 0; j < 256; ++j) {
      if (ramp[j] != 257 * j) return false;
    }
    return true;
  }
  static bool IsFlat(const uint16_t (&ramp)[256], uint16_t value) {
    for (uint16_t e : ramp) {
      if (e != value) return false;
    }
    return true;
  }
};

}  // namespace

// Neutral levels never reach the display; a change does, and going back to neutral gives
// identity ramps (entry 255 = 65535).
TEST_F(EffectColorControl, NeutralLevelsMakeNoCallAndReturnToIdentity) {
  CC().Update(0.0f);
  EXPECT_TRUE(FakeDisplay::sets.empty());
  ColorControl::SetLevel(ColorControl::kBrightness, 0.75f);
  CC().Update(0.0f);
  ASSERT_EQ(FakeDisplay::sets.size(), 1u);
  EXPECT_FALSE(IsIdentity(FakeDisplay::sets[0].red));
  CC().Update(0.0f);  // unchanged: no second call
  EXPECT_EQ(FakeDisplay::sets.size(), 1u);
  ColorControl::SetLevel(ColorControl::kBrightness, 0.5f);
  CC().Update(0.0f);
  ASSERT_EQ(FakeDisplay::sets.size(), 2u);
  for (const auto* ramp : {&FakeDisplay::sets[1].red, &FakeDisplay::sets[1].green, &FakeDisplay::sets[1].blue}) {
    EXPECT_TRUE(IsIdentity(*ramp));
  }
  EXPECT_EQ(FakeDisplay::sets[1].red[255], 65535);
}

// The ramps of chosen levels, channel by channel.
TEST_F(EffectColorControl, LevelsGiveTheirRamps) {
  ColorControl::Ramps r{};
  // Contrast 1 at neutral brightness: a hard split between entries 127 and 128.
  ColorControl::BuildRamps({1.0f, 0.5f, 0.5f, 0.5f}, r);
  EXPECT_EQ(r.red[127], 0);
  EXPECT_EQ(r.red[128], 65535);
  for (int j = 0; j < 256; ++j) EXPECT_EQ(r.green[j], j <= 127 ? 0 : 65535) << j;
  // Contrast 0: flat at the target, c x 65535 + 0.5.
  ColorControl::BuildRamps({0.0f, 0.25f, 0.5f, 0.5f}, r);
  EXPECT_TRUE(IsFlat(r.red, 16384));
  EXPECT_TRUE(IsFlat(r.blue, 16384));
  // Brightness 1: balance and hue change nothing, every channel targets 1 (line above 1).
  ColorControl::Ramps withBalance{};
  ColorControl::BuildRamps({0.5f, 1.0f, 0.9f, 0.1f}, withBalance);
  ColorControl::BuildRamps({0.5f, 1.0f, 0.5f, 0.5f}, r);
  for (int j = 0; j < 256; ++j) {
    EXPECT_EQ(withBalance.red[j], r.red[j]) << j;
    EXPECT_EQ(withBalance.green[j], r.red[j]) << j;
    EXPECT_EQ(withBalance.blue[j], r.red[j]) << j;
  }
  EXPECT_GT(r.red[0], 32768);  // the whole line lies in the upper half
  EXPECT_EQ(r.red[255], 65535);
  // A leaning balance tints: hue 0 is red, so red rises above green and blue.
  ColorControl::BuildRamps({0.5f, 0.5f, 1.0f, 0.0f}, r);
  EXPECT_GT(r.red[128], r.green[128]);
  EXPECT_EQ(r.green[128], r.blue[128]);
  // Every ramp climbs from its first entry to its last.
  for (float k : {0.2f, 0.5f, 0.8f}) {
    for (float b : {0.1f, 0.5f, 0.9f}) {
      ColorControl::BuildRamps({k, b, 0.5f, 0.5f}, r);
      for (int j = 1; j < 256; ++j) ASSERT_GE(r.red[j], r.red[j - 1]) << k << " " << b << " " << j;
    }
  }
}

// A hue change alone does not matter while the balance is neutral.
TEST_F(EffectColorControl, AHueChangeAtNeutralBalanceMakesNoCall) {
  ColorControl::SetLevel(ColorControl::kHue, 0.9f);
  CC().Update(0.0f);
  EXPECT_TRUE(FakeDisplay::sets.empty());
  ColorControl::SetLevel(ColorControl::kColorBalance, 0.8f);
  CC().Update(0.0f);
  EXPECT_EQ(FakeDisplay::sets.size(), 1u);
  ColorControl::SetLevel(ColorControl::kHue, 0.2f);
  CC().Update(0.0f);
  EXPECT_EQ(FakeDisplay::sets.size(), 2u);
}

// SetLevel clamps; the console's value does not, so the ramps clamp: 3 builds the ramps of 1.
TEST_F(EffectColorControl, LevelsOutsideTheRangeActAsItsEnds) {
  ColorControl::SetLevel(ColorControl::kBrightness, 7.0f);
  EXPECT_EQ(CC().GetLevel(ColorControl::kBrightness), 1.0f);
  ColorControl::SetLevel(ColorControl::kContrast, -2.0f);
  EXPECT_EQ(CC().GetLevel(ColorControl::kContrast), 0.0f);
  Set(0.5f, 0.5f, 0.5f, 0.5f);

  Lines out;
  VuvCommandConsole::Process(&out, "colorcontrol.gammabrightness 3");
  EXPECT_EQ(CC().GetLevel(ColorControl::kBrightness), 3.0f);
  CC().Update(0.0f);
  ASSERT_EQ(FakeDisplay::sets.size(), 1u);
  ColorControl::Ramps one{};
  ColorControl::BuildRamps({0.5f, 1.0f, 0.5f, 0.5f}, one);
  for (int j = 0; j < 256; ++j) EXPECT_EQ(FakeDisplay::sets[0].red[j], one.red[j]) << j;
}

// "ColorControl.Enable" twice: off (identity applied, prints 0), then on (prints 1), and the
// next update rebuilds the ramps from the kept levels.
TEST_F(EffectColorControl, TheConsoleSwitchTogglesAndResets) {
  ColorControl::SetLevel(ColorControl::kBrightness, 0.8f);
  CC().Update(0.0f);
  ASSERT_EQ(FakeDisplay::sets.size(), 1u);
  const ColorControl::Ramps bright = FakeDisplay::sets[0];
  Lines out;
  VuvCommandConsole::Process(&out, "colorcontrol.enable");
  EXPECT_FALSE(CC().IsEnabled());
  ASSERT_EQ(FakeDisplay::sets.size(), 2u);
  EXPECT_TRUE(IsIdentity(FakeDisplay::sets[1].red));
  EXPECT_TRUE(IsIdentity(FakeDisplay::sets[1].blue));
  CC().Update(0.0f);  // off: nothing
  EXPECT_EQ(FakeDisplay::sets.size(), 2u);
  VuvCommandConsole::Process(&out, "colorcontrol.enable");
  EXPECT_TRUE(CC().IsEnabled());
  EXPECT_EQ(out.lines, (std::vector<std::string>{"ColorControl.Enable = 0", "ColorControl.Enable = 1"}));
  CC().Update(0.0f);
  ASSERT_EQ(FakeDisplay::sets.size(), 3u);
  for (int j = 0; j < 256; ++j) EXPECT_EQ(FakeDisplay::sets[2].green[j], bright.green[j]) << j;
  // An argument sets rather than toggles.
  VuvCommandConsole::Process(&out, "colorcontrol.enable 1");
  EXPECT_TRUE(CC().IsEnabled());
}

// At exit the display gets back what it had before the first change; a display that could not
// say gets identity; nothing at all when colour control never changed it.
TEST_F(EffectColorControl, ExitRestoresTheFirstRamps) {
  ColorControl::RestoreDisplay();
  EXPECT_TRUE(FakeDisplay::sets.empty());
  ColorControl::SetLevel(ColorControl::kContrast, 0.9f);
  CC().Update(0.0f);
  ColorControl::SetLevel(ColorControl::kContrast, 0.1f);
  CC().Update(0.0f);
  ColorControl::RestoreDisplay();
  ASSERT_EQ(FakeDisplay::sets.size(), 3u);
  const ColorControl::Ramps before = FakeDisplay::Before();
  for (int j = 0; j < 256; ++j) EXPECT_EQ(FakeDisplay::sets[2].red[j], before.red[j]) << j;

  FakeDisplay::readable = false;
  ColorControl::SetLevel(ColorControl::kContrast, 0.7f);
  CC().Update(0.0f);
  ColorControl::RestoreDisplay();
  ASSERT_EQ(FakeDisplay::sets.size(), 5u);
  EXPECT_TRUE(IsIdentity(FakeDisplay::sets[4].red));
}

// The console's level variables reach the live manager only while it lives.
TEST_F(EffectColorControl, TheConsoleLevelsFollowTheLiveManager) {
  Lines out;
  VuvCommandConsole::Process(&out, "colorcontrol.gammacontrast 0.3");
  EXPECT_EQ(CC().GetLevel(ColorControl::kContrast), 0.3f);
  CC().Cleanup();
  VuvCommandConsole::Process(&out, "colorcontrol.gammacontrast 0.9");  // no storage: nothing
  EXPECT_EQ(CC().GetLevel(ColorControl::kContrast), 0.3f);
  CC().Init();
}
