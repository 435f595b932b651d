/*
 * Runs a level's wind, precipitation and fog clouds from their configuration scopes. The wind
 * glides between random gust targets, and precipitation reads the current wind each frame to move
 * particles kept as fractions of one repeating cell. Precipitation also drops ground effects in
 * front of each camera at a rate tied to the area in view. Its particles are made at the first
 * Update that finds none, so the settings must be read before then. The fog clouds keep settings
 * and a clock here and pass their velocity on through FogCloudWind::sWind.
 */
#include "effects/WeatherEffect.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "collision/CollisionManager.h"
#include "core/VekConfig.h"
#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VekRandom.h"
#include "effects/EffectKeys.h"
#include "effects/SKEffectClass.h"
#include "effects/detail/EffectValues.h"
#include "core/VekTimeBase.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "view/CameraManager.h"
#include "world/FogCloudWind.h"

namespace k = effect_keys;
using effect_values::ColorByte;
using effect_values::ToUnsigned;

namespace weather_detail {

// Whether the item has at least n values, each a finite number; a short item, or one holding a
// value that is no number (a wind that is no number would leave every drop nowhere for good),
// is passed over with a warning.
bool HasValues(const VekConfig& config, uint32_t n, const char* manager) {
  // The count is tested first: callers read values by index straight after a true result. A false
  // result leaves the setting as it was.
  if (config.GetCount() < n) {
    VEK_WARN("%s item 0x%08x: %u value(s), %u wanted; passed over", manager, config.GetKey(), config.GetCount(), n);
    return false;
  }
  if (!config.ValuesFinite()) {
    VEK_WARN("%s item 0x%08x holds a value that is not a number; passed over", manager, config.GetKey());
    return false;
  }
  return true;
}

// A colour item: three or four values clamped to bytes, alpha 255 when only three.
VuvColor ReadWeatherColor(const VekConfig& config) {
  // Reads three values unchecked, so callers must first have HasValues confirm three.
  const uint32_t n = config.GetCount();
  return VuvColor(ColorByte(config.GetFloat(0)), ColorByte(config.GetFloat(1)), ColorByte(config.GetFloat(2)),
                  n > 3 ? ColorByte(config.GetFloat(3)) : uint8_t(255));
}

// A bit from two steps of the visual generator: bit 16 of the first state.
float BitDraw() { return float(VekRandom::_Global.GetUInt32() & 1u); }

}  // namespace weather_detail

using weather_detail::BitDraw;
using weather_detail::HasValues;

// ---- Wind ----

WindEffect::WindEffect() : SKEffectManager(kManagerRows[kManagerWind]) { Enable(false); }

// Takes the scope's items in any order; unknown keys are ignored, and a setting without an item
// keeps its value.
void WindEffect::ReadConfig(VekConfig& config) {
  while (config.ReadNextItem()) {
    switch (config.GetKey()) {
      case k::kEnable:
        if (HasValues(config, 1, "Wind")) Enable(ToUnsigned(config.GetFloat(0)) != 0);
        break;
      case k::kVelocity:
        // The two values are x and z; the wind has no vertical part.
        if (HasValues(config, 2, "Wind")) mBaseVelocity = VekVector3(config.GetFloat(0), 0.0f, config.GetFloat(1));
        break;
      case k::kVelocityRange:
        if (HasValues(config, 1, "Wind")) mGustRange = config.GetFloat(0);
        break;
      case k::kVelocityChangeRate:
        if (HasValues(config, 1, "Wind")) mChangeRate = config.GetFloat(0);
        break;
      default:
        break;
    }
  }
  // Both targets start at the base wind, so the wind blows steadily until Update draws its first
  // gust.
  mPreviousTarget = mNextTarget = mCurrentWind = mBaseVelocity;
  mGustPhase = 0.0f;
}

