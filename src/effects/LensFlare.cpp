/*
 * Links active flares into the manager's list and writes the vertices they are drawn with.
 * BuildClass fills a flare from the configuration and activates it; BuildEffect activates a copy,
 * and UpdatedWorldMatrix carries its offset into the world. Emit writes two stars and then,
 * through EmitRing, a ring as one run of strip vertices. Flare and manager share mActive and the
 * list node, so whichever is destroyed first has to unlink the node.
 */
#include "effects/LensFlare.h"

#include "core/VekConfig.h"
#include "core/VekError.h"
#include "core/VekMath.h"
#include "core/VekRandom.h"
#include "effects/EffectKeys.h"
#include "effects/detail/EffectItems.h"
#include "effects/detail/EffectValues.h"

namespace {

constexpr uint32_t kMaxVisibleDistance = 0x1612c34c;
constexpr float kTwoPi = 6.2831855f;

}  // namespace

// ---- LensFlare ----

LensFlare::LensFlare() : mRotation(kTwoPi * VekRandom::GetGlobalFloat()) {}

// mActive and mListNode must not be copied: with mActive already true, ActivateEffect in
// BuildEffect would return early and the copy would never be linked.
LensFlare::LensFlare(const LensFlare& other)
    : SKEffectClass(),
      SKEffectObject(),
      mPosition(other.mPosition),
      mWorldPosition(other.mWorldPosition),
      mSize(other.mSize),
      mColor(other.mColor),
      mMaxDistanceSq(other.mMaxDistanceSq),
      mRotation(kTwoPi * VekRandom::GetGlobalFloat()) {}

LensFlare::~LensFlare() { LensFlare::DeactivateEffect(); }

SKEffectObject* LensFlare::BuildEffect() const {
  auto* copy = new LensFlare(*this);
  copy->ActivateEffect();
  return copy;
}

void LensFlare::ActivateEffect() {
  if (mActive) return;
  mActive = true;
  if (LensFlareEffect* manager = LensFlareEffect::s_pInstance) manager->GetList().Add(&mListNode, this);
  SKEffectObject::ActivateEffect();
}

void LensFlare::DeactivateEffect() {
  if (!mActive) return;
  mActive = false;
  // Without a manager ActivateEffect sets mActive but links nothing, so the node is tested before
  // its owner is used.
  if (mListNode.IsLinked()) mListNode.GetOwner()->Remove(&mListNode);
  SKEffectObject::DeactivateEffect();
}

void LensFlare::UpdatedWorldMatrix() { mWorldPosition = GetWorldMatrix().ApplyTransform(mPosition); }

template <class V>
void LensFlare::Emit(V*& out, const VekVector3& P, float u, float v, float fade) const {
  const float s = mSize;
  // The angle depends on where the flare stands in the view, so the stars turn as it moves across:
  // 0.1 more in P.x / P.z adds 0.314 radians, about 18 degrees, and t2 turns as far the other way.
  // P.z must not be 0.
  const float t1 = mRotation + 1.0472f * s + 3.14159f * (P.x + 2.0f * P.y) / P.z;
  const float t2 = 1.0472f - t1;
  float s1, c1, s2, c2;
  VekMath::SinCos(&s1, &c1, t1);
  VekMath::SinCos(&s2, &c2, t2);
  // The tips at 0, +120 and -120 degrees from cos and sin of the base angle.
  auto tips = [&](float c, float sn, float ax, float ay, VekVector3 (&p)[3]) {
    constexpr float kC = -0.5f, kS = 0.866f;
    p[0] = P + VekVector3(ax * c, ay * sn, 0.0f);
    p[1] = P + VekVector3(ax * (c * kC - sn * kS), ay * (sn * kC + c * kS), 0.0f);
    p[2] = P + VekVector3(ax * (c * kC + sn * kS), ay * (sn * kC - c * kS), 0.0f);
  };
  VekVector3 p[3], q[3];
  tips(c1, s1, 2.0f * s, 4.0f * s, p);
  tips(c2, s2, 7.0f * s, 2.0f * s, q);
  const VuvColor tip(0, 0, 0, 0);
  const float a = float(mColor.a) * fade;
  // Clamped before the cast, since converting a float outside the range of uint8_t is undefined.
  const VuvColor centre(mColor.r, mColor.g, mColor.b, uint8_t(a > 0.0f ? (a < 255.0f ? a : 255.0f) : 0.0f));
  // Each run of seven makes three triangles round P as a strip; the doubled first and last tips
  // add triangles of no area that join it to its neighbours.
  const VekVector3* order[14] = {&p[0], &p[0], &p[1], &P, &p[2], &p[0], &p[0],
                                 &q[0], &q[0], &q[1], &P, &q[2], &q[0], &q[0]};
  for (const VekVector3* at : order) PutFlareVertex(out, *at, at == &P ? centre : tip, u, v);
  const VuvColor half(mColor.r, mColor.g, mColor.b, uint8_t(mColor.a / 2));
  const VuvColor none(mColor.r, mColor.g, mColor.b, 0);
  EmitRing(out, P, t1, 0.0f, s, 4.0f * s, mColor, half, none, kRingSegments, u, v);
}

