/*
 * Runs a storm from one timer and a count of flashes left. When the timer passes the interval,
 * Update starts a flash and picks a short gap if the burst goes on, or a long pause after its last
 * flash. For the flash duration it feeds a falling, flickering brightness to Relight, which mixes
 * the lights from the values Capture stored, not the current ones, so changes don't pile up.
 * Restore then puts the stored lights back. ReadConfig resets the schedule, and the next Update
 * captures before it changes a light.
 */
#include "effects/LightningEffect.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/VekConfig.h"
#include "core/VekHash.h"
#include "core/VekRandom.h"
#include "effects/EffectKeys.h"
#include "effects/LightningBoltEffectObject.h"
#include "effects/detail/EffectItems.h"
#include "effects/detail/EffectValues.h"
#include "render/VuvLight.h"
#include "render/VuvRenderer.h"
#include "render/shaders/pcTerrainShader.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndListener.h"
#include "sound/snd/SndSpace.h"
#include "view/CameraManager.h"
#include "world/SkyDome.h"

namespace {

using effect_values::ColorByte;

constexpr uint32_t kLightDim = 0x15f3deb6;
constexpr uint32_t kSkyDim = 0x034aebfd;
constexpr uint32_t kMinIntensity = 0xdb50529e;
constexpr uint32_t kLifeSpan = 0xa40f930a;
constexpr uint32_t kBurstInterval = 0x260e9234;
constexpr uint32_t kFlashGap = 0xd71d3c32;
constexpr uint32_t kFlashCount = 0x67f9208d;
constexpr uint32_t kFlashElevation = 0xfc6b14b1;
constexpr uint32_t kBurstSound = 0xe46bf7a2;
constexpr uint32_t kFlashSound = 0x882e50b8;

constexpr float kDegToRad = 0.017453292f;
constexpr float kByteScale = 0.003921569f;  // 1 / 255
constexpr float kSunShare = 0.333f;         // of the sunlight the ambient colours take

// Sky bolts fall at this distance and height, nearer at the start of a burst.
constexpr float kSkyBoltDistance = 800.0f, kSkyBoltHeight = 300.0f;
constexpr float kBurstBoltDistance = 200.0f, kBurstBoltHeight = 200.0f;

float Lerp(float a, float b, float x) { return a + (b - a) * x; }
// Each call takes one step of the generator, so adding, dropping or reordering calls changes the
// storm a given sequence produces.
float U() { return LightningEffect::sDraw != nullptr ? LightningEffect::sDraw() : VekRandom::GetGlobalFloat(); }

// trunc(255 v) in a byte, saturating: bright captured lighting cannot wrap round.
uint8_t Channel(float v) { return ColorByte(255.0f * v); }

// An 8-bit step of a float channel: the byte it would be, back as a float.
float Quantised(float v) { return float(Channel(v)) * kByteScale; }

VuvColor Grey(float level) {
  const uint8_t g = ColorByte(255.0f * level + 0.5f);
  return VuvColor{g, g, g, 255};
}

void SetSkyAndFog(const VuvColor& colour, bool fogToo) {
  if (SkyDome::sInstance != nullptr) SkyDome::sInstance->mTint = colour;
  if (fogToo) VuvRenderer::SetFogColor(colour);
}

}  // namespace

const uint32_t LightningEffect::kSkyBoltClass = VekHash("skybolt").Get();

LightningEffect::LightningEffect() : SKEffectManager(kManagerRows[kManagerLightning]) { Enable(false); }

LightningEffect::~LightningEffect() {
  mBurstSound = GameSound();
  mFlashSound = GameSound();
}

void LightningEffect::ReadConfig(VekConfig& config) {
  // An item with too few values for its key is skipped, and the field keeps its earlier value.
  while (effect_items::NextFiniteItem(config, "lightning storm")) {
    const uint32_t n = config.GetCount();
    if (n < 1) continue;
    const float v0 = config.GetFloat(0);
    switch (config.GetKey()) {
      case effect_keys::kEnable: Enable(effect_values::ToUnsigned(v0) != 0); break;
      case effect_keys::kColor:
        if (n >= 3) flashColor = VuvColor{ColorByte(v0), ColorByte(config.GetFloat(1)), ColorByte(config.GetFloat(2)), 255};
        break;
      case kLightDim: lightDim = v0; break;
      case kSkyDim: skyDim = v0; break;
      case kMinIntensity: minIntensity = v0; break;
      case kLifeSpan: flashDuration = v0; break;
      case kBurstInterval:
        if (n >= 2) burstIntervalMin = v0, burstIntervalMax = config.GetFloat(1);
        break;
      case kFlashGap:
        if (n >= 2) flashGapMin = v0, flashGapMax = config.GetFloat(1);
        break;
      case kFlashCount:
        if (n >= 2) {
          flashCountMin = effect_values::ToUnsigned(v0);
          flashCountMax = effect_values::ToUnsigned(config.GetFloat(1));
          // A maximum below the minimum would wrap the count's range round.
          if (flashCountMax < flashCountMin) std::swap(flashCountMin, flashCountMax);
        }
        break;
      case kFlashElevation:
        if (n >= 2) elevationMin = v0 * kDegToRad, elevationMax = config.GetFloat(1) * kDegToRad;
        break;
      case kBurstSound: mBurstSound.SetID(config.GetString(0), true); break;
      case kFlashSound: mFlashSound.SetID(config.GetString(0), true); break;
      default: break;
    }
  }
  // Each configuration starts the schedule again and captures the lighting anew.
  mTimer = 0.0f;
  mInterval = burstIntervalMax;
  mFlashesRemaining = 0;
  mCaptured = false;
  mFlashed = false;
}