// One gust cycle runs on mGustPhase: from 0 to 1 the wind glides from the previous target to the
// next, from 1 to 1.5 it holds there, and beyond 1.5 a new target is drawn. With a change rate of
// 0.5 and dt in seconds, that is two seconds of glide and one of hold. A rate of 0 keeps the
// phase, and so the wind, where it is.
void WindEffect::Update(float dt) {
  mGustPhase += mChangeRate * dt;
  if (mGustPhase < 1.0f) {
    mCurrentWind = Interpolate(mPreviousTarget, mNextTarget, mGustPhase);
    return;
  }
  // The reached target becomes the start of the next glide, so the wind does not jump when a new
  // target is drawn.
  mPreviousTarget = mNextTarget;
  mCurrentWind = mNextTarget;
  if (!(mGustPhase > 1.5f)) return;
  mGustPhase = 0.0f;
  const float L = Length(mBaseVelocity);
  const float R = mGustRange;
  const float u1 = VekRandom::GetGlobalFloat();
  const float u2 = VekRandom::GetGlobalFloat();
  // A base wind this weak against the range gives no useful direction, and the code below divides
  // by its length. The gust is drawn from a square of R either way in x and z instead. The <= also
  // catches a base and a range that are both zero.
  if (L <= 0.01f * R) {
    mNextTarget = mBaseVelocity + R * VekVector3(2.0f * u2 - 1.0f, 0.0f, 2.0f * u1 - 1.0f);
    return;
  }
  // Strong winds vary mostly along their own direction. along has length R; across is at right
  // angles to it with length R * R / (R + L). For a base wind of 8 and a range of 2, the speed
  // varies by up to 2 along the wind but only by 4 / 10 = 0.4 across it.
  const VekVector3 along = mBaseVelocity * (R / L);
  const VekVector3 across = VekVector3(mBaseVelocity.z, 0.0f, -mBaseVelocity.x) * (R * R / ((R + L) * L));
  mNextTarget = mBaseVelocity + along * (2.0f * u2 - 1.0f) + across * (2.0f * u1 - 1.0f);
  mNextTarget.y = 0.0f;
}

// ---- Precipitation ----

PrecipitationEffect::PrecipitationEffect() : SKEffectManager(kManagerRows[kManagerPrecipitation]) {
  Enable(false);
  mFactory.Register();
}

// Cleanup destroys the regions again, which does nothing, since the first call has emptied the
// list.
PrecipitationEffect::~PrecipitationEffect() {
  DestroyRainShadows();
  Cleanup();
  // The factory leaves the global list as it goes.
}

void PrecipitationEffect::DestroyRainShadows() {
  for (RainShadowRegion* region : mRainShadows) delete region;
  mRainShadows.clear();
}

void PrecipitationEffect::Cleanup() {
  PlatformCleanup();
  // An empty list is also the signal for Update to build a new set from the settings then in
  // force.
  mParticles.clear();
  mParticles.shrink_to_fit();
  // The regions belong to this state's level: they leave the global region list with it.
  DestroyRainShadows();
}

// The manager owns the region and deletes it in DestroyRainShadows; the caller must not. New
// regions go to the front of the list and start out not visible.
PrecipitationEffect::RainShadowRegion* PrecipitationEffect::CreateRegion(const VuvRegionDesc& desc) {
  auto* region = new RainShadowRegion(desc);
  region->visible = false;
  mRainShadows.insert(mRainShadows.begin(), region);
  return region;
}

