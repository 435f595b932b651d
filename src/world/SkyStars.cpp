/*
 * Scatters a configured number of points over the upper half of a unit sphere and draws them
 * around the camera. Read parses the settings and calls BuildStarFields, which bakes direction,
 * colour and horizon fade into vertices, so a change to those settings needs another Read. Update
 * only advances the clock. Render picks fields with VisibleFields and hands each non-empty one to
 * RenderField, which twinkles a per-draw copy and leaves the stored stars as built.
 */
#include "world/SkyStars.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/VekByte.h"
#include "core/VekConfig.h"
#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VekMath.h"
#include "core/VekRandom.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/shaders/pcVuvShader.h"
#include "view/CameraManager.h"
#include "world/SkyConfig.h"

namespace {

constexpr uint32_t kLightBeamShader = VekHash("LightBeam").Get();
constexpr float kStarDegree = 0.017453292f;
constexpr float kEighthPi = 0.3926991f;
constexpr float kHalfPi = 1.5707964f;
const float kSin60 = std::sqrt(0.75f);
// On a unit sphere a band's area depends on its height alone, so a field's share is band height
// over field count: 0.366 / 16 is about 0.0229, 0.134 / 4 about 0.0335. With 0.5 / 16 for the
// lowest band, the 36 shares add up to 1.
const float kAreaOfMiddleFields = (kSin60 - 0.5f) * 0.0625f;
const float kAreaOfZenithFields = (1.0f - kSin60) * 0.25f;

}  // namespace

SkyStars::SkyStars() = default;

SkyStars::~SkyStars() {
  DeactivateThread();
  if (mShader != nullptr) mShader->Release();
  mShader = nullptr;
}

void SkyStars::Read(VekConfig& scope) {
  mNumStars = 0;
  mSeed = 0;
  mBrightFraction = 0.08f;
  mMinBrightness = 0.05f;
  mSaturation = 1.0f;
  mColor = VuvColor::WHITE;
  // A scope without twinkle keys still twinkles; the class initialisers hold 0 only until the
  // first Read.
  mTwinkleAmount = 0.5f;
  mTwinkleRate = 20.0f;
  mTime = 0.0f;
  // At -1 both limits lie below every star, so nothing fades by default. With only the top set, to
  // 30 degrees, a star at height 0 keeps 1 / 1.5, or two thirds, of its alpha.
  mFadeBottom = -1.0f;
  mFadeTop = -1.0f;
  while (scope.ReadNextItem()) {
    const uint32_t n = scope.GetCount();
    if (n == 0) continue;
    if (!sky_config::FiniteOrWarn(scope, "star")) continue;
    const float f = scope.GetFloat(0);
    switch (scope.GetKey()) {
      case kNumStars:
        mNumStars = sky_config::Unsigned(f);
        if (mNumStars > kMaxStars) {
          VEK_WARN("sky: %u stars cut to %u", mNumStars, kMaxStars);
          mNumStars = kMaxStars;
        }
        break;
      case kRandomSeed:
        mSeed = sky_config::Unsigned(f);
        break;
      case kBrightStarPercent:
        mBrightFraction = f / 100.0f;
        break;
      case kStarMinBrightness:
        mMinBrightness = f / 255.0f;
        break;
      case kColorSaturation:
        mSaturation = f;
        break;
      case kTwinkleAmount:
        mTwinkleAmount = f;
        break;
      case kTwinkleRate:
        mTwinkleRate = f;
        break;
      case kFadeBottomAngle:
        // Kept as a sine because a star's y is the sine of its elevation, so the two compare
        // directly.
        mFadeBottom = VekMath::Sin(f * kStarDegree);
        break;
      case kFadeTopAngle:
        mFadeTop = VekMath::Sin(f * kStarDegree);
        break;
      case kColor:
        if (n >= 3) {
          mColor.r = sky_config::ColorByte(scope.GetFloat(0));
          mColor.g = sky_config::ColorByte(scope.GetFloat(1));
          mColor.b = sky_config::ColorByte(scope.GetFloat(2));
          if (n >= 4) mColor.a = sky_config::ColorByte(scope.GetFloat(3));
        }
        break;
      default:
        break;
    }
  }
  if (mNumStars == 0) return;
  BuildStarFields();
  // A repeated Read keeps the shader it already holds, so only one reference is ever owned.
  if (!SKRenderer::sNoRender && mShader == nullptr) {
    mShader = pcVuvShader::Create(kLightBeamShader, kStarFormat, nullptr, 0, 0x80, VuvColor::WHITE, VuvColor::BLACK);
  }
  if (!IsThreadActive()) ActivateThread(0, kThreadFrame);
}

bool SkyStars::Update(float dt) {
  mTime += dt;
  return true;
}

