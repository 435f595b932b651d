/*
 * Keeps a pool of placed god rays and an array of those shown now, each shown one a bundle of
 * separately fading rays. Records live in mGodrays and are chained by index into a free list and
 * an active list; outside holders keep a slot (index + 1) and a generation. Init leaves both
 * capacities at zero, so nothing can be added until ReadConfig has sized the pools. Update then
 * retires shown god rays that were not drawn, animates the rest and at intervals lets
 * ChooseNewGodray pick another. A lastShown of 0 marks a record as shown.
 */
#include "effects/GodrayManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "collision/CollisionManager.h"
#include "core/VekConfig.h"
#include "core/VekHash.h"
#include "core/VekMath.h"
#include "core/VekMatrix.h"
#include "core/VekNumberText.h"
#include "effects/detail/EffectItems.h"
#include "effects/detail/EffectValues.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "view/CameraManager.h"

namespace {

constexpr float kChoiceInterval = 2.0f;  // seconds between two choices
constexpr uint32_t kGodrayMaxScore = 1800;     // frames of age that count
// 20 units squared. ChooseNewGodray multiplies by 0.0025, which is 1 / 400, so the two must change
// together.
constexpr float kCrowdingRadiusSq = 400.0f;
constexpr float kGodrayTwoPi = 6.2831854820251465f;
constexpr float kGodrayDegrees = 0.017453292f;
constexpr int32_t kGodrayGroundMask = 0x40;

bool IsFinite(const VekVector3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// trunc of a non-negative float as an unsigned count (saturating).
uint32_t GodrayCountOf(float v) { return effect_values::ToUnsigned(v); }

}  // namespace

// ---- Class values ----

bool GodraySettings::SetProperty(uint32_t hash, const char* value) {
  if (value == nullptr) value = "";
  switch (hash) {
    case kMinRayLife: vek_text::SetFloat(value, minRayLife); return true;
    case kMaxRayLife: vek_text::SetFloat(value, maxRayLife); return true;
    case kRadius: vek_text::SetFloat(value, radius); return true;
    case kMinRayIntensity: vek_text::SetFloat(value, minRayIntensity); return true;
    case kMaxRayIntensity: vek_text::SetFloat(value, maxRayIntensity); return true;
    case kColor: {
      unsigned r = 255, g = 255, b = 255, a = 255;
      // Fewer than three numbers leave the colour as it was; with exactly three, alpha stays 255.
      // The result is true either way, since it reports a known key and not a good value.
      if (std::sscanf(value, "%u %u %u %u", &r, &g, &b, &a) >= 3) {
        color = VuvColor(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a));
      }
      return true;
    }
    case kGodrayCount:
      // No pool holds more god rays than the largest capacity: a count beyond it would only
      // spin through placements that find no free record.
      if (vek_text::SetInt(value, godrayCount, 0)) {
        godrayCount = std::min(godrayCount, int32_t(GodrayManager::kMaxGodrayCapacity));
      }
      return true;
    case kPlacementSpread: vek_text::SetFloat(value, placementSpread); return true;
    default: return false;
  }
}

// Reads no count or spread: those two come only through SetProperty. Keys without a value are
// skipped, so their fields keep what they held.
void GodraySettings::ReadConfig(VekConfig& config) {
  while (effect_items::NextFiniteItem(config, "god-ray class")) {
    if (config.GetCount() == 0) continue;
    const float v = config.GetFloat(0);
    switch (config.GetKey()) {
      case kMinRayLife: minRayLife = v; break;
      case kMaxRayLife: maxRayLife = v; break;
      case kRadius: radius = v; break;
      case kMinRayIntensity: minRayIntensity = v; break;
      case kMaxRayIntensity: maxRayIntensity = v; break;
      case kColor:
        if (config.GetCount() >= 3) {
          using effect_values::ColorByte;
          color = VuvColor(ColorByte(config.GetFloat(0)), ColorByte(config.GetFloat(1)), ColorByte(config.GetFloat(2)),
                           config.GetCount() >= 4 ? ColorByte(config.GetFloat(3)) : uint8_t(255));
        }
        break;
      default: break;
    }
  }
}

