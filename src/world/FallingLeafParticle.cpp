/*
 * Moves and draws one pooled leaf. A respawn stores a heading in a base matrix; fluttering and
 * spinning rebuild the orientation from it each frame, so their rotation never accumulates, while
 * the position carries on from the current matrix. Push and wind are applied after that motion,
 * and ground leaves are then snapped to the terrain. Update adds to an unseen timer that Render
 * clears, so a leaf lives on only while it is drawn. The active flag guards both the shared
 * in-flight count and the notice to the spawner.
 */
#include "world/FallingLeafParticle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/PerformanceTimer.h"
#include "core/VekMath.h"
#include "core/VekQuaternion.h"
#include "core/VekRandom.h"
#include "render/SKRenderer.h"
#include "render/VuvLodData.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/pcVuvShader.h"
#include "world/AmbientLife.h"
#include "world/LeafParticleManager.h"
#include "world/LeafSpawner.h"
#include "world/VuvTerrain.h"

namespace {

constexpr float kLeafTwoPi = 6.2831853f;
constexpr uint32_t kLeafDrawNow = 0x200;
const VekVector3 kGravityVelocity(0.0f, -0.5f, 0.0f);
const VekBox kCompressedBox(-0.25f, -0.25f, -0.25f, 0.25f, 0.25f, 0.25f);
// Falling leaves are budgeted by no level-of-detail class.
const VuvLodData kLeafNoLodData{};
PerformanceTimer sLeafEffectRender("LeafEffectRender", 0, -1.0f, VuvColor::BLACK);

// The corners of the square: position signs along X and Z, u, v.
struct SquareCorner {
  float x, z, u, v;
};
// Strip order: corners 0-1-2 and 1-2-3 form two triangles sharing a diagonal; u follows Z and v
// follows X.
constexpr SquareCorner kSquare[4] = {{-1, -1, 0, 0}, {-1, 1, 1, 0}, {1, -1, 0, 1}, {1, 1, 1, 1}};

}  // namespace

FallingLeafParticle::FallingLeafParticle() : VuvSceneObject(&kLeafNoLodData) {
  std::memset(static_cast<void*>(&mMatrix), 0, sizeof mMatrix);
  std::memset(static_cast<void*>(&mBaseMatrix), 0, sizeof mBaseMatrix);
  PlatformInit();
}

int FallingLeafParticle::sInFlight = 0;

FallingLeafParticle::~FallingLeafParticle() {
  if (mActive) --sInFlight;
  PlatformCleanup();
}

// The old spawner is told before mSpawner is overwritten. The spawner is held as a plain pointer
// and called when the leaf ends, so it must outlive the flight.
void FallingLeafParticle::RespawnLeaf(const VekVector3& position, LeafSpawner* spawner,
                                      LeafState state) {
  // A full pool hands out a leaf in flight: its spawner stops counting it now.
  if (mActive && mSpawner != nullptr) mSpawner->DeactivateLeaf();
  mTimeSinceDrawn = 0.0f;
  mGroundHeight = VuvTerrain::GetHoleHeight(position.x, position.z);
  mFlutterVelocity = VekVector3(0.0f, 0.0f, 0.0f);
  mVelocity = VekVector3(0.0f, 0.0f, 0.0f);
  mWind = VekVector3(0.0f, 0.0f, 0.0f);
  VekQuaternion q;
  RotateByVector(q, VekVector3(0.0f, kLeafTwoPi * VekRandom::GetGlobalFloat(), 0.0f));
  mMatrix = VekMatrix(q, position);
  mBaseMatrix = mMatrix;
  // A recycled leaf is still counted from its earlier launch, so only an inactive one adds to the
  // count.
  if (!mActive) ++sInFlight;
  mActive = true;
  SetRenderRadius(0.125f);
  SetRenderPos(position);
  if (!IsSceneActive()) Activate();
  mPhase = kLeafTwoPi * VekRandom::GetGlobalFloat();
  mVariation = VekRandom::GetGlobalFloat();
  mState = state;
  // kRandom is never kept as a state: about one leaf in five spins and the rest flutter.
  if (state == kRandom) mState = VekRandom::GetGlobalFloat() < 0.2f ? kSpin : kFlutter;
  mSpawner = spawner;
  if (LeafParticleManager* manager = LeafParticleManager::GetInstance()) {
    manager->GetSound().Play(&position, nullptr, false, true);
  }
}

// The lift depends on the full length of w, so a level push also raises the leaf: w = (3, 0, 4)
// adds (2.7, 2, 3.6).
void FallingLeafParticle::AddWindVelocity(const VekVector3& w) {
  mVelocity += w * 0.9f;
  mVelocity += VekVector3(0.0f, 0.4f * Length(w), 0.0f);
}