bool LightningEffect::ListenerOutdoors() {
  for (const Snd::Listener& l : Snd::EngineBase::smListeners) {
    if (l.IsInUse() && l.space == &Snd::Space::smDefaultSpace) return true;
  }
  return false;
}

void LightningEffect::Capture() {
  mSunlight = VuvLight::_colorSunlight;
  mAmbient = VuvLight::_colorAmbient;
  mCharacterAmbient = VuvLight::GetCharacterAmbientColor();
  VuvLight::GetDirectionalAmbientColors(mDirectional[0], mDirectional[1]);
  VuvRenderer::GetFogColor(mFog);
  // The mean channel as 0..1: a sun of 255, 204, 153 gives 612 / 765 = 0.8.
  mSunBrightness = float(int(mSunlight.r) + int(mSunlight.g) + int(mSunlight.b)) / 765.0f;
  mCaptured = true;
}

void LightningEffect::Update(float dt) {
  if (!mCaptured) Capture();
  float boltDistance = kSkyBoltDistance, boltHeight = kSkyBoltHeight;

  mTimer += dt;
  if (mTimer > mInterval) {
    // Overshoot past the interval is dropped, so at most one flash starts per update, however long
    // dt is.
    mTimer = 0.0f;
    mFlashed = true;
    if (mFlashesRemaining < 1) {
      // The flash direction is drawn (and kept in the sequence) though no light follows it.
      (void)Lerp(elevationMin, elevationMax, U());
      (void)U();
      // The 0.9999 lets truncation reach the maximum, yet a draw of 1 can't pass it: for 2 to 5
      // the span is 3.9999, so 0.5 gives int(3.99995) = 3 and 1 gives int(5.9999) = 5.
      const float span = float(flashCountMax) - float(flashCountMin) + 0.9999f;
      mFlashesRemaining = effect_values::ToInt(span * U() + float(flashCountMin));
      if (ListenerOutdoors()) mBurstSound.Play(nullptr, nullptr, false, true);
      boltDistance = kBurstBoltDistance;
      boltHeight = kBurstBoltHeight;
      // The subtraction further down takes this below zero, so with a positive dt a bolt falls in
      // this same update, while the nearer distance and height apply.
      mSkyBoltTimer = 0.0f;
    }
    // Counts off the flash starting now. A burst of 3 leaves 2, 1 and 0: the first two take a
    // short gap and the flash sound, the last the long pause without it. A count of 0 still gives
    // one flash.
    mFlashesRemaining -= 1;
    if (mFlashesRemaining > 0) {
      mFlashIntensity = Lerp(minIntensity, 1.0f, U());
      mInterval = Lerp(flashGapMin, flashGapMax, U());
      if (ListenerOutdoors()) mFlashSound.Play(nullptr, nullptr, false, true);
    } else {
      mFlashIntensity = Lerp(minIntensity, 1.0f, U());
      mInterval = Lerp(burstIntervalMin, burstIntervalMax, U());
    }
  }

  // The flash curve runs after a flash only: before the first one the timer also starts
  // below the duration, and the level keeps its own lights, sky and fog.
  const float D = flashDuration;
  // A gap shorter than the duration, as in the defaults, restarts the timer before the curve ends,
  // so the lights are not restored between the flashes of a burst.
  if (mFlashed && mTimer < D) {
    const float p = mTimer / D;
    const float b0 = mFlashIntensity * (1.0f - p);
    // The flicker vanishes at 0 and 1 and keeps b within them: at b0 = 0.5 it moves b by at most
    // 0.125.
    const float b = b0 + b0 * (1.0f - b0) * (U() - 0.5f);
    Relight(b);
    const float k = skyDim * (1.0f - b);
    SetSkyAndFog(Grey(1.0f - k), true);
  } else if (mFlashed && mTimer - dt < D) {
    // mTimer - dt is the last update's timer, so this runs once, on the first update past the
    // duration. Restore leaves out sky, fog and terrain value, which are set here; the sky tint
    // was never captured and settles at a grey of 1 - skyDim.
    Restore();
    SetSkyAndFog(Grey(1.0f - skyDim), false);
    VuvRenderer::SetFogColor(mFog);
    pcTerrainShader::s_fLightningValue = 0.0f;
  }

  mSkyBoltTimer -= dt;
  if (mSkyBoltTimer < 0.0f) {
    DropSkyBolt(boltDistance, boltHeight);
    mSkyBoltTimer = Lerp(skyBoltIntervalMin, skyBoltIntervalMax, U());
  }
}