VuvColor SkyStars::GetStarColor(float b, float c) const {
  const float p = mBrightFraction, q = mMinBrightness, s = mSaturation;
  float intensity = 1.0f;
  // The top fraction p of draws shines at full intensity; the rest follow a cube, so dim stars
  // dominate. With p 0.08 and q 0.05, b = 0.46 gives x = 0.5 and intensity 0.125 + 0.05 * 0.875,
  // about 0.169.
  if (!(b > 1.0f - p)) {
    const float x = b / (1.0f - p);
    const float x3 = x * x * x;
    intensity = x3 + q * (1.0f - x3);
  }
  float r = intensity, g = intensity, bl = intensity;
  // High draws lose red, then green, and turn blue; low ones lose blue, then green, and turn red.
  // Between 0.4 and 0.7 the star stays grey.
  if (c > 0.7f) {
    r = intensity * (1.0f - s * (c - 0.7f) / 0.3f);
    if (c > 0.85f) g = intensity * (1.0f - 2.0f * s * (c - 0.85f) / 0.3f);
  }
  if (c < 0.4f) {
    bl = intensity * (1.0f - s * (0.4f - c) / 0.4f);
    if (c < 0.26668f) g = intensity * (1.0f - 1.5f * s * (0.26668f - c) / 0.4f);
  }
  return {vek::FractionByte(r), vek::FractionByte(g), vek::FractionByte(bl), 255};
}

uint8_t SkyStars::FadeAlpha(uint8_t alpha, float y) const {
  if (!(y < mFadeTop)) return alpha;
  // Testing the bottom first also avoids a zero divisor: if top is not above bottom, every y
  // reaching this line gives 0.
  const float t = y <= mFadeBottom ? 0.0f : (y - mFadeBottom) / (mFadeTop - mFadeBottom);
  return vek::ClampedByte(float(alpha) * t);
}

void SkyStars::BuildStarFields() {
  VekRandom random(mSeed ^ kSeedMask);
  float carry = 0.0f;
  for (int k = 0; k < kNumFields; ++k) {
    const float share = k < 16   ? float(mNumStars) / 32.0f
                        : k < 32 ? float(mNumStars) * kAreaOfMiddleFields
                                 : float(mNumStars) * kAreaOfZenithFields;
    // The rounding remainder moves on to the next field, so small shares are not lost. With 100
    // stars the low fields take 3.125 each: 3, 3, 3, then 4 as the carry reaches 3.5.
    carry += share;
    const uint32_t n = uint32_t(std::floor(carry + 0.5f));
    carry -= float(n);
    std::vector<Star>& stars = mFields[size_t(k)].mStars;
    stars.assign(n, Star{});
    for (Star& star : stars) {
      // Four draws per star in this fixed order: azimuth, height, colour, brightness. Adding or
      // reordering draws changes the sky of every seed.
      const float d1 = random.GetFloat(), d2 = random.GetFloat(), d3 = random.GetFloat(), d4 = random.GetFloat();
      // Uniform in height means uniform in area on a sphere; a uniform elevation angle would crowd
      // stars toward the zenith.
      const float y = k < 16 ? 0.5f * d2 : k < 32 ? (kSin60 - 0.5f) * d2 + 0.5f : (1.0f - kSin60) * d2 + kSin60;
      const float phi = k < 32 ? kEighthPi * (d1 + float(k < 16 ? k : k - 16)) : kHalfPi * (d1 + float(k - 32));
      const float r = std::sqrt(1.0f - y * y);
      float sine = 0.0f, cosine = 0.0f;
      VekMath::SinCos(&sine, &cosine, phi);
      star.mPos = VekVector3(r * cosine, y, r * sine);
      const VuvColor c = GetStarColor(d4, d3);
      star.mColor[0] = c.b;
      star.mColor[1] = c.g;
      star.mColor[2] = c.r;
      star.mColor[3] = FadeAlpha(c.a, y);
    }
  }
}

std::vector<int> SkyStars::VisibleFields(const VuvCamera& camera) const {
  VuvCamera test(camera);
  VekMatrix m = camera.GetMatrix();
  // Stars are centred on the camera, so only its rotation matters; the planes set below enclose
  // the unit sphere.
  m.SetTranslation(VekVector3(0.0f, 0.0f, 0.0f));
  test.SetMatrix(m);
  test.SetNearFarPlane(0.1f, 10.0f);
  std::vector<int> out;
  const float c = kSin60;
  VekVector3 horizon(1.0f, 0.0f, 0.0f), low(c, 0.5f, 0.0f), high(0.5f, c, 0.0f);
  // Room for two starting points and two more from each of four steps.
  VekVector3 zenith[10];
  int zenithCount = 0;
  for (int i = 0; i < 16; ++i) {
    float s1, c1, sm, cm;
    VekMath::SinCos(&s1, &c1, kEighthPi * float(i + 1));
    VekMath::SinCos(&sm, &cm, kEighthPi * (float(i) + 0.5f));
    const VekVector3 nextHorizon(c1, 0.0f, s1), nextLow(c * c1, 0.5f, c * s1), nextHigh(0.5f * c1, c, 0.5f * s1);
    // The fifth point is the middle of the lower arc, which bulges beyond the chord between its
    // corners.
    const VekVector3 band0[5] = {horizon, low, nextHorizon, nextLow, VekVector3(cm, 0.0f, sm)};
    if (test.ClassifyPoints(band0, 5) != -1) out.push_back(i);
    const VekVector3 band1[5] = {low, high, nextLow, nextHigh, VekVector3(c * cm, 0.5f, c * sm)};
    // These indices must match the field numbering in BuildStarFields.
    if (test.ClassifyPoints(band1, 5) != -1) out.push_back(16 + i);
    if (i % 4 == 0) {
      zenith[0] = VekVector3(0.0f, 1.0f, 0.0f);
      zenith[1] = VekVector3(0.5f, c, 0.0f);
      zenithCount = 2;
    }
    zenith[zenithCount++] = VekVector3(0.5f * cm, c, 0.5f * sm);
    zenith[zenithCount++] = nextHigh;
    if (i % 4 == 3 && test.ClassifyPoints(zenith, zenithCount) != -1) out.push_back(32 + i / 4);
    horizon = nextHorizon;
    low = nextLow;
    high = nextHigh;
  }
  return out;
}