// With no manager or a full pool the slot is 0, and the object is still made; the manager's slot
// check then ignores its later calls. The origin is a placeholder until UpdatedWorldMatrix passes
// the real position.
SKEffectObject* GodrayEffectClass::BuildEffect() const {
  GodrayManager* manager = GodrayManager::s_pInstance;
  uint32_t generation = 0;
  const uint32_t slot = manager ? manager->AddGodray(mSettings, VekVector3(0.0f, 0.0f, 0.0f), &generation) : 0;
  return new GodrayEffectObject(slot, generation);
}

void GodrayEffectClass::PlaceGodrays(const VekVector3& position) const {
  GodrayManager* manager = GodrayManager::s_pInstance;
  if (manager == nullptr) return;
  const float spread = 2.0f * mSettings.placementSpread;
  for (int32_t i = 0; i < mSettings.godrayCount; ++i) {
    // Separate statements fix the order of the draws as z, y, x; as constructor arguments their
    // order would be up to the compiler.
    const float uz = VekRandom::_Global.GetFloat();
    const float uy = VekRandom::_Global.GetFloat();
    const float ux = VekRandom::_Global.GetFloat();
    // With placementSpread 10, spread is 20 and a draw of 0.75 moves the god ray 0.25 * 20 = 5
    // units along that axis.
    const VekVector3 offset = VekVector3(ux - 0.5f, uy - 0.5f, uz - 0.5f) * spread;
    // No slot is kept, so these god rays stay until the manager itself drops them.
    manager->AddGodray(mSettings, position + offset, nullptr);
  }
}

GodrayEffectObject::~GodrayEffectObject() {
  if (GodrayManager::s_pInstance != nullptr) GodrayManager::s_pInstance->DeleteGodraySlot(mSlot, mGeneration);
}

void GodrayEffectObject::UpdatedWorldMatrix() {
  if (GodrayManager::s_pInstance != nullptr) {
    GodrayManager::s_pInstance->UpdateGodrayPosition(mSlot, mGeneration, GetWorldMatrix().GetTranslation());
  }
}

// ---- The manager ----

GodrayManager::GodrayManager() : SKEffectManager(kManagerRows[kManagerGodray]) {}

GodrayManager::~GodrayManager() { Cleanup(); }

// The list heads are indices into mGodrays, so they must be reset together with it; -1 is the
// empty list.
void GodrayManager::ClearRecords() {
  mGodrays.clear();
  mGodrays.shrink_to_fit();
  mVisible.clear();
  mVisible.shrink_to_fit();
  mActiveCount = 0;
  mVisibleCount = 0;
  mFreeHead = -1;
  mActiveHead = -1;
}

void GodrayManager::Init() {
  Enable(false);
  mGodrayCapacity = 0;
  mVisibleCapacity = 0;
  mMaxRays = 6;
  mMinRays = 3;
  mVisibleDistance = 80.0f;
  mFadeStartDistance = 70.0f;
  mMaxLength = 40.0f;
  mRayCountRadius = 2.0f;
  mTexture = VekHash("fx_godray").Get();
  mAcrossScale = mAlongScale = 1.5f;
  mTextureDrift = 0.05f;
  mSunTilt = 0.0f;
  // Starts at 1 because a lastShown of 0 means shown now.
  mFrame = 1;
  mTime = mLastChoice = 0.0f;
  ClearRecords();
  PlatformInit();
}

void GodrayManager::Cleanup() {
  PlatformCleanup();
  ClearRecords();
}