// Sets visible from the camera's classification of the shape, where -1 means outside and any other
// result counts as seen. A shape not handled here is treated as outside.
void PrecipitationEffect::RainShadowRegion::UpdateVisibility(const VuvCamera* camera) {
  const VekVector4& size = GetSize();
  const VekVector3 extents(size.x, size.y, size.z);
  const VekMatrix& m = GetTransform();
  const VekVector3 centre = m.GetTranslation();
  int result = -1;
  switch (GetShape()) {
    case REGION_SPHERE:
      result = camera->ClassifySphere(centre, size.w, -1.0f);
      break;
    case REGION_PLANE:
      result = camera->ClassifyPlane(m.GetZAxis(), size.w);
      break;
    case REGION_BOX:
    case REGION_CYLINDER: {
      // These shapes turn with their region, so the region's own axes are carried into view space
      // along with its centre. The cylinder is classified by its box.
      const VekMatrix placed = m * camera->GetViewMatrix();
      result = camera->ClassifyBoxInternal(placed, placed.GetTranslation(), extents);
      break;
    }
    case REGION_AABOX:
    case REGION_CYLINDER_X:
    case REGION_CYLINDER_Y:
    case REGION_CYLINDER_Z: {
      // A cylinder keeps its radius in x (and z) and its half length in y: the world box's
      // half sizes put the length on the axis the cylinder lies along.
      const float radius = size.x, length = size.y;
      VekVector3 half = extents;
      // A radius of 2 and a half length of 10 along x give half sizes of 10, 2, 2.
      if (GetShape() == REGION_CYLINDER_X) half = VekVector3(length, radius, radius);
      if (GetShape() == REGION_CYLINDER_Y) half = VekVector3(radius, length, radius);
      if (GetShape() == REGION_CYLINDER_Z) half = VekVector3(radius, radius, length);
      const VekMatrix& view = camera->GetViewMatrix();
      // The box's axes are the world's, so the view matrix alone orients it and only the centre
      // needs transforming.
      result = camera->ClassifyBoxInternal(view, view.ApplyTransform(centre), half);
      break;
    }
    default:
      result = -1;
      break;
  }
  visible = result != -1;
}

void PrecipitationEffect::ReadConfig(VekConfig& config) {
  constexpr const char* kName = "Precipitation";
  while (config.ReadNextItem()) {
    const uint32_t key = config.GetKey();
    // Every item of the scope takes one value at least, the colour three.
    constexpr uint32_t kKeys[] = {k::kEnable, k::kTexture, k::kType, k::kParticleSize, k::kRange, k::kColor,
                                  k::kAlphaMinMax, k::kParticleDensity, k::kParticleDensityRange, k::kVelocity,
                                  k::kVelocityRange, k::kStreakLength, k::kCameraCrossVelocityScale,
                                  k::kCameraAxialVelocityScale, k::kRotation, k::kRotationRange, k::kGroundEffect,
                                  k::kGroundEffectsPerSec, k::kGroundEffectSpread};
    // Unknown keys leave before the value check, so they raise no warning.
    if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys)) continue;
    if (!HasValues(config, key == k::kColor ? 3 : 1, kName)) continue;
    switch (key) {
      case k::kEnable: Enable(ToUnsigned(config.GetFloat(0)) != 0); break;
      case k::kTexture: mTextureHash = VekHash(config.GetString(0)).Get(); break;
      // Any name other than the streaks one selects type 0, the quads.
      case k::kType: mType = VekHash(config.GetString(0)).Get() == k::kStreaks ? 1 : 0; break;
      case k::kParticleSize: mParticleSize = config.GetFloat(0); break;
      case k::kRange:
        if (config.GetFloat(0) >= 0.0f && config.GetFloat(0) <= kMaxRange) {
          mRange = config.GetFloat(0);
        } else {
          VEK_WARN("Precipitation Range %g beyond 0 to %g; passed over", double(config.GetFloat(0)), double(kMaxRange));
        }
        break;
      case k::kColor: mColor = weather_detail::ReadWeatherColor(config); break;
      case k::kAlphaMinMax:
        mAlphaMin = config.GetFloat(0);
        // A single value sets both ends. The maximum is then not above the minimum, which turns
        // off the random alphas in CreatePrecipitationData and DriftStep.
        mAlphaMax = config.GetCount() > 1 ? config.GetFloat(1) : config.GetFloat(0);
        break;
      case k::kParticleDensity: mDensity = config.GetFloat(0); break;
      case k::kParticleDensityRange: mDensityRange = config.GetFloat(0); break;
      case k::kVelocity: mFallSpeed = config.GetFloat(0); break;
      case k::kVelocityRange: mDriftSpeed = config.GetFloat(0); break;
      case k::kStreakLength: mStreakTime = config.GetFloat(0) * 0.033333335f; break;
      case k::kCameraCrossVelocityScale: mCameraCrossScale = config.GetFloat(0); break;
      case k::kCameraAxialVelocityScale: mCameraAxialScale = config.GetFloat(0); break;
      case k::kRotation: mRotation = config.GetFloat(0); break;
      case k::kRotationRange: mRotationRange = config.GetFloat(0); break;
      case k::kGroundEffect: mGroundEffect = SKEffect::FindEffectClass(VekHash(config.GetString(0)).Get()); break;
      case k::kGroundEffectsPerSec: {
        // The configured rate is shared among the cameras present at this moment: 200 with two
        // cameras is 100 each. The floor of 1 avoids dividing by zero, and a later change in the
        // number of cameras does not alter the stored rate.
        const int views = std::max(1, CameraManager::Instance().GetNumCameras());
        mGroundEffectsPerSecond = config.GetFloat(0) / float(views);
        break;
      }
      case k::kGroundEffectSpread: mGroundEffectSpread = config.GetFloat(0); break;
      default: break;
    }
  }
  // Comes after the loop so that the whole scope has been read.
  PlatformInit();
}

