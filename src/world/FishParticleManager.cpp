/*
 * Simulates and draws small fish from a fixed pool, with their types in a static table. The frame
 * update ages and moves the active fish, points the cursor at an inactive one and may spawn
 * another, which goes through Spawn, TakeFish and RespawnFish. Drawing feeds back into the
 * simulation: Render zeroes the unseen time that Update adds up, so a fish that stays out of view
 * is freed. Setup has an order: Create clears the table, then come the type count, the types and
 * PlatformInit.
 */
#include "world/FishParticleManager.h"

#include <algorithm>
#include <cstring>

#include "core/PerformanceTimer.h"
#include "core/VekHash.h"
#include "core/VekMath.h"
#include "core/VekQuaternion.h"
#include "core/VekRandom.h"
#include "render/SKRenderer.h"
#include "render/VuvLodData.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/shaders/pcVuvShader.h"
#include "world/AmbientLife.h"
#include "world/VuvTerrain.h"
#include "world/VuvWater.h"

FishParticleManager* FishParticleManager::sInstance = nullptr;
FishParticleType FishParticleManager::sFishTypes[kMaxTypes] = {};
int FishParticleManager::sNumFishTypes = 0;

namespace {

constexpr float kFishPi = 3.14159265f;
constexpr float kFishTwoPi = 6.2831853f;
constexpr uint32_t kParticleShader = VekHash("Particle").Get();
constexpr uint32_t kFloatFormat = 0x282;
constexpr uint32_t kCompressedFormat = 0x9282;
// Fish are budgeted by no level-of-detail class.
const VuvLodData kFishNoLodData{};
PerformanceTimer sFishies("Fishies", 0, -1.0f, VuvColor::BLACK);

// The orientation of the matrix turned by v, at the position.
VekMatrix Turned(const VekMatrix& m, const VekVector3& v, const VekVector3& position) {
  VekQuaternion q(m);
  RotateByVector(q, v);
  return VekMatrix(q, position);
}

float Ground(const VekVector3& p) { return VuvTerrain::GetInterpolatedHeight(p.x, p.z); }

// One subtraction is enough as long as a step stays under a full turn; at the swimming rate of 12
// radians per second that means dt below about 0.52 s.
void WrapPhase(float& phase) {
  if (phase > kFishTwoPi) phase -= kFishTwoPi;
}

}  // namespace

// --- FishParticle -----------------------------------------------------------------------------

FishParticle::FishParticle() : VuvSceneObject(&kFishNoLodData) {
  std::memset(static_cast<void*>(&mMatrix), 0, sizeof mMatrix);
  std::memset(static_cast<void*>(&mSwimMatrix), 0, sizeof mSwimMatrix);
}

void FishParticle::Free() {
  mActive = false;
  Deactivate();
}

void FishParticle::RespawnFish(const VekVector3& position, const FishParticleType& type,
                               FishState state) {
  // The fish keeps its own copy, so later table changes do not reach it; the copied shader pointer
  // borrows the table's reference and adds none.
  mType = type;
  VekQuaternion q;
  RotateByVector(q, VekVector3(0.0f, kFishTwoPi * VekRandom::GetGlobalFloat(), 0.0f));
  mMatrix = VekMatrix(q, position);
  mSwimMatrix = mMatrix;
  mState = state;
  mPhase = kFishTwoPi * VekRandom::GetGlobalFloat();
  if (state == kFloating) {
    // A quarter roll onto the side.
    mMatrix = Turned(mMatrix, VekVector3(0.0f, 0.0f, kFishPi / 2.0f), position);
    mSwimMatrix = mMatrix;
    mVelocity = VekVector3(0.0f, 0.15f + 0.15f * VekRandom::GetGlobalFloat(), 0.0f);
  } else {
    mVelocity = mSwimMatrix.GetZAxis() * 3.0f;
  }
  mActive = true;
  mTimeSinceDrawn = 0.0f;
  mTurnAngle = 0.0f;
  mRising = true;
  // Starts above the 2 s threshold in UpdateSwimmingFish, so the first obstacle draws a new turn
  // angle instead of reusing the zero set above.
  mTurnTimer = 3.0f;
  SetRenderRadius(mType.mSize);
  SetRenderPos(position);
  Activate();
}