void SkyStars::Render(uint32_t flags) const {
  if (mNumStars == 0) return;
  const CameraManager& cameras = CameraManager::Instance();
  const VuvCamera& camera = cameras.GetViewCamera(cameras.GetCameraIdForView(SKRenderer::GetCurrentViewport()));
  float n = 0.0f, f = 0.0f, w = 0.0f, h = 0.0f;
  camera.GetFrustum(n, f, w, h);
  if (!(n > 0.0f)) return;
  const float sx = 0.5f * w / n, sy = 0.5f * h / n;
  const VekMatrix& m = camera.GetMatrix();
  bool above = false;
  // A ray's height varies linearly across the view, so its maximum is at a corner and four tests
  // suffice.
  for (int corner = 0; corner < 4; ++corner) {
    const VekVector3 d = -m.GetZAxis() + m.GetXAxis() * ((corner & 1) ? sx : -sx) + m.GetYAxis() * ((corner & 2) ? sy : -sy);
    above = above || !(d.y < 0.0f);
  }
  if (!above) return;  // the view looks wholly below the horizon
  VekMatrix matrix = gMatrixIdentity;
  // Puts the sphere at twice the near distance: a star up to 60 degrees off the view axis stays
  // beyond the near plane.
  matrix[0][0] = matrix[1][1] = matrix[2][2] = 2.0f * n;
  matrix.SetTranslation(m.GetTranslation());
  for (int k : VisibleFields(camera)) {
    if (!mFields[size_t(k)].mStars.empty()) RenderField(mFields[size_t(k)], matrix, flags);
  }
}

void SkyStars::RenderField(const StarField& field, const VekMatrix& matrix, uint32_t flags) const {
  const uint32_t count = uint32_t(field.mStars.size());
  pcVuvPrimitive* prim = pcVuvPrimitive::Create(pcVuvPrimitive::kPointList, kStarFormat, sizeof(Star), count, 0, false);
  prim->SetBoundingBox(VekBox(-1.5f, -0.5f, -1.5f, 1.5f, 1.5f, 1.5f));
  if (auto* at = static_cast<uint8_t*>(prim->BeginVertexData())) {
    std::memcpy(at, field.mStars.data(), count * sizeof(Star));
    if (mTwinkleAmount > 0.0f) {
      // Value noise on the time: the same for the same time on every machine.
      const float u = mTime * mTwinkleRate;
      const uint32_t step = sky_config::Unsigned(u);
      const float frac = u - float(step);
      // Next step's a replays this step's b, so the noise runs on without jumps. At u = 7.25, v is
      // 0.75 * e0 + 0.25 * e1.
      VekRandom a(step ^ kSeedMask), b((step + 1) ^ kSeedMask);
      for (uint32_t i = 0; i < count; ++i) {
        const float e1 = b.GetFloat();
        const float e0 = a.GetFloat();
        const float v = (1.0f - frac) * e0 + frac * e1;
        const float y = field.mStars[i].mPos.y;
        // Byte 15 is alpha: 12 bytes of position, then B, G, R.
        uint8_t& alpha = at[i * sizeof(Star) + 15];
        // Twinkle is strongest at the horizon and half as strong at the zenith: with amount 0.5
        // and v = 1, alpha scales by 0.5 and 0.75.
        alpha = vek::ClampedByte(float(alpha) * (1.0f - mTwinkleAmount * v * (1.0f - 0.5f * y)));
      }
    }
    prim->EndVertexData();
  }
  if (sDraw != nullptr) {
    sDraw(prim, mShader, matrix, mColor, flags);
  } else if (mShader != nullptr) {
    VuvRenderer::pcRenderPrimitive(prim, mShader, matrix, mColor, flags, nullptr, 0, nullptr, false);
  }
  prim->Release();
}