// Fills the particle list from the settings. A count of zero leaves it empty, so Update then calls
// this again every frame.
void PrecipitationEffect::CreatePrecipitationData() {
  // The count is bounded by what one cell primitive can hold.
  const int most = mType == 1 ? kMaxStreaks : kMaxQuads;
  // Makes enough particles for the highest density that DriftStep can reach: a density of 500 with
  // a range of 100 makes 600, limits permitting. The limit is applied while the value is still a
  // float, because converting one too large for an int is undefined.
  const float wanted = std::trunc(mDensity + mDensityRange);
  const int count = wanted > 0.0f ? int(std::min(wanted, float(most))) : 0;
  mParticles.assign(size_t(count), PrecipitationData{});
  for (PrecipitationData& p : mParticles) {
    // Each draw has its own statement because C++ leaves the order of evaluating arguments open;
    // this way a given generator state leads to one field. The position is a fraction of the cell
    // on each axis.
    const float u1 = VekRandom::GetGlobalFloat();
    const float u2 = VekRandom::GetGlobalFloat();
    const float u3 = VekRandom::GetGlobalFloat();
    p.position = VekVector3(u3, u2, u1);
    if (mDriftSpeed > 0.0f) {
      const float w1 = VekRandom::GetGlobalFloat();
      const float w2 = VekRandom::GetGlobalFloat();
      const float w3 = VekRandom::GetGlobalFloat();
      p.drift = mDriftSpeed * VekVector3(2.0f * (w3 - 0.5f), 2.0f * (w2 - 0.5f), 2.0f * (w1 - 0.5f));
    } else {
      p.drift = gVectorZero;
    }
    p.alpha = mAlphaMax > mAlphaMin ? mAlphaMin + (mAlphaMax - mAlphaMin) * VekRandom::GetGlobalFloat() : mAlphaMin;
    if (mType == 0) {
      // The range is the full width of the spread: a rotation of 1 with a range of 0.5 gives rates
      // from 0.75 to 1.25.
      p.rotationRate =
          mRotationRange > 0.0f ? mRotation + mRotationRange * (VekRandom::GetGlobalFloat() - 0.5f) : mRotation;
      p.rotationPhase = VekRandom::GetGlobalFloat();
    } else {
      p.rotationRate = p.rotationPhase = 0.0f;
    }
  }
  mCurrentDensity = mDensity;
  mDriftAccumulator = 0.0f;
}