// Steers mSwimMatrix, the true course, by testing the water one body length ahead, then derives
// mMatrix from it with the tail-beat sway added. Keeping the two apart stops the sway from
// building up in the course.
bool FishParticle::UpdateSwimmingFish(float dt) {
  const float s = mType.mSize;
  VekVector3 pos = mSwimMatrix.GetTranslation();
  const VekVector3 probe = pos + mSwimMatrix.GetZAxis() * s;
  mPhase += 12.0f * dt;
  WrapPhase(mPhase);
  float w = 0.0f;
  const bool water = VuvWater::GetWaterHeight(probe, w);
  const float g = Ground(probe);
  const float below = (probe.y - 0.5f * s) - g;
  const float above = w - (probe.y + 0.5f * s);
  // The two clearances add up to the water depth minus the body size. With size 1, ground 2 and
  // surface 5, a probe at 2.2 has below = -0.3, so the fish is moved to mid-water at 3.5.
  if (water && (below < 0.0f || above < 0.0f)) pos.y = (g + w) / 2.0f;
  bool turned = false;
  if (below + above < 0.0f || !water) {
    const float g0 = Ground(pos);
    // Shallow water alone is no reason to turn: where the bed ahead is no higher than here the
    // fish swims on. Without water ahead it turns regardless.
    if (g0 < g || !water) {
      // A new angle, 11.25 to 45 degrees to either side, is drawn only after more than 2 s without
      // a turn. Until then the old one is applied again on each blocked frame, so the fish keeps
      // turning one way rather than jittering left and right.
      if (mTurnTimer > 2.0f) {
        mTurnAngle = kFishPi / 16.0f + 0.375f * (kFishPi / 2.0f) * VekRandom::GetGlobalFloat();
        if (VekRandom::GetGlobalFloat() < 0.5f) mTurnAngle = -mTurnAngle;
      }
      mSwimMatrix = Turned(mSwimMatrix, VekVector3(0.0f, mTurnAngle, 0.0f), pos);
      if (mTurnAngle > 0.0001f || mTurnAngle < -0.0001f) mTurnTimer = 0.0f;
      mVelocity = mSwimMatrix.GetZAxis() * Length(mVelocity);
      turned = true;
    }
  }
  if (!turned) mTurnTimer += dt;
  pos += mVelocity * dt;
  mSwimMatrix.SetTranslation(pos);
  const float wiggle = VekMath::Sin(mPhase);
  const VekVector3 swayed = pos + mSwimMatrix.GetXAxis() * (0.07f * s * wiggle);
  mMatrix = Turned(mSwimMatrix, VekVector3(0.0f, (kFishPi / 8.0f) * wiggle, 0.0f), swayed);
  SetRenderPos(swayed);
  return true;
}

// Runs in two stages split by mRising: straight up at the spawn velocity until the surface is
// reached, then bobbing, spinning and drifting with the flow. Where there is no water the pose is
// left unchanged.
bool FishParticle::UpdateFloatingFish(float dt) {
  const float s = mType.mSize;
  VekVector3 pos = mMatrix.GetTranslation();
  mPhase += 2.0f * dt;
  WrapPhase(mPhase);
  float w = 0.0f;
  VekVector3 flow(0.0f, 0.0f, 0.0f);
  if (!VuvWater::GetWaterHeightAndVelocity(pos, w, flow)) return true;
  // Still water gives no flow: the fish neither drifts nor probes ahead.
  if (!(SquaredLength(flow) > 0.0f)) flow = VekVector3(0.0f, 0.0f, 0.0f);
  if (mRising && pos.y < w) {
    pos += mVelocity * dt;
    mMatrix.SetTranslation(pos);
    SetRenderPos(pos);
    return true;
  }
  if (mRising) {
    mRising = false;
    mVelocity = VekVector3(0.0f, 0.0f, 0.0f);
    mSpin = VekVector3(0.125f * (0.5f - VekRandom::GetGlobalFloat()), 0.0f, 0.0f);
  }
  const VekVector3 probe = pos + Normalize(flow) * s;
  float wp = 0.0f;
  if (!VuvWater::GetWaterHeight(probe, wp) || Ground(probe) > wp) {
    Free();
    return true;
  }
  // The height is set from the surface, not added to, so the bob of 1% of the size does not
  // accumulate.
  pos.y = w + 0.01f * s * VekMath::Sin(mPhase);
  pos += flow * dt;
  mMatrix = Turned(mMatrix, mSpin, pos);
  // With both matrices equal BuildStrip finds the heading along the drawn Z axis, so a floating
  // body is straight.
  mSwimMatrix = mMatrix;
  SetRenderPos(pos);
  return true;
}