// The sine of twice the phase drives both the rocking angle and the sideways sway, and a larger
// variation strengthens both. It also repeats cleanly when Update wraps the phase at two pi.
void FallingLeafParticle::DoFlutterUpdate(float dt) {
  const float r = mVariation;
  const float s = VekMath::Sin(2.0f * mPhase);
  VekVector3 p = mMatrix.GetTranslation();
  VekQuaternion q(mBaseMatrix);
  RotateByVector(q, VekVector3(0.0f, 0.0f, s * r * kAngleMultiplier));
  if (r < 0.15f) {
    // A few leaves also turn about their own vertical axis.
    float sn = 0.0f;
    float cs = 1.0f;
    // The quaternion takes half the angle, hence the 0.5: with r = 0.1 the leaf turns 9 radians
    // per unit of phase, backwards.
    VekMath::SinCos(&sn, &cs, 0.5f * 10.0f * (r - 1.0f) * mPhase);
    q = q * VekQuaternion(0.0f, sn, 0.0f, cs);
  }
  mMatrix = VekMatrix(q, p);
  const VekVector3 sway = mMatrix.GetXAxis() * (-1.8f * s);
  const float k = std::fabs(r * s);
  mFlutterVelocity = Interpolate(kGravityVelocity, sway, k);
  p += mFlutterVelocity * dt;
  mMatrix.SetTranslation(p);
}

bool FallingLeafParticle::Update(float dt) {
  if (!mActive) return true;
  mTimeSinceDrawn += dt;
  const float r = mVariation;
  if (mState == kFlutter) {
    DoFlutterUpdate(dt);
  } else if (mState == kSpin) {
    VekVector3 p = mMatrix.GetTranslation();
    VekQuaternion q(mBaseMatrix);
    // With r = 0.5 this gives 2.5 turns per second, sinking at 1.5 m/s and drifting at 0.45 m/s.
    RotateByVector(q, VekVector3(mPhase * kLeafTwoPi * (2.0f + r), 0.0f, 0.0f));
    mMatrix = VekMatrix(q, p);
    p -= VekVector3(0.0f, (1.0f + r) * dt, 0.0f);
    // The drift uses the base matrix, whose Z axis stays level; the spinning matrix would swing it
    // up and down.
    p += mBaseMatrix.GetZAxis() * ((0.3f + 0.3f * r) * dt);
    mMatrix.SetTranslation(p);
  }
  mPhase += dt;
  // One subtraction is enough for ordinary frame times and keeps the wind factor below from going
  // negative.
  if (mPhase > kLeafTwoPi) mPhase -= kLeafTwoPi;
  VekVector3 pos = mMatrix.GetTranslation();
  const VekVector3 carry = mVelocity + mWind;
  if (Length(carry) > 0.1f) {
    // Wind turns the leaf most at the start of a phase cycle: the factor falls from 16 through 8
    // at half way to 0.
    const VekVector3 c = mVelocity + mWind * (16.0f * (1.0f - mPhase / kLeafTwoPi));
    const VekVector3 axis = CrossProduct(c * kLeafTwoPi, VekVector3(0.0f, 1.0f, 0.0f));
    VekQuaternion q(mMatrix);
    // The axis is level and perpendicular to the movement; the inverse matrix brings it into the
    // leaf's own frame, in which the rotation is applied.
    RotateByVector(q, mMatrix.GetInverseFast().ApplyRotation(axis));
    pos += carry * dt;
    mMatrix = VekMatrix(q, pos);
    // The push decays; a long frame stops it rather than reversing it.
    mVelocity = mVelocity * std::max(0.0f, 1.0f - 2.0f * dt);
    // The leaf has been carried sideways, so the height that decides its end is sampled again once
    // the push is nearly spent.
    if (Length(mVelocity) <= 0.1f) mGroundHeight = VuvTerrain::GetHoleHeight(pos.x, pos.z);
  }
  // Held 0.1 m above the terrain, a ground leaf cannot meet the height test below and ends only by
  // going unseen.
  if (mState == kGround) {
    VekVector3 p = mMatrix.GetTranslation();
    mGroundHeight = VuvTerrain::GetHoleHeight(p.x, p.z);
    p.y = mGroundHeight + 0.1f;
    mMatrix.SetTranslation(p);
    pos = p;
  }
  SetRenderPos(pos);
  if (pos.y < mGroundHeight - 0.5f || mTimeSinceDrawn > kMaxOffscreenTime) End();
  return true;
}