// Moves the density and each particle's drift, alpha and rotation rate a fraction a of the way to
// one of two extremes, chosen by a random bit. With a at 0.25, a density of 500, a range of 100
// and a bit of 1, the target is 600 and the density becomes 525.
void PrecipitationEffect::DriftStep() {
  // A fraction above 1 would overshoot the target and carry values out of their configured ranges.
  mDriftAccumulator = std::min(mDriftAccumulator, 1.0f);
  const float a = mDriftAccumulator;
  if (mDensityRange > 0.0f) {
    const float b = BitDraw();
    mCurrentDensity += a * (mDensity + mDensityRange * (2.0f * b - 1.0f) - mCurrentDensity);
  }
  if (mDriftSpeed > 0.0f) {
    for (PrecipitationData& p : mParticles) {
      const float bz = BitDraw();
      const float by = BitDraw();
      const float bx = BitDraw();
      const VekVector3 target = mDriftSpeed * VekVector3(2.0f * bx - 1.0f, 2.0f * by - 1.0f, 2.0f * bz - 1.0f);
      p.drift = p.drift + a * (target - p.drift);
    }
  }
  if (mAlphaMax > mAlphaMin) {
    for (PrecipitationData& p : mParticles) p.alpha += a * (mAlphaMin + (mAlphaMax - mAlphaMin) * BitDraw() - p.alpha);
  }
  if (mType == 0 && mRotationRange > 0.0f) {
    for (PrecipitationData& p : mParticles) {
      p.rotationRate += a * (mRotation + mRotationRange * (BitDraw() - 0.5f) - p.rotationRate);
    }
  }
  // Takes off one step and keeps the remainder. Update runs at most one step a frame, and what a
  // long frame gathers beyond 1 has been cut off above.
  mDriftAccumulator -= kDriftStep;
}

void PrecipitationEffect::Update(float dt) {
  if (mParticles.empty()) CreatePrecipitationData();
  mDriftAccumulator += mDriftRate * dt;
  if (mDriftAccumulator > kDriftStep) DriftStep();

  VekVector3 wind = WindEffect::CurrentWind();
  // Only the horizontal wind carries the particles; the fall speed replaces its y.
  wind.y = -mFallSpeed;
  // The inverse cell size turns world distance into cells. The added 1000 keeps the sum positive
  // so that cutting off the whole part wraps both ways: 0.1 moved by -0.3 becomes 999.8 and then
  // 0.8, where plain truncation would leave -0.2. This holds while a frame moves a particle less
  // than 1000 cells.
  const VekVector3 step = wind * (dt * mInverseCellSize) + VekVector3(1000.0f, 1000.0f, 1000.0f);
  const float driftScale = dt * mInverseCellSize;
  for (PrecipitationData& p : mParticles) {
    VekVector3 v = p.position + step + p.drift * driftScale;
    v.x -= std::trunc(v.x);
    v.y -= std::trunc(v.y);
    v.z -= std::trunc(v.z);
    p.position = v;
  }
  if (mType == 0) {
    for (PrecipitationData& p : mParticles) {
      const float phase = p.rotationPhase + dt * p.rotationRate;
      // Keeps the fraction with its sign, so the phase stays between -1 and 1 even for a negative
      // rate.
      p.rotationPhase = phase - std::trunc(phase);
    }
  }
  if (mGroundEffect != nullptr) SpawnGroundEffects(dt);
}