void FishParticle::Render(uint8_t, float, uint32_t) {
  // Reset before the shader test, so a fish without a shader still counts as seen and keeps its
  // place in the pool.
  mTimeSinceDrawn = 0.0f;
  // A type set after the shaders were made has none: nothing is drawn.
  if (mType.mShader == nullptr) return;
  AmbientLife::MeshVertex strip[kStripVertices];
  BuildStrip(strip);
  pcVuvPrimitive* prim = AmbientLife::MakeMeshPrimitive(pcVuvPrimitive::kTriangleStrip, strip,
                                                        kStripVertices, mType.mSize);
  if (prim == nullptr) return;
  VuvRenderer::pcRenderPrimitive(prim, mType.mShader, mMatrix, VuvColor::WHITE, 0x1000010, nullptr,
                                 0, nullptr, false);
  prim->Release();
}

void FishParticle::BuildStrip(AmbientLife::MeshVertex (&out)[kStripVertices]) const {
  const float h = 0.5f * mType.mSize;
  const VekVector3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
  // The heading in the drawn frame: the tail bends by the wiggle.
  const VekVector3 F = mMatrix.GetInverseFast().ApplyRotation(mSwimMatrix.GetZAxis());
  VekVector3 p[14];
  // The three front columns follow the heading F while the tail column stays on the drawn Z axis,
  // which makes the bend. For size 2 and no bend they lie at 1, 0.334, -0.332 and -1, with rows at
  // heights 0.5, 0 and -0.5.
  p[0] = Y * (0.5f * h) + F * h;
  p[1] = p[0] - F * (0.666f * h);
  p[2] = p[1] - F * (0.666f * h);
  p[3] = Y * (0.5f * h) - Z * h;
  for (int c = 0; c < 4; ++c) {
    p[4 + c] = p[c];
    p[4 + c].y = 0.0f;
    p[8 + c] = p[c] - Y * h;
  }
  p[5] += X * (0.1f * h);
  p[6] += X * (0.1f * h);
  p[12] = p[5] - X * (0.2f * h);  // 5' and 6': the bulge on the other side
  p[13] = p[6] - X * (0.2f * h);
  static constexpr float kU[4] = {0.0f, 0.333f, 0.666f, 1.0f};
  // Repeated indices give triangles without area, which carry the single strip from one run of
  // faces to the next.
  static constexpr uint8_t kOrder[kStripVertices] = {
      0, 4, 1, 5, 2, 6, 6, 10, 5, 9, 4, 8, 4, 9, 12, 10, 13, 13, 2, 12,
      1, 4, 0, 0, 11, 11, 7, 10, 6, 6, 2, 7, 3, 7, 2, 13, 13, 10, 7, 11};
  for (int i = 0; i < kStripVertices; ++i) {
    const int k = kOrder[i];
    const int grid = k == 12 ? 5 : k == 13 ? 6 : k;
    out[i] = AmbientLife::MeshVertex{p[k], kU[grid % 4], 0.5f * float(grid / 4)};
  }
}

// --- FishParticleManager ----------------------------------------------------------------------

FishParticleManager::FishParticleManager() : mNextFree(&mFish[0]) {}

FishParticleManager::~FishParticleManager() { DeactivateThread(); }

bool FishParticleManager::Create() {
  if (sInstance != nullptr) return false;
  sInstance = new FishParticleManager();
  sInstance->ActivateThread(0, kThreadFrame);
  for (FishParticleType& type : sFishTypes) type = FishParticleType{};
  sNumFishTypes = 0;
  return true;
}

bool FishParticleManager::Destroy() {
  if (sInstance == nullptr) return false;
  PlatformCleanup();
  delete sInstance;
  sInstance = nullptr;
  return true;
}

bool FishParticleManager::CreateClient() { return true; }

void FishParticleManager::SetNumFishTypes(int n) { sNumFishTypes = std::clamp(n, 0, kMaxTypes); }

void FishParticleManager::SetFishType(int index, float size, const char* texture) {
  if (index < 0 || index >= sNumFishTypes || texture == nullptr) return;
  sFishTypes[index].mSize = size;
  sFishTypes[index].mTextureHash = VekHash(texture).Get();
}

int FishParticleManager::GetActiveCount() const {
  int n = 0;
  for (const FishParticle& fish : mFish) n += fish.IsActive();
  return n;
}

