/*
 * Builds, ages and draws one lightning bolt. Create takes the object from a pool, UpdateBolt runs
 * down its life, moves its shape along and follows the owner's fire point, and the scene's Render
 * turns it into particle streaks. The shape is not stored: each drawing regenerates it from two
 * seeds and blends between them by mPhase, so a seed must give the same joints each time it is
 * used.
 */
#include "effects/LightningBoltEffectObject.h"

#include <algorithm>
#include <cmath>

#include "core/VekHandled.h"
#include "core/VekRandom.h"
#include "effects/EffectHooks.h"
#include "effects/EffectLodData.h"
#include "effects/LightningBoltEffect.h"
#include "effects/SKEffectTarget.h"
#include "effects/detail/EffectRandom.h"
#include "effects/detail/EffectValues.h"
#include "render/VuvParticleRenderer.h"

MemoryPool LightningBoltEffectObject::sMemoryPool("LightningBoltEffectObject");

namespace {

// Both shape generators start from their seed with this mask.
constexpr uint32_t kSeedMask = 0xC71C2830u;

// A joint's offset from one shape generator: three draws (z, y, x), centred and scaled by the
// jitter, with the part along the line removed.
VekVector3 JointOffset(VekRandom& shape, const VekVector3& along, float jitter) {
  // Separate statements fix the order of the draws, which function arguments would leave open; the
  // same seed then gives the same shape.
  const float z = shape.GetFloat();
  const float y = shape.GetFloat();
  const float x = shape.GetFloat();
  VekVector3 o(jitter * (x - 0.5f), jitter * (y - 0.5f), jitter * (z - 0.5f));
  // along must have unit length for this to remove the whole part: (0.2, 0.1, 0) with along (1, 0,
  // 0) leaves (0, 0.1, 0).
  return o - along * DotProduct(along, o);
}

VuvColor WithAlpha(VuvColor c, uint8_t alpha) {
  c.a = alpha;
  return c;
}

}  // namespace

void* LightningBoltEffectObject::operator new(size_t size) {
  if (!sMemoryPool.IsBuilt() && sMemoryPool.GetBlockSize() == 0) sMemoryPool.SetBlockType<LightningBoltEffectObject>();
  return sMemoryPool.Allocate(size);
}

void LightningBoltEffectObject::operator delete(void* block) { sMemoryPool.Free(block); }

uint32_t LightningBoltEffectObject::RandomWord() { return VekRandom::_Global.GetUInt32(); }

LightningBoltEffectObject* LightningBoltEffectObject::Create(const LightningBoltEffectClass* boltClass) {
  if (boltClass == nullptr) return nullptr;
  // The pool is never grown for bolts: a full pool means no bolt.
  if (sMemoryPool.GetInUse() >= sMemoryPool.GetCount()) return nullptr;
  if (!EffectHooks::MakesInstances()) return nullptr;
  return new LightningBoltEffectObject(boltClass);
}

LightningBoltEffectObject* LightningBoltEffectObject::Build(const SKEffectClass* effectClass) {
  // The kind is checked first because the cast below has no check of its own.
  if (effectClass == nullptr || effectClass->GetKind() != SKEffectClass::kKindLightningBolt) return nullptr;
  return static_cast<LightningBoltEffectObject*>(effectClass->BuildEffect());
}

LightningBoltEffectObject::LightningBoltEffectObject(const LightningBoltEffectClass* boltClass)
    : VuvSceneObject(&largeEffectLodData), mLife(boltClass->lifeSpan), mClass(boltClass) {
  mSeedA = RandomWord();
  mSeedB = RandomWord();
}

LightningBoltEffectObject::~LightningBoltEffectObject() {
  if (mClass != nullptr) mClass->mBolts.Remove(&mLink);
}

const SKEffectTarget* LightningBoltEffectObject::GetOwner() const { return OwnerLives() ? mOwner : nullptr; }

bool LightningBoltEffectObject::OwnerLives() const {
  // The address alone is not enough, as another object may take its place; the stored id tells
  // them apart. IsLive comes before the pointer is followed.
  return mOwner != nullptr && VekHandled::IsLive(mOwnerHandled) && mOwnerHandled->GetHandleId() == mOwnerId;
}