void PrecipitationEffect::SpawnGroundEffects(float dt) {
  const float spread = mGroundEffectSpread;
  // Effects per second per unit of ground area. A rate of 65 and a spread of 10 give 1.
  const float k = mGroundEffectsPerSecond / (0.65f * spread * spread);
  CameraManager& cameras = CameraManager::Instance();
  // Held to the size of the arrays below and of the timers.
  const int views = std::clamp(cameras.GetNumCameras(), 0, CameraManager::kMaxViews);
  VekBox boxes[CameraManager::kMaxViews];
  float heights[CameraManager::kMaxViews] = {};
  for (int i = 0; i < views; ++i) {
    const VekMatrix& M = cameras.GetViewCamera(i).GetMatrix();
    const VekVector3 T = M.GetTranslation();
    const VekVector3 X = M.GetXAxis(), Y = M.GetYAxis(), Z = M.GetZAxis();
    const float d = spread + 3.0f;
    // The camera looks along its negative z axis. The box encloses the camera and the corners of a
    // rectangle d ahead of it; a spread of 7 puts a rectangle of 11.54 by 8.66 at distance 10.
    const VekVector3 C = T - Z * d;
    VekBox box(T, T);
    for (float sx : {-1.0f, 1.0f}) {
      for (float sy : {-1.0f, 1.0f}) {
        const VekVector3 p = C + X * (sx * 0.577f * d) + Y * (sy * 0.433f * d);
        box.min = VekVector3(std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z));
        box.max = VekVector3(std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z));
      }
    }
    boxes[i] = box;
    heights[i] = T.y;
    const float width = box.max.x - box.min.x, depth = box.max.z - box.min.z;
    // Seconds between effects, so a larger footprint gets proportionally more: at 1 effect per
    // unit of area, a box of 10 by 20 gives 0.005. A rate of 0 makes this infinite and is caught
    // by the test below.
    const float interval = 1.0f / (k * width * depth);
    // A spread of 0 (or a rate that is no number) would owe endless effects: none then.
    if (!(interval > 0.0f) || !std::isfinite(interval)) {
      mGroundTimers[i] = 0.0f;
      continue;
    }
    if (mGroundTimers[i] > interval) {
      const VekVector3 centre = (box.min + box.max) * 0.5f, half = (box.max - box.min) * 0.5f;
      for (RainShadowRegion* region : mRainShadows) region->visible = region->DoesAABoxIntersect(centre, half);
    }
    // Time builds up and each turn takes one interval off: 0.016 against an interval of 0.005 runs
    // three turns and carries 0.001 to the next frame.
    mGroundTimers[i] += dt;
    int turns = 0;
    while (mGroundTimers[i] > interval) {
      if (++turns > kMaxGroundTurns) {
        // A long frame owes more than the cap: the rest is dropped, not carried.
        mGroundTimers[i] = std::fmod(mGroundTimers[i], interval);
        break;
      }
      const float u1 = VekRandom::GetGlobalFloat();
      const float u2 = VekRandom::GetGlobalFloat();
      VekVector3 P(box.min.x + u2 * width, T.y, box.min.z + u1 * depth);
      bool spawn = true;
      // Where an earlier camera's box covers the point and the two cameras are within 50 units in
      // height, that camera already seeds this ground. Without the test, overlapping views would
      // get double the effects. A skipped point still uses up its interval.
      for (int e = 0; e < i && spawn; ++e) {
        const VekBox& b = boxes[e];
        if (P.x > b.min.x && P.x < b.max.x && P.z > b.min.z && P.z < b.max.z && std::fabs(T.y - heights[e]) < 50.0f) {
          spawn = false;
        }
      }
      if (spawn) {
        // The ray starts 50 above the camera and runs 100 down, with t as the fraction travelled:
        // 0.5 puts the point back at camera height.
        P.y += 50.0f;
        CollisionObject* hit = nullptr;
        const float t = CollisionManager::RayHit(P, VekVector3(0.0f, -1.0f, 0.0f), 100.0f, hit, nullptr, nullptr, 0,
                                                 kGroundMask, false);
        P.y -= 100.0f * t;
        for (const RainShadowRegion* region : mRainShadows) {
          if (region->visible && region->DoesSphereIntersect(P, 1.0f)) {
            spawn = false;
            break;
          }
        }
      }
      if (spawn) {
        SKEffectObject* effect = mGroundEffect->BuildEffect();
        if (effect == nullptr) {
          // A class that builds nothing ends this camera's turns for the frame, and the whole
          // intervals still owed are dropped.
          mGroundTimers[i] = std::fmod(mGroundTimers[i], interval);
          break;
        }
        // P ends with this turn, so the effect must not go on following its address, unlike the
        // records in WaterEffect.
        effect->AttachEffectToVector(&P, false);
        if (sGroundEffectObserver) sGroundEffectObserver(effect, P);
      }
      mGroundTimers[i] -= interval;
    }
  }
  // Views no longer present lose their stored time, so one that returns does not start with
  // effects owed.
  for (int i = views; i < CameraManager::kMaxViews; ++i) mGroundTimers[i] = 0.0f;
}