// Only the counts are bounded here. The least and greatest ray counts may come in either order, so
// ReadConfig reconciles them once both are read.
void GodrayManager::PlatformReadConfigData(VekConfig& config) {
  if (config.GetCount() == 0) return;
  const float v = config.GetFloat(0);
  switch (config.GetKey()) {
    case kGodrayCapacity: mGodrayCapacity = std::clamp(GodrayCountOf(v), 1u, kMaxGodrayCapacity); break;
    case kVisibleCapacity: mVisibleCapacity = std::clamp(GodrayCountOf(v), 1u, kMaxVisibleCapacity); break;
    case kMaxRaysPerGodray: mMaxRays = std::clamp(GodrayCountOf(v), 1u, kMaxRays); break;
    case kMinRaysPerGodray: mMinRays = std::clamp(GodrayCountOf(v), 1u, kMaxRays); break;
    case kVisibleDistance: mVisibleDistance = v; break;
    case kFadeStartDistance: mFadeStartDistance = v; break;
    case kMaxLength: mMaxLength = v; break;
    case kRayCountRadius: mRayCountRadius = v; break;
    case kTexture: mTexture = VekHash(config.GetString(0)).Get(); break;
    case kTextureScale:
      mAcrossScale = v;
      // A single value changes the across scale alone.
      if (config.GetCount() >= 2) mAlongScale = config.GetFloat(1);
      break;
    case kTextureDrift: mTextureDrift = v; break;
    case kSunTilt: mSunTilt = v * kGodrayDegrees; break;
    default: break;
  }
}

void GodrayManager::ReadConfig(VekConfig& config) {
  ReadSwitchAndSettings(config);
  // A smaller maximum than minimum would count rays past the eight a shown god ray holds.
  mMinRays = std::min(mMinRays, mMaxRays);
  ClearRecords();
  mGodrays.resize(mGodrayCapacity);
  // Chains the fresh records into the free list: a capacity of 3 gives 0, 1, 2, then -1.
  for (uint32_t i = 0; i < mGodrayCapacity; ++i) mGodrays[i].next = i + 1 < mGodrayCapacity ? int32_t(i + 1) : -1;
  mFreeHead = mGodrayCapacity > 0 ? 0 : -1;
  mVisible.resize(mVisibleCapacity);
  PlatformInit();
}

SKEffectClass* GodrayManager::BuildClass(VekConfig& config) const {
  GodrayEffectClass* made = sClassMaker ? sClassMaker(SKEffect::GetReadingFileHash()) : new GodrayEffectClass();
  if (made == nullptr) return nullptr;
  // Starts from the defaults whatever the class maker set, so keys absent from the configuration
  // have known values.
  made->mSettings = GodraySettings{};
  made->mSettings.ReadConfig(config);
  return made;
}

uint32_t GodrayManager::AddGodray(const GodraySettings& settings, const VekVector3& position, uint32_t* generation) {
  // A place that is no number has no ground under it to probe: no god ray stands there.
  if (mFreeHead < 0 || !IsFinite(position)) return 0;
  const int32_t index = mFreeHead;
  Godray& g = mGodrays[size_t(index)];
  // The record's one next field serves both lists, so the free list must move on before next is
  // pointed at the active list.
  mFreeHead = g.next;
  g.next = mActiveHead;
  mActiveHead = index;
  ++mActiveCount;
  g.active = true;
  g.position = position;
  g.end = position;
  // A negative length means the ground has not been probed; ChooseNewGodray does that when it
  // first considers the record.
  g.length = -1.0f;
  // Counts as last shown in frame 1, so a new god ray competes with the age of one not seen since
  // the start.
  g.lastShown = 1;
  // A negative radius would widen rays outward from nothing and count rays below the least.
  g.radius = std::max(0.0f, settings.radius);
  g.minLife = settings.minRayLife;
  g.maxLife = settings.maxRayLife;
  g.minIntensity = settings.minRayIntensity;
  g.maxIntensity = settings.maxRayIntensity;
  g.color = settings.color;
  if (generation) *generation = g.generation;
  // Slot 0 is kept for failure, so record 4 is handed out as slot 5.
  return uint32_t(index) + 1;
}

void GodrayManager::UpdateGodrayPosition(uint32_t slot, uint32_t generation, const VekVector3& position) {
  if (slot < 1 || slot > mGodrays.size()) return;
  Godray& g = mGodrays[slot - 1];
  if (!g.active || g.generation != generation || !IsFinite(position)) return;
  // Moves of up to 0.01 units are ignored, which spares a new ground probe. The stored position
  // stays put too, so slow creeping adds up until it passes the limit.
  if (SquaredLength(position - g.position) <= 0.0001f) return;
  g.position = position;
  g.length = -1.0f;
  if (g.lastShown == 0) {
    for (uint32_t i = 0; i < mVisibleCount; ++i) {
      // A zero dt brings fade and width up to mTime without adding texture drift.
      if (mVisible[i].godray == int32_t(slot - 1)) AnimateVisibleGodray(mVisible[i], mTime, 0.0f);
    }
  }
}