// The flash brightness b falls while the sun's level s climbs, and the larger one sets the
// sunlight. Where they meet, both branches give a black sun and a share of 1, so the switch makes
// no jump.
void LightningEffect::Relight(float b) {
  const float s = mSunBrightness * (mTimer / flashDuration);  // the sun returns linearly
  const float m = 1.0f - lightDim;
  // share: how much of the sunlight the ambient colours take (1 while the flash outshines
  // the sun, falling as the sun is restored).
  float share = 1.0f;
  VuvColor sun{0, 0, 0, 255};
  if (b > s) {
    // With a sun brightness of 0.8, a quarter into the flash s is 0.2; b = 0.7 leaves e = 0.5, a
    // default red of int(239 * 0.5 + 0.5) = 120 and a terrain value of 0.075.
    const float e = b - s;
    sun = VuvColor{ColorByte(float(flashColor.r) * e + 0.5f), ColorByte(float(flashColor.g) * e + 0.5f),
                   ColorByte(float(flashColor.b) * e + 0.5f), 255};
    pcTerrainShader::s_fLightningValue = e * s_fTerrainLightningFactor;
  } else {
    // A black captured sun has nothing to restore: its share is 0.
    const float q = mSunBrightness > 0.0f ? (s - b) / mSunBrightness : 0.0f;
    // Three quarters in, s is 0.6; b = 0.2 gives q = 0.4 / 0.8 = 0.5, so half the captured sun is
    // back and share is 0.5.
    share = 1.0f - q;
    sun = VuvColor{ColorByte(float(mSunlight.r) * q + 0.5f), ColorByte(float(mSunlight.g) * q + 0.5f),
                   ColorByte(float(mSunlight.b) * q + 0.5f), 255};
    pcTerrainShader::s_fLightningValue = 0.0f;
  }
  const float S[3] = {float(mSunlight.r) * kByteScale, float(mSunlight.g) * kByteScale,
                      float(mSunlight.b) * kByteScale};
  // share falls to 0 by the curve's end but m stays, so the ambient colours remain dimmed by
  // lightDim until Restore sets them.
  const auto dimmed = [&](const VuvColor& c) {
    const float A[3] = {float(c.r) * kByteScale, float(c.g) * kByteScale, float(c.b) * kByteScale};
    return VuvColor{Channel(A[0] * m + S[0] * kSunShare * m * share), Channel(A[1] * m + S[1] * kSunShare * m * share),
                    Channel(A[2] * m + S[2] * kSunShare * m * share), 255};
  };
  VuvColorValue directional[2];
  for (int i = 0; i < 2; ++i) {
    const VuvColorValue& c = mDirectional[i];
    directional[i] = VuvColorValue{Quantised(c.r * m + S[0] * kSunShare * m * share),
                                   Quantised(c.g * m + S[1] * kSunShare * m * share),
                                   Quantised(c.b * m + S[2] * kSunShare * m * share), 1.0f};
  }
  VuvLight::SetAmbientColor(dimmed(mAmbient));
  VuvLight::SetCharacterAmbientColor(dimmed(mCharacterAmbient));
  VuvLight::SetDirectionalAmbientColors(directional[0], directional[1]);
  VuvLight::SetSunlightColor(sun);
}

void LightningEffect::Restore() {
  VuvLight::SetSunlightColor(mSunlight);
  VuvLight::SetAmbientColor(mAmbient);
  VuvLight::SetCharacterAmbientColor(mCharacterAmbient);
  VuvLight::SetDirectionalAmbientColors(mDirectional[0], mDirectional[1]);
}

void LightningEffect::DropSkyBolt(float distance, float height) {
  LightningBoltEffectObject* bolt = LightningBoltEffectObject::Build(SKEffect::FindEffectClass(kSkyBoltClass));
  if (bolt == nullptr) return;
  const VekMatrix& M = CameraManager::Instance().GetViewCamera(0).GetMatrix();
  // Separate statements fix the order of the draws; C++ leaves the evaluation order of constructor
  // arguments open.
  const float u1 = U();
  const float u2 = U();
  VekVector3 v = VekVector3(u2 - 0.5f, 0.0f, u1 - 0.5f) - M.GetZAxis();
  // Flattening keeps the bolt's distance level whatever the pitch of the view, and the small y
  // keeps the vector from having zero length before Normalize.
  v.y = 0.01f;
  v = Normalize(v) * distance;
  VekVector3 start = v + M.GetTranslation();
  // An absolute world height, not one above the camera: a start at 300 ends at 100, up to 10 units
  // aside in x and z.
  start.y = height;
  bolt->AttachEffectToVector(start);
  const float u3 = U();
  const float u4 = U();
  bolt->SetEndPoint(start + VekVector3(20.0f * (u4 - 0.5f), -sLightningLength, 20.0f * (u3 - 0.5f)));
}