// mSpawner keeps its value, but with mActive cleared a later respawn does not tell the spawner a
// second time.
void FallingLeafParticle::End() {
  Deactivate();
  if (mActive) --sInFlight;
  mActive = false;
  if (mSpawner != nullptr) mSpawner->DeactivateLeaf();
}

// A variation of 0 to 1 gives 102 to 255, so no leaf is black; 0.5 gives 178.
uint8_t FallingLeafParticle::GreyOf(float variation) {
  return static_cast<uint8_t>(static_cast<int32_t>(255.0f * (0.4f + 0.6f * variation)));
}

void FallingLeafParticle::Render(uint8_t, float, uint32_t) {
  // Cleared before the shader test, so a leaf without a shader still counts as seen.
  mTimeSinceDrawn = 0.0f;
  if (mShader == nullptr) return;  // no particle shader kind: nothing to draw with
  const uint8_t g = GreyOf(mVariation);
  const VuvColor color(g, g, g, 255);
  sLeafEffectRender.Start();
  pcVuvPrimitive* prim = VuvRenderer::pcGetGeometryMode() == 0
                             ? CreateGeometry(kHalfSize, color)
                             : CreateCompressedGeometry(kHalfSize, color);
  if (prim != nullptr) {
    VuvRenderer::pcRenderPrimitive(prim, mShader, mMatrix, VuvColor::WHITE, kLeafDrawNow, nullptr, 0,
                                   nullptr, false);
    prim->Release();
  }
  sLeafEffectRender.Stop();
}

pcVuvPrimitive* FallingLeafParticle::CreateGeometry(float s, VuvColor color) {
  pcVuvPrimitive* prim =
      pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, kFloatFormat, 24, 4, 0, false);
  if (prim == nullptr) return nullptr;
  auto* out = static_cast<uint8_t*>(prim->BeginVertexData());
  const uint8_t bgra[4] = {color.b, color.g, color.r, color.a};
  // If no vertex memory is returned the loop is skipped, yet EndVertexData still runs and the
  // primitive is returned unfilled.
  for (int i = 0; out != nullptr && i < 4; ++i, out += 24) {
    const float pos[3] = {kSquare[i].x * s, 0.0f, kSquare[i].z * s};
    const float uv[2] = {kSquare[i].u, kSquare[i].v};
    std::memcpy(out, pos, 12);
    std::memcpy(out + 12, bgra, 4);
    std::memcpy(out + 16, uv, 8);
  }
  prim->EndVertexData();
  return prim;
}

pcVuvPrimitive* FallingLeafParticle::CreateCompressedGeometry(float s, VuvColor color) {
  pcVuvPrimitive* prim =
      pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, kCompressedFormat, 16, 4, 0, false);
  if (prim == nullptr) return nullptr;
  prim->SetBoundingBox(kCompressedBox);
  // Encode works against this shared box, so it must be set before encoding and match the
  // primitive's own box. The half-size must stay within 0.25.
  CompressedPos::SetBoundingBox(kCompressedBox);
  auto* out = static_cast<uint8_t*>(prim->BeginVertexData());
  const uint8_t bgra[4] = {color.b, color.g, color.r, color.a};
  for (int i = 0; out != nullptr && i < 4; ++i, out += 16) {
    const int16_t pos[4] = {CompressedPos::Encode(kSquare[i].x * s, 0),
                            CompressedPos::Encode(0.0f, 1), CompressedPos::Encode(kSquare[i].z * s, 2),
                            0};
    // Texture coordinates are fixed point, with 1.0 stored as 2048.
    const int16_t uv[2] = {int16_t(kSquare[i].u * 2048.0f), int16_t(kSquare[i].v * 2048.0f)};
    std::memcpy(out, pos, 8);
    std::memcpy(out + 8, bgra, 4);
    std::memcpy(out + 12, uv, 4);
  }
  prim->EndVertexData();
  return prim;
}

void FallingLeafParticle::PlatformInit() {
  if (SKRenderer::sNoRender) return;
  // The shader's vertex format is chosen once here, while Render checks the geometry mode at every
  // draw, so the mode must not change during the leaf's lifetime.
  const uint32_t format = VuvRenderer::pcGetGeometryMode() == 0 ? kFloatFormat : kCompressedFormat;
  mShader = pcVuvShader::Create(kParticleShader, format, &mTextureHash, 1, 0x10004,
                                VuvColor::WHITE, VuvColor::BLACK);
}

// The pointer is not cleared after the release, so this must run only once, from the destructor.
void FallingLeafParticle::PlatformCleanup() {
  if (mShader != nullptr) mShader->Release();
}