// The generation turns away a holder whose record has since been deleted and perhaps reused. The
// list is singly linked, so the walk is needed to find the predecessor.
void GodrayManager::DeleteGodraySlot(uint32_t slot, uint32_t generation) {
  if (slot < 1 || slot > mGodrays.size()) return;
  const int32_t index = int32_t(slot - 1);
  if (!mGodrays[size_t(index)].active || mGodrays[size_t(index)].generation != generation) return;
  int32_t previous = -1;
  for (int32_t at = mActiveHead; at >= 0; previous = at, at = mGodrays[size_t(at)].next) {
    if (at == index) return DeleteGodray(index, previous);
  }
}

// Fills the gap with the last entry, so order is not kept and a loop that removes must look at the
// same index again.
void GodrayManager::RemoveVisible(uint32_t at) {
  mVisible[at] = mVisible[mVisibleCount - 1];
  --mVisibleCount;
}

// The previous argument must be the record just before index in the active list, or -1 for its
// head. The record's next is overwritten with a free-list link, so a caller walking the list must
// save it first.
void GodrayManager::DeleteGodray(int32_t index, int32_t previous) {
  Godray& g = mGodrays[size_t(index)];
  if (previous >= 0) {
    mGodrays[size_t(previous)].next = g.next;
  } else {
    mActiveHead = g.next;
  }
  g.next = mFreeHead;
  mFreeHead = index;
  --mActiveCount;
  g.active = false;
  // Makes slots handed out for the old god ray stale.
  ++g.generation;
  if (g.lastShown == 0) {
    g.lastShown = mFrame;
    for (uint32_t i = 0; i < mVisibleCount; ++i) {
      if (mVisible[i].godray == index) {
        RemoveVisible(i);
        // One entry at most can match, since ChooseNewGodray passes over records already shown.
        break;
      }
    }
  }
}

VekVector3 GodrayManager::RayDirection(const VekVector3& sunlight, float tilt) {
  // The axis lies level and across the light, so the tilt stays in the vertical plane through it:
  // sunlight along (1, -1, 0) gives the axis (0, 0, 1).
  VekVector3 axis = Normalize(CrossProduct(sunlight, VekVector3(0.0f, 1.0f, 0.0f)));
  // Vertical sunlight leaves no axis across it: tilt about X.
  if (SquaredLength(axis) == 0.0f) axis = VekVector3(1.0f, 0.0f, 0.0f);
  VekMatrix rotation;
  rotation.SetRotateArbitraryAxis(tilt, axis);
  return rotation.ApplyRotation(sunlight);
}

void GodrayManager::Update(float dt) {
  if (mActiveCount == 0) return;
  mTime += dt;
  // Steps over 0 when the counter wraps, since that value in lastShown would mark a retired god
  // ray as shown.
  if (++mFrame == 0) ++mFrame;
  mRayDirection = RayDirection(VuvRenderer::GetSunlightDirection(), mSunTilt);
  // Restarts the random sequence from the clock: mTime 2.0 gives the seed 8198.
  mRandom.SetState(GodrayCountOf(4099.0f * mTime));

  for (uint32_t i = 0; i < mVisibleCount;) {
    VisibleGodray& shown = mVisible[i];
    // A count still at zero means no drawing since the last update. Retiring stamps the current
    // frame, so the god ray's age, and with it its chance of being chosen again, starts from
    // nothing.
    if (shown.drawnCount == 0) {
      mGodrays[size_t(shown.godray)].lastShown = mFrame;
      RemoveVisible(i);
      continue;
    }
    AnimateVisibleGodray(shown, mTime, dt);
    shown.drawnCount = 0;
    ++i;
  }

  if (mVisibleCount < mVisibleCapacity && mTime > mLastChoice + kChoiceInterval) {
    const int32_t chosen = ChooseNewGodray();
    if (chosen >= 0) {
      VisibleGodray& shown = CreateVisibleGodray(chosen);
      // Lets the new god ray pass the next update's check even if it has not been drawn by then.
      shown.drawnCount = 1;
      AnimateVisibleGodray(shown, mTime, dt);
    }
    // Set even when nothing was chosen, so that a fruitless search over the whole active list is
    // not repeated each frame.
    mLastChoice = mTime;
  }
  if (mVisibleCount > 0) mSunColor = VuvRenderer::GetSunColor();
}