template <class V>
void LensFlare::EmitRing(V*& out, const VekVector3& centre, float a0, float r0, float r1, float r2,
                         const VuvColor& c0, const VuvColor& c1, const VuvColor& c2, int n, float u, float v) {
  if (n < 1) return;
  auto at = [&](float r, int i) {
    float sn, cs;
    VekMath::SinCos(&sn, &cs, a0 + kTwoPi * float(i) / float(n));
    return centre + VekVector3(r * cs, r * sn, 0.0f);
  };
  // The single calls round the loops double the end points to join the bands. For n = 12 this
  // writes 1 + 26 + 1 + 26 + 1 = 55 vertices, which with the stars' 14 make kVerticesPerFlare, so
  // the two must change together.
  PutFlareVertex(out, at(r0, 0), c0, u, v);
  for (int i = 0; i <= n; ++i) {
    PutFlareVertex(out, at(r0, i), c0, u, v);
    PutFlareVertex(out, at(r1, i), c1, u, v);
  }
  PutFlareVertex(out, at(r1, 0), c1, u, v);
  for (int i = 0; i <= n; ++i) {
    PutFlareVertex(out, at(r1, i), c1, u, v);
    PutFlareVertex(out, at(r2, i), c2, u, v);
  }
  PutFlareVertex(out, at(r2, 0), c2, u, v);
}

// The template bodies are in this source file, so other files can link only against the vertex
// types instantiated here.
template void LensFlare::Emit(FlareVertex*&, const VekVector3&, float, float, float) const;
template void LensFlare::Emit(FlareCompressedVertex*&, const VekVector3&, float, float, float) const;
template void LensFlare::EmitRing(FlareVertex*&, const VekVector3&, float, float, float, float, const VuvColor&,
                                  const VuvColor&, const VuvColor&, int, float, float);
template void LensFlare::EmitRing(FlareCompressedVertex*&, const VekVector3&, float, float, float, float,
                                  const VuvColor&, const VuvColor&, const VuvColor&, int, float, float);

// ---- LensFlareEffect ----

LensFlareEffect::LensFlareEffect() : SKEffectManager(kManagerRows[kManagerLensFlare]) {}

LensFlareEffect::~LensFlareEffect() { Cleanup(); }

void LensFlareEffect::Cleanup() {
  PlatformCleanup();
  // Every listed flare leaves the list inactive; none is deleted.
  while (LensFlare* flare = mList.First()) {
    // Cleared along with the unlinking so that a later ActivateEffect can link the flare again;
    // removing the node is what ends the loop.
    flare->mActive = false;
    mList.Remove(&flare->mListNode);
  }
}

SKEffectClass* LensFlareEffect::BuildClass(VekConfig& config) const {
  auto* flare = new LensFlare();
  while (effect_items::NextFiniteItem(config, "lens flare")) {
    const uint32_t n = config.GetCount();
    switch (config.GetKey()) {
      case effect_keys::kPosition:
        if (n >= 3) {
          flare->mPosition = VekVector3(config.GetFloat(0), config.GetFloat(1), config.GetFloat(2));
          flare->mWorldPosition = flare->mPosition;
        }
        break;
      case effect_keys::kSize:
        if (n >= 1) flare->mSize = config.GetFloat(0);
        break;
      case kMaxVisibleDistance:
        if (n >= 1) flare->mMaxDistanceSq = config.GetFloat(0) * config.GetFloat(0);
        break;
      case effect_keys::kColor:
        if (n >= 3) {
          using effect_values::ColorByte;
          flare->mColor = VuvColor(ColorByte(config.GetFloat(0)), ColorByte(config.GetFloat(1)),
                                   ColorByte(config.GetFloat(2)), n >= 4 ? ColorByte(config.GetFloat(3)) : 255);
        }
        break;
      // This continues the while loop, so unknown keys pass over the value-count warning below.
      default: continue;
    }
    const uint32_t key = config.GetKey();
    const uint32_t need = key == effect_keys::kPosition || key == effect_keys::kColor ? 3 : 1;
    if (n < need) VEK_WARN("lens flare: item 0x%08x with %u values (needs %u) skipped", key, n, need);
  }
  flare->ActivateEffect();
  return flare;
}
