/*
 * Levels reach the display in two steps: SetLevel and the console write mLevels, and Update
 * compares them with mApplied, the levels last turned into ramps. A difference makes Rebuild
 * compute all three channels and pass them to SendToDisplay, which saves the display's own ramps
 * in gFirst before the first send. Reset takes the same way out with identity ramps and leaves
 * mLevels alone. The sink and gFirst are file-wide, so they outlive any one manager;
 * RestoreDisplay uses them to undo everything.
 */
#include "effects/ColorControl.h"

#include <algorithm>

#include "core/VekNumberText.h"
#include "core/VuvCommandConsole.h"
#include "effects/detail/EffectValues.h"
#include "port/d3d/BXIDirect3DDevice.h"
#include "render/VuvRenderer.h"

namespace {

void DeviceSet(const ColorControl::Ramps& ramps) {
  if (IDirect3DDevice9* device = VuvRenderer::pcGetDevice()) device->SetGammaRamp(&ramps);
}
bool DeviceGet(ColorControl::Ramps& ramps) {
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  return device != nullptr && device->GetGammaRamp(&ramps);
}

const ColorControl::GammaSink kDeviceSink{&DeviceSet, &DeviceGet};
ColorControl::GammaSink gSink = kDeviceSink;

// The display's ramps before the first change, kept for the run.
struct FirstRamps {
  bool kept = false;
  ColorControl::Ramps ramps{};
};
FirstRamps gFirst;

// Hands ramps to the display, first keeping what it had.
void SendToDisplay(const ColorControl::Ramps& ramps) {
  if (!gFirst.kept) {
    // Set before the read, so a missing or failing get is not tried again and the identity ramps
    // stand in for the display's own.
    gFirst.kept = true;
    if (gSink.get == nullptr || !gSink.get(gFirst.ramps)) {
      ColorControl::IdentityRamp(gFirst.ramps.red);
      ColorControl::IdentityRamp(gFirst.ramps.green);
      ColorControl::IdentityRamp(gFirst.ramps.blue);
    }
  }
  if (gSink.set != nullptr) gSink.set(ramps);
}

// NaN fails both comparisons and comes out as 0.
float Clamp01(float v) { return v > 1.0f ? 1.0f : v > 0.0f ? v : 0.0f; }

// A ramp entry from a value of 0..1 (rounded; what lies outside is held to the ends).
uint16_t Entry(float v) {
  const float scaled = v * 65535.0f + 0.5f;
  // Written as a negated test so that NaN also ends here and never reaches the integer cast.
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 65535.0f) return 65535;
  return static_cast<uint16_t>(scaled);
}

// The order must follow ControlT, since Init binds path i to mLevels[i].
constexpr const char* kLevelPaths[ColorControl::kControlCount] = {
    "ColorControl.GammaContrast", "ColorControl.GammaBrightness", "ColorControl.GammaColorBalance",
    "ColorControl.GammaHue"};

// The console entries, registered without storage: Init binds the variables to the live
// manager's levels and Cleanup unbinds them.
struct ColorControlConsole {
  ColorControlConsole() {
    VuvCommandConsole::AddCommand("ColorControl.Enable", &ColorControl::ColorControlEnable);
    for (const char* path : kLevelPaths) {
      VuvCommandConsole::AddVariable(path, MultiVar::Of(static_cast<float*>(nullptr)));
    }
  }
};
const ColorControlConsole s_commandEnable;

}  // namespace

// The struct is copied, so the caller's need not outlive the call.
void ColorControl::SetGammaSink(const GammaSink* sink) { gSink = sink ? *sink : kDeviceSink; }
const ColorControl::GammaSink& ColorControl::GetGammaSink() { return gSink; }

ColorControl::ColorControl() : SKEffectManager(kManagerRows[kManagerColorControl]) {
  PlatformEnable(true);
}

void ColorControl::SetLevel(ControlT level, float value) {
  if (s_pInstance == nullptr || level < kContrast || level >= kControlCount) return;
  s_pInstance->mLevels[level] = Clamp01(value);
}

void ColorControl::PlatformEnable(bool on) {
  Enable(on);
  if (!IsEnabled()) Reset();
}