// Returns the active record with the best score, or -1. The score is the number of frames since it
// was last shown, capped, then lowered for each shown god ray nearby.
int32_t GodrayManager::ChooseNewGodray() {
  if (mVisibleCount >= mActiveCount) return -1;
  int32_t best = -1;
  uint32_t bestScore = 0;
  const CameraManager& cameras = CameraManager::Instance();
  const int views = std::clamp(cameras.GetNumCameras(), 0, CameraManager::kMaxViews);
  const float visibleSq = mVisibleDistance * mVisibleDistance;
  int32_t previous = -1;
  for (int32_t at = mActiveHead; at >= 0;) {
    Godray& g = mGodrays[size_t(at)];
    // Saved now because DeleteGodray below relinks the record into the free list.
    const int32_t next = g.next;
    if (g.lastShown == 0) {
      previous = at, at = next;
      continue;
    }
    if (g.length < 0.0f) {
      CollisionObject* hit = nullptr;
      const float f =
          CollisionManager::RayHit(g.position, mRayDirection, mMaxLength, hit, nullptr, nullptr, 0, kGodrayGroundMask, false);
      const float length = mMaxLength * f;
      // Written as a negation so that a length that is not a number is dropped as well. The record
      // is deleted for good, not just passed over.
      if (!(length > 0.0f)) {
        DeleteGodray(at, previous);
        at = next;  // previous stays: the deleted record left the list
        continue;
      }
      g.length = std::min(length, mMaxLength);
      g.end = g.position + mRayDirection * g.length;
    }
    // Unsigned subtraction gives the right age even after mFrame has wrapped.
    const uint32_t age = mFrame - g.lastShown;
    bool seen = false;
    // A score cannot exceed the age, so a younger god ray than the best score is spared the camera
    // tests.
    if (age >= bestScore) {
      for (int v = 0; v < views && !seen; ++v) {
        const VuvCamera& camera = cameras.GetViewCamera(v);
        float nearDist = 0.0f, farDist = 0.0f, width = 0.0f, height = 0.0f;
        camera.GetFrustum(nearDist, farDist, width, height);
        const VekVector3& Z = camera.GetMatrix().GetZAxis();
        const VekVector3& P = camera.GetMatrix().GetTranslation();
        const float d = -DotProduct(Z, mRayDirection);
        const float c = nearDist - DotProduct(Z, P);
        // Comparing -DotProduct(Z, x) with c asks whether x lies at least nearDist deep in the
        // view. The sign of d tells which end is deeper: that end must pass the near plane, while
        // the other must be within mVisibleDistance.
        const bool candidate = d >= 0.0f ? SquaredLength(g.position - P) <= visibleSq && -DotProduct(Z, g.end) >= c
                                         : SquaredLength(g.end - P) <= visibleSq && -DotProduct(Z, g.position) >= c;
        // The sphere round the midpoint with half the length as radius just encloses the ray's
        // centre line.
        if (candidate) seen = camera.ClassifySphere((g.position + g.end) * 0.5f, g.length * 0.5f, -1.0f) != -1;
      }
    }
    if (seen) {
      uint32_t score = std::min(age, kGodrayMaxScore);
      for (uint32_t i = 0; i < mVisibleCount; ++i) {
        const float q = SquaredLength(mGodrays[size_t(mVisible[i].godray)].position - g.position);
        // At 10 units q is 100 and the factor 0.75, so 1800 becomes 1350; a second neighbour as
        // close makes it 1012.
        if (q < kCrowdingRadiusSq) score = GodrayCountOf(float(score) * (1.0f - q * 0.0025f));
      }
      // Ties keep the earlier record, and a score of 0 is not chosen.
      if (score > bestScore) {
        best = at;
        bestScore = score;
      }
    }
    previous = at, at = next;
  }
  return best;
}