// ---- Fog clouds ----

FogCloudEffect::FogCloudEffect() : SKEffectManager(kManagerRows[kManagerFogCloud]) { Enable(false); }

void FogCloudEffect::Init() {
  // The clock's zero point is taken here, so GetTime counts from the start of the game state.
  mTimeBase = VuvRenderer::GetTimeBase();
  mStartTicks = mTimeBase != nullptr ? mTimeBase->Ticks() : 0;
}

void FogCloudEffect::Cleanup() {
  PlatformCleanup();
  FogCloudWind::sWind = VekVector3(0.0f, 0.0f, 0.0f);  // the next state's fog sets its own
}

// Seconds since Init, or 0 without a time base. The ticks are subtracted as integers before the
// conversion, which keeps small steps that a float of the full count would lose. The comparison
// guards against the unsigned difference wrapping.
float FogCloudEffect::GetTime() const {
  if (mTimeBase == nullptr) return 0.0f;
  const uint64_t now = mTimeBase->Ticks();
  return now > mStartTicks ? float(now - mStartTicks) * VekTimeBase::SecondsPerTick() : 0.0f;
}

// Each case checks its own number of values, so a faulty item costs only that setting and the rest
// of the scope is still read.
void FogCloudEffect::ReadConfig(VekConfig& config) {
  constexpr const char* kName = "FogCloud";
  while (config.ReadNextItem()) {
    const uint32_t key = config.GetKey();
    switch (key) {
      case k::kEnable:
        if (HasValues(config, 1, kName)) Enable(ToUnsigned(config.GetFloat(0)) != 0);
        break;
      case k::kTexture:
        if (HasValues(config, 1, kName)) mTextureHash = VekHash(config.GetString(0)).Get();
        break;
      case k::kRotation:
        if (HasValues(config, 1, kName)) mRotation = config.GetFloat(0);
        break;
      case k::kVelocity:
        if (HasValues(config, 2, kName)) mVelocity = VekVector3(config.GetFloat(0), 0.0f, config.GetFloat(1));
        break;
      case k::kParticleDensity:
        if (HasValues(config, 1, kName)) {
          // Every cloud is drawn at least once per tile it lies in: more clouds than a
          // primitive's 16-bit counts hold can never be drawn, only walked.
          mCount = ToUnsigned(config.GetFloat(0));
          if (mCount > kMaxQuads) {
            VEK_WARN("FogCloud ParticleDensity %u held to %u", mCount, kMaxQuads);
            mCount = kMaxQuads;
          }
        }
        break;
      case k::kParticleSize:
        if (HasValues(config, 1, kName)) mSize = config.GetFloat(0);
        break;
      case k::kHeight:
        if (HasValues(config, 1, kName)) mHeight = config.GetFloat(0);
        break;
      case k::kRange:
        // Both ranges always: one value is too few.
        if (HasValues(config, 2, kName)) {
          mNearRange = config.GetFloat(0);
          mFarRange = config.GetFloat(1);
        }
        break;
      case k::kColor:
        if (HasValues(config, 3, kName)) mColor = weather_detail::ReadWeatherColor(config);
        break;
      default:
        break;
    }
  }
  // The falling leaves drift with the fog.
  FogCloudWind::sWind = mVelocity;
  // Runs after every item, once the texture, count and sizes have their final values.
  PlatformInit();
}