void ColorControl::Init() {
  // With both arrays equal the first Update sends nothing, and the display keeps its present ramps
  // until a level moves.
  for (int i = 0; i < kControlCount; ++i) mLevels[i] = mApplied[i] = 0.5f;
  for (int i = 0; i < kControlCount; ++i) {
    // The console writes through this pointer without SetLevel's clamp, which is why BuildRamps
    // clamps for itself.
    VuvCommandConsole::ChangeVariable(kLevelPaths[i], MultiVar::Of(&mLevels[i]));
  }
}

// Must run before the manager goes, or the console would keep pointers into a dead object.
void ColorControl::Cleanup() {
  for (const char* path : kLevelPaths) {
    VuvCommandConsole::ChangeVariable(path, MultiVar::Of(static_cast<float*>(nullptr)));
  }
}

void ColorControl::Update(float) {
  if (!IsEnabled()) return;
  bool changed = false;
  // The loop stops short of the hue. A hue changed under a neutral balance waits in mLevels until
  // the balance moves and Rebuild takes in all four levels.
  for (int i = kContrast; i <= kColorBalance; ++i) changed |= mLevels[i] != mApplied[i];
  // The hue matters only while the colour balance leans one way.
  changed |= mLevels[kHue] != mApplied[kHue] && mApplied[kColorBalance] != 0.5f;
  if (changed) Rebuild();
}

void ColorControl::ApplyLevels() {
  if (s_pInstance != nullptr) s_pInstance->Update(0.0f);
}

void ColorControl::Rebuild() {
  BuildRamps(mLevels, mRamps);
  SendToDisplay(mRamps);
  // Copied unclamped: a stored 1.0 against a level of 1.5 would differ at every Update and rebuild
  // each time.
  for (int i = 0; i < kControlCount; ++i) mApplied[i] = mLevels[i];
}

void ColorControl::Reset() {
  // Neutral applied levels make Update notice any level that still has an effect once the manager
  // is on again.
  for (float& a : mApplied) a = 0.5f;
  IdentityRamp(mRamps.red);
  IdentityRamp(mRamps.green);
  IdentityRamp(mRamps.blue);
  SendToDisplay(mRamps);
}

void ColorControl::IdentityRamp(uint16_t (&ramp)[256]) {
  // 257 spreads 0..255 over the full 16 bits: 255 * 257 = 65535.
  for (int j = 0; j < 256; ++j) ramp[j] = static_cast<uint16_t>(257 * j);
}

void ColorControl::BuildRamps(const float (&levels)[kControlCount], Ramps& ramps) {
  const float contrast = Clamp01(levels[kContrast]);
  const float b0 = Clamp01(levels[kBrightness]);
  const float balance = Clamp01(levels[kColorBalance]);
  const float hue = Clamp01(levels[kHue]);
  float target[3] = {b0, b0, b0};
  if (balance != 0.5f) {
    // The hue runs round six sectors from red back to red: 0.25 gives h = 1.5 and the colour (0.5,
    // 1, 0).
    const float h = hue * 6.0f;
    float colour[3];
    if (h < 1.0f) {
      colour[0] = 1, colour[1] = h, colour[2] = 0;
    } else if (h < 2.0f) {
      colour[0] = 2 - h, colour[1] = 1, colour[2] = 0;
    } else if (h < 3.0f) {
      colour[0] = 0, colour[1] = 1, colour[2] = h - 2;
    } else if (h < 4.0f) {
      colour[0] = 0, colour[1] = 4 - h, colour[2] = 1;
    } else if (h < 5.0f) {
      colour[0] = h - 4, colour[1] = 0, colour[2] = 1;
    } else {
      colour[0] = 1, colour[1] = 0, colour[2] = 6 - h;
    }
    // m is the distance from the brightness to the nearer end, so no target leaves 0..1.
    // Brightness 0.75, balance 1 and pure red give m = s = 0.25 and targets 1, 0.5, 0.5. A balance
    // below 0.5 makes s negative and leans towards the opposite colour.
    const float m = b0 > 0.5f ? 1.0f - b0 : b0;
    const float s = (2.0f * balance - 1.0f) * m;
    for (int c = 0; c < 3; ++c) target[c] = s * (2.0f * colour[c] - 1.0f) + b0;
  }
  BuildRamp(target[0], contrast, ramps.red);
  // Equal targets give equal ramps, so a copy saves the computation; with a neutral balance all
  // three channels share one.
  if (target[1] == target[0]) {
    std::copy(ramps.red, ramps.red + 256, ramps.green);
  } else {
    BuildRamp(target[1], contrast, ramps.green);
  }
  if (target[2] == target[0]) {
    std::copy(ramps.red, ramps.red + 256, ramps.blue);
  } else if (target[2] == target[1]) {
    std::copy(ramps.green, ramps.green + 256, ramps.blue);
  } else {
    BuildRamp(target[2], contrast, ramps.blue);
  }
}