// The caller must have checked that mVisible has room, as Update does.
GodrayManager::VisibleGodray& GodrayManager::CreateVisibleGodray(int32_t godray) {
  VisibleGodray& shown = mVisible[mVisibleCount++];
  Godray& g = mGodrays[size_t(godray)];
  g.lastShown = 0;
  shown.godray = godray;
  shown.startTime = mTime;
  shown.fadeIn = 0.0f;
  shown.drawnCount = 0;
  // The rays are not cleared: each new ray leaves room for the width its slot's previous ray
  // left (0 in a record never used).
  float n = float(mMaxRays);
  if (!(g.radius > mRayCountRadius) && mRayCountRadius > 0.0f) {
    // Smaller god rays get a lower upper count: radius 1 with mRayCountRadius 2 and limits 3 to 6
    // gives 4.5, cut to 4.
    n = std::trunc(g.radius / mRayCountRadius * float(mMaxRays - mMinRays) + float(mMinRays));
  }
  // The 0.99 lets the upper count itself come up: for 3 to 4 the value runs from 3 towards 4.99
  // before it is cut.
  const float count = std::trunc((n - float(mMinRays) + 0.99f) * Draw() + float(mMinRays));
  shown.rayCount = std::clamp(GodrayCountOf(count), 1u, kMaxRays);
  for (uint32_t i = 0; i < shown.rayCount; ++i) {
    CreateRay(shown, i);
    // Backdates each ray by up to 0.7 of its life, so the bundle does not brighten and fade in
    // step.
    shown.rays[i].startTime -= 0.7f * Draw() * shown.rays[i].life;
  }
  return shown;
}

void GodrayManager::CreateRay(VisibleGodray& shown, uint32_t index) {
  const Godray& g = mGodrays[size_t(shown.godray)];
  Ray& ray = shown.rays[index];
  ray.startTime = mTime;
  ray.life = g.minLife + (g.maxLife - g.minLife) * Draw();
  const float u2 = Draw();
  // Squaring the draw favours the rim: 0.5 gives 0.75 of the reach. The old width is read here, so
  // it may be cleared only further down.
  const float r = (g.radius - ray.width) * (1.0f - u2 * u2);
  float s = 0.0f, c = 1.0f;
  VekMath::SinCos(&s, &c, kGodrayTwoPi * Draw());
  ray.offsetX = r * c;
  ray.offsetZ = r * s;
  ray.baseWidth = (0.5f * g.radius - 0.1f) * Draw() + 0.1f;
  ray.intensity = g.minIntensity + (g.maxIntensity - g.minIntensity) * Draw();
  ray.alongOffset = Draw();
  ray.acrossOffset = Draw();
  ray.width = 0.0f;
  ray.alpha = 0.0f;
}

bool GodrayManager::AnimateVisibleGodray(VisibleGodray& shown, float time, float dt) {
  if (time - shown.startTime < 1.0f) shown.fadeIn = time - shown.startTime;
  for (uint32_t i = 0; i < shown.rayCount; ++i) {
    Ray& ray = shown.rays[i];
    // A life of zero or less counts as already over, which avoids the division and renews the ray
    // on each call.
    float phase = ray.life > 0.0f ? (time - ray.startTime) / ray.life : 1.0f;
    if (!(phase < 1.0f)) {
      CreateRay(shown, i);
      phase = 0.0f;
    }
    // Rises until 0.4, holds until 0.6, then falls: phases 0.2 and 0.8 both give 0.5. Both ends
    // are at zero, so a ray is dark when CreateRay moves it.
    const float e = phase < 0.4f ? 2.5f * phase : phase <= 0.6f ? 1.0f : 2.5f * (1.0f - phase);
    ray.alpha = ray.intensity * e;
    // Width runs only between half and all of baseWidth, while alpha goes down to nothing.
    ray.width = ray.baseWidth * (0.5f + 0.5f * e);
    // The factor 2 * draw - 1 can take either sign, so the texture wanders to and fro instead of
    // scrolling one way.
    ray.alongOffset += dt * mTextureDrift * (2.0f * Draw() - 1.0f);
    ray.acrossOffset += dt * mTextureDrift * (2.0f * Draw() - 1.0f);
  }
  return true;
}