FishParticle* FishParticleManager::TakeFish() {
  FishParticle* fish = mNextFree;
  if (fish == nullptr) return nullptr;
  for (FishParticle& other : mFish) {
    // The scan runs to the end, so the last match wins: with 3, 7 and 12 free and the cursor on
    // 12, 12 is handed out and 7 is next. The handed-out fish is excluded by address because it
    // may still be inactive.
    if (!other.IsActive() && &other != fish) mNextFree = &other;
  }
  return fish;
}

void FishParticleManager::SpawnSwimmingFish(const VekVector3& centre, float radius, int count) {
  if (sInstance != nullptr) sInstance->Spawn(centre, radius, count, FishParticle::kSwimming);
}

void FishParticleManager::SpawnFloatingFish(const VekVector3& centre, float radius, int count) {
  if (sInstance != nullptr) sInstance->Spawn(centre, radius, count, FishParticle::kFloating);
}

void FishParticleManager::Spawn(const VekVector3& centre, float radius, int count,
                                FishParticle::FishState state) {
  const int n = sNumFishTypes;
  if (n == 0) return;
  for (int i = 0; i < count; ++i) {
    FishParticle* fish = TakeFish();
    if (fish == nullptr) continue;
    const float a = VekRandom::GetGlobalFloat();
    const float b = VekRandom::GetGlobalFloat();
    const VekVector3 d = Normalize(VekVector3(0.5f - b, 0.0f, 0.5f - a));
    const float r = VekRandom::GetGlobalFloat();
    float sum = 0.0f;
    // Picks a type with equal chance by a running sum: with three types and r = 0.5 the sums 0.333
    // and 0.667 select k = 2. If a swimming fish finds no usable water there, k = 3 is tried at a
    // new distance in the same direction; after the last type the fish is left as it was.
    for (int k = 1; k <= n; ++k) {
      sum += 1.0f / float(n);
      if (r > sum) continue;
      VekVector3 p = centre + d * (radius * VekRandom::GetGlobalFloat());
      if (state == FishParticle::kFloating) {
        fish->RespawnFish(p, sFishTypes[k - 1], state);
        break;
      }
      // A swimming fish needs water deeper than the ground; the next type gets a new point.
      float w = 0.0f;
      if (VuvWater::GetWaterHeight(p, w)) {
        const float g = Ground(p);
        if (g < w) {
          p.y = (g + w) / 2.0f;
          fish->RespawnFish(p, sFishTypes[k - 1], state);
          break;
        }
      }
    }
  }
}

bool FishParticleManager::Update(float dt) {
  if (sNumFishTypes == 0) return true;
  sFishies.Start();
  int free = 0;
  for (FishParticle& fish : mFish) {
    if (fish.IsActive()) {
      fish.mTimeSinceDrawn += dt;
      if (fish.mTimeSinceDrawn > kMaxUnseenTime) {
        fish.Free();
      } else if (fish.mState == FishParticle::kSwimming) {
        fish.UpdateSwimmingFish(dt);
      } else {
        fish.UpdateFloatingFish(dt);
      }
    }
    // Tested again rather than as an else branch, because the code above can free the fish; it
    // then counts as free in this same frame.
    if (!fish.IsActive()) {
      mNextFree = &fish;
      ++free;
    }
  }
  AmbientLife::FlatView view;
  // Without a view, or with a camera looking straight up or down, no fish this frame.
  if (free > kPoolSize / 2 && AmbientLife::RandomFlatView(view)) {
    SpawnSwimmingFish(view.position + view.forward * 35.0f, 10.0f, 1);
  }
  sFishies.Stop();
  return true;
}

void FishParticleManager::PlatformInit() {
  if (SKRenderer::sNoRender) return;
  const uint32_t format = VuvRenderer::pcGetGeometryMode() == 0 ? kFloatFormat : kCompressedFormat;
  for (int i = 0; i < sNumFishTypes; ++i) {
    sFishTypes[i].mShader = pcVuvShader::Create(kParticleShader, format, &sFishTypes[i].mTextureHash,
                                                1, 0x50002, VuvColor::WHITE, VuvColor::BLACK);
  }
}

void FishParticleManager::PlatformCleanup() {
  for (int i = 0; i < sNumFishTypes; ++i) {
    if (sFishTypes[i].mShader != nullptr) sFishTypes[i].mShader->Release();
    sFishTypes[i].mShader = nullptr;
  }
  // Cleared last because the loop above depends on it; at 0 both Update and Spawn return at once
  // until types are set again.
  sNumFishTypes = 0;
}