void ColorControl::BuildRamp(float c, float contrast, uint16_t (&ramp)[256]) {
  c = Clamp01(c);
  contrast = Clamp01(contrast);
  if (c == 0.5f && contrast == 0.5f) {
    IdentityRamp(ramp);
    return;
  }
  // Handled apart because the slope below would divide by zero.
  if (contrast == 1.0f) {
    // A hard threshold.
    const uint32_t n = effect_values::ToUnsigned((1.0f - c) * 255.0f);
    for (uint32_t j = 0; j < 256; ++j) ramp[j] = j <= n ? 0 : 65535;
    return;
  }
  // The slope runs 0, 0.5, 1, 2 for contrasts 0, 0.25, 0.5, 0.75; both formulas meet at 1.
  const float k = contrast <= 0.5f ? 2.0f * contrast : 0.5f / (1.0f - contrast);
  // A flat ramp at the target level, taken before the division by k.
  if (k == 0.0f) {
    for (uint16_t& e : ramp) e = Entry(c);
    return;
  }
  // A line of slope k that passes through the level c at x = 1 - c, whatever the contrast.
  auto g = [&](float x) { return k * (x - (1.0f - c)) + c; };
  // The index where the line crosses 0.5, splitting the two halves. A negative u puts every entry
  // in the upper half, 255 puts every entry in the lower.
  int32_t u = effect_values::ToInt(((0.5f - c) / k + 1.0f - c) * 255.0f);
  if (u > 255) u = 255;
  const float g0 = c - (1.0f - c) * k;
  const float g1 = c * k + c;
  // q and r bend the line just enough to meet the end, leaving 0.5 in place. With c = 0.5 and k =
  // 2, g0 is -0.5 and q is 0.5: at x = 0, t = 2 gives 0.5 - 0.5 * 2 / 2 = 0, and at x = 0.25,
  // where the line is already at 0, the curve still gives about 0.17.
  const float q = g0 < 0.0f ? 1.0f - 1.0f / (1.0f - 2.0f * g0) : 0.0f;
  const float r = g1 > 1.0f ? 1.0f - 1.0f / (2.0f * g1 - 1.0f) : 0.0f;
  constexpr float kStep = 1.0f / 255.0f;
  for (int32_t j = 0; j < 256; ++j) {
    const float y = g(float(j) * kStep);
    float v;
    if (j <= u) {
      // The lower half: a curve that reaches 0 exactly at x = 0 where the line goes below.
      const float t = 1.0f - 2.0f * y;
      v = g0 >= 0.0f ? y : 0.5f - 0.5f * t / (t * q + 1.0f);
    } else {
      // The upper half: a curve that reaches 1 exactly at x = 1 where the line goes above.
      const float t = 2.0f * y - 1.0f;
      v = g1 <= 1.0f ? y : 0.5f + 0.5f * t / (t * r + 1.0f);
    }
    ramp[j] = Entry(v);
  }
}

void ColorControl::RestoreDisplay() {
  if (!gFirst.kept) return;
  if (gSink.set != nullptr) gSink.set(gFirst.ramps);
  // Cleared so that a later change saves the display's ramps afresh.
  gFirst = {};
}

int ColorControl::ColorControlEnable(VuvConsoleOutput* console, uint32_t hash, const char* args) {
  if (hash != effect_keys::kEnable || s_pInstance == nullptr) return 1;
  // Starts as the opposite of the present state, which stands as the toggle when args holds no
  // number.
  int value = s_pInstance->IsEnabled() ? 0 : 1;
  vek_text::SetInt(args, value);
  s_pInstance->Enable(value != 0);
  if (!s_pInstance->IsEnabled()) s_pInstance->Reset();
  if (console != nullptr) console->Printf("ColorControl.Enable = %d", value);
  return 1;
}