bool LightningBoltEffectObject::SetOrdnanceOwner(const SKEffectTarget* owner) {
  VekVector3 firePoint;
  if (owner == nullptr || !owner->GetEffectFirePoint(firePoint)) return false;
  mOwner = owner;
  mOwnerHandled = &owner->GetEffectHandled();
  mOwnerId = mOwnerHandled->GetHandleId();
  AttachEffectToVector(firePoint);
  return true;
}

bool LightningBoltEffectObject::UpdateBolt(float dt) {
  mLife -= dt;
  if (mLife <= 0.0f) return false;
  // At 10 changes per second and a dt of 0.016 the phase gains 0.16, so 0.9 becomes 1.06 and wraps
  // to 0.06. A blend near 1 already shows seed B's joints, so moving B into A lets them run on
  // without a jump.
  mPhase += mClass->regenerateRate * dt;
  if (mPhase > 1.0f) {
    mPhase -= 1.0f;
    mSeedA = mSeedB;
    mSeedB = RandomWord();
  }
  if (mOwner != nullptr) {
    VekVector3 firePoint;
    if (!OwnerLives()) {
      // Gone or replaced: the bolt keeps its last start.
      mOwner = nullptr;
      mOwnerHandled = nullptr;
      mOwnerId = 0;
    } else if (mOwner->GetEffectFirePoint(firePoint)) {
      AttachEffectToVector(firePoint);
    }
  }
  if (!IsSceneActive()) {
    const VekVector3 start = GetStart();
    SetRenderPos((start + mEnd) * 0.5f);
    SetRenderRadius(0.5f * Length(mEnd - start));
    Activate();
  }
  return true;
}

void LightningBoltEffectObject::Render(uint8_t, float, uint32_t) {
  const effect_random::Scope visual;  // the strands' seeds are visual draws
  const LightningBoltEffectClass& c = *mClass;
  const VekVector3 start = GetStart();
  const VekVector3 lo(std::min(start.x, mEnd.x), std::min(start.y, mEnd.y), std::min(start.z, mEnd.z));
  const VekVector3 hi(std::max(start.x, mEnd.x), std::max(start.y, mEnd.y), std::max(start.z, mEnd.z));
  const VekVector3 margin(kBoundsMargin, kBoundsMargin, kBoundsMargin);
  VuvParticleRenderer::SubmitBounds(lo - margin, hi + margin);
  VuvParticleRenderer::SubmitTexture(c.texture, VuvBlendMode_Additive);

  // Full for the first half of the life, then linearly to 0; a strength above 1 saturates.
  const float fade = std::min(1.0f, 2.0f * mLife / c.lifeSpan) * (0.5f + 0.5f * mStrength);
  // Strength 0 still leaves 0.3 of the width and half the fade; strength 1 gives both in full.
  const float widthFactor = 0.3f + 0.7f * mStrength;

  Line line;
  line.start = start;
  line.end = mEnd;
  line.width = c.width * widthFactor;
  line.jitter = c.jitter;
  line.seedA = mSeedA;
  line.seedB = mSeedB;
  line.blend = mPhase;
  line.colour = WithAlpha(c.color, effect_values::ColorByte(fade * float(c.color.a)));
  line.segmentLength = c.segmentLength;
  line.textureLength = c.textureLength;
  line.forkChance = c.forkChance;
  line.forkLimit = c.forkLimit;
  line.forkBend = c.forkBend;
  line.forkLength = c.forkLength;
  Render(line);

  if (c.strandCount > 0) {
    // At least one strand is drawn however weak the bolt: a count of 4 gives 2 at strength 0.5 and
    // still 1 at 0.1.
    for (int i = 0; i < std::max(1, effect_values::ToInt(float(c.strandCount) * mStrength)); ++i) {
      Line strand = line;
      strand.colour = WithAlpha(c.strandColor, effect_values::ColorByte(fade * float(c.strandColor.a)));
      const uint32_t w1 = RandomWord();
      const uint32_t w2 = RandomWord();
      strand.width = c.strandWidth * widthFactor;
      strand.jitter = c.strandJitter;
      strand.seedA = w2;
      strand.seedB = w1;
      // With blend 0 only seedA's joints show. Since both words are drawn anew at each drawing,
      // strands flicker while the main bolt changes gradually.
      strand.blend = 0.0f;
      strand.segmentLength = c.strandSegmentLength;
      strand.textureLength = c.strandTextureLength;
      Render(strand);
    }
  }
  VuvParticleRenderer::RenderAll();
}

void LightningBoltEffectObject::Render(const Line& line) {
  if (sLineObserver != nullptr) sLineObserver(line);
  VekVector3 d = line.end - line.start;
  const float length = Length(d);
  if (!(length > 0.0f)) return;
  // A segment length of 0 or less (or one that is no number) gives no segments to draw.
  if (!(line.segmentLength > 0.0f)) return;
  const float segments = length / line.segmentLength;
  // Written to fail for NaN and infinity too, before the conversion to int; a line needing more
  // than kMaxSegments is not drawn at all.
  if (!(segments < float(kMaxSegments + 1))) return;
  d = d / length;
  // The line is split again into n equal parts that fill it exactly: with segment length 2, a
  // length of 10 gives 5 parts of 2, and a length of 4 gives 3 of about 1.33.
  const int n = std::max(3, int(segments));
  const float seg = length / float(n);
  // Dividing by n + 1 leaves some width at the end: 2 over 5 segments falls by a third per joint
  // to about 0.67.
  const float widthStep = line.width / float(n + 1);
  const float textureStep = seg / line.textureLength;
  float texture = 0.0f;
  float w = line.width;
  VekVector3 p = line.start;

  VekRandom shapeA(line.seedA ^ kSeedMask);
  VekRandom shapeB(line.seedB ^ kSeedMask);
  const VuvColor clear = WithAlpha(line.colour, 0);
  VuvParticleRenderer::SubmitParticle(PARTICLE_STREAK_START, line.start, clear, w, 0.0f, 0);

  struct Fork {
    VekVector3 start, direction;
    float width;
  };
  Fork forks[kMaxForks];
  int forkCount = 0;
  // Also keeps forkCount within the array; a limit of 0 or less means no forks.
  const int forkLimit = std::min(line.forkLimit, kMaxForks);
  for (int joint = 1; joint < n; ++joint) {
    texture += textureStep;
    p = p + d * seg;
    const VekVector3 oA = JointOffset(shapeA, d, line.jitter);
    const VekVector3 oB = JointOffset(shapeB, d, line.jitter);
    const VekVector3 o = oA + (oB - oA) * line.blend;
    VuvParticleRenderer::SubmitParticle(PARTICLE_STREAK_POINT, p + o, line.colour, w, texture, 0);
    // Each generator makes four draws per joint. Once seed B becomes seed A its fourth draw
    // decides the forks, so leaving it out here would shift the offsets of the joints after the
    // first.
    shapeB.GetFloat();  // keeps both generators in step
    const float f = shapeA.GetFloat();
    if (f < line.forkChance && forkCount < forkLimit) {
      // Forks are only noted here, since drawing one now would put another streak's start inside
      // this one. A larger forkBend turns them closer to the line.
      forks[forkCount++] = {p + o, Normalize(o + d * line.forkBend), w};
    }
    w -= widthStep;
  }
  VuvParticleRenderer::SubmitParticle(PARTICLE_STREAK_END, line.end, clear, w, texture + textureStep, 0);

  for (int k = forkCount - 1; k >= 0; --k) {
    Line fork = line;
    fork.start = forks[k].start;
    fork.end = forks[k].start + forks[k].direction * line.forkLength;
    fork.width = forks[k].width;
    // Offsets from the parent's seeds give each fork its own shape, repeatable at each drawing;
    // the forkLimit of 0 below ends the recursion after one level.
    fork.seedA = line.seedA + uint32_t(k) + 1u;
    fork.seedB = line.seedB + uint32_t(k) + 1u;
    fork.forkChance = line.forkChance * 0.5f;
    fork.forkLimit = 0;
    fork.forkLength = line.forkLength * 0.5f;
    Render(fork);
  }
}
