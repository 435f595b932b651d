/*
 * Carries a chain of emitters through its life: Build and Reset set up the per-instance values,
 * Register hands over position records, and Update retires bursts whose particles have expired.
 * Bursts are derived again from a seed whenever they are needed, so Update and the replay in
 * ForEachBurst must go through the same DeriveBurst. Position records are shared by reference
 * count: every emitter takes one reference per record in Register and gives it back in Update or
 * ReleaseRecords. An emitter that has no record yet stays idle and counts as running.
 */
#include "effects/ParticleEmitter.h"

#include <algorithm>

#include "core/VekError.h"
#include "core/StateReset.h"
#include "core/VekRandom.h"
#include "effects/detail/EffectValues.h"

MemoryPool ParticleEmitter::sMemoryPool("ParticleEmitter");
VekRandom ParticleEmitter::sSeedGenerator(0);

namespace {

// The 32-bit word of two generator steps, as every seed of the emitters is combined.
uint32_t TwoSteps(VekRandom& g) { return g.GetUInt32(); }

// Each state's effects draw their seeds from the same start.
const StateReset gParticleSeedReset("ParticleEmitter seed generator",
                                    [] { ParticleEmitter::sSeedGenerator.SetState(0); });

}  // namespace

// The block size is filled in at the first allocation, and a size that the pool already has is
// kept.
void* ParticleEmitter::operator new(size_t size) {
  if (!sMemoryPool.IsBuilt() && sMemoryPool.GetBlockSize() == 0) {
    sMemoryPool.SetBlockSize(uint32_t(sizeof(ParticleEmitter)));
  }
  return sMemoryPool.Allocate(size);
}

// The order of the draws is part of the sequence: two steps skipped, two for the next seed, then
// delay, then count. Reordering them would change what every seed shows.
ParticleEmitter::Burst ParticleEmitter::DeriveBurst(uint32_t seed, const ParticleEmitterClass& d) {
  VekRandom g(seed);
  g.Step();
  g.Step();
  const uint32_t s3 = g.Step();
  const uint32_t s4 = g.Step();
  Burst burst;
  // Joins the upper halves of both steps: 0x12345678 and 0x9ABCDEF0 give 0x9ABC1234.
  burst.nextSeed = (s3 >> 16) | (s4 & 0xFFFF0000u);
  // A negative delay would step back in time: bursts never come closer than at once.
  burst.interval = std::max(0.0f, d.burstDelay.Take(g));
  // Adding one half before the truncation rounds to the nearest: 2.6 gives 3 and 2.4 gives 2.
  const int size = effect_values::ToInt(d.burstCount.Take(g) + 0.5f);
  burst.size = std::clamp(size, 0, kMaxBurstSize);
  return burst;
}

ParticleEmitter* ParticleEmitter::Build(const ParticleEmitterClass& definition) {
  if (!PoolHasRoom(sMemoryPool)) return nullptr;
  return new ParticleEmitter(definition);
}

ParticleEmitter::ParticleEmitter(const ParticleEmitterClass& definition) { Reset(definition); }

ParticleEmitter::~ParticleEmitter() {
  ReleaseRecords();
  DestroyNext();
}

void ParticleEmitter::ReleaseRecords() {
  ParticleEmitterInfoData* record = mFirstRecord;
  mFirstRecord = nullptr;
  while (record != nullptr) {
    // The link is read before the release, since the record may be gone afterwards.
    ParticleEmitterInfoData* newer = record->mNewer;
    record->Release();
    record = newer;
  }
}

void ParticleEmitter::DestroyNext() {
  delete mNext;
  mNext = nullptr;
}

// The definition is kept by pointer and must outlive the emitter. The draws from the local
// generator must stay in this order, or a seeded definition would get other values.
void ParticleEmitter::Reset(const ParticleEmitterClass& definition) {
  ReleaseRecords();
  DestroyNext();
  mClass = &definition;
  mBurstSeed = definition.seed != 0 ? definition.seed : TwoSteps(sSeedGenerator);
  // The burst sequence starts from the unchanged seed; the xor gives the instance values a
  // different starting state.
  VekRandom local(mBurstSeed ^ 0xC71C2830u);
  const int budget = effect_values::ToInt(definition.maxParticles.Take(local));
  // Only -1 means unlimited. A budget of 500 is cut to 128, and the lower bound keeps the cast
  // within 16 bits.
  mMaxParticles = static_cast<int16_t>(std::clamp(budget, -32768, kMaxParticleCount));
  mBurstOffset = definition.startDelay.Take(local);
  mFirstRecord = nullptr;
  mRetiredCount = 0;
  mStopTime = 10000.0f;
  mColor.r = definition.color[0].Take(local);
  mColor.g = definition.color[1].Take(local);
  mColor.b = definition.color[2].Take(local);
  mColor.a = definition.color[3].Take(local);
  mScale = definition.size.Take(local);
  mInheritVelocity = 0.0f;
  mSoundStarted = false;
  // The successor draws its seeds inside this call, before this emitter draws its spawner seed
  // below; swapping the two lines would hand out different seeds.
  mNext = definition.next ? Build(*definition.next) : nullptr;
  mSpawnerSeed = TwoSteps(sSeedGenerator);
}

void ParticleEmitter::Register(ParticleEmitterInfoData* record) {
  for (ParticleEmitter* e = this; e != nullptr; e = e->mNext) {
    record->AddRef();
    if (e->mFirstRecord == nullptr) e->mFirstRecord = record;
  }
}

bool ParticleEmitter::Update(float now) {
  // Successors go first, and a finished one is spliced out. Its own successor was already updated
  // by the recursion, so none misses this pass. The caller must remove the head itself when it
  // gets false.
  if (mNext != nullptr && !mNext->Update(now)) mNext = mNext->DeleteAndReturnNext();
  if (mFirstRecord == nullptr) return true;
  if (mFirstRecord->mStartTime + mBurstOffset > mStopTime) return false;

  const VekVector3 at = mFirstRecord->mMatrix.GetTranslation();
  if (mSound.IsPlaying()) {
    mSound.Update(at, mFirstRecord->mVelocity);
  } else if (!mSoundStarted) {
    mSound.Play(mClass->sound, at, mFirstRecord->mVelocity);
    mSoundStarted = true;
  }

  const float lifetime = mClass->transformer.lifetime;
  int bursts = 0;
  // With a lifetime of 2 s, a burst every 0.5 s from time 0 and now at 3.1, the bursts born at 0,
  // 0.5 and 1 are retired and the offset stops at 1.5.
  while (mFirstRecord->mStartTime + mBurstOffset + lifetime < now) {
    if (bursts++ == kMaxBurstsPerUpdate) {
      // No delay and no particles: the sequence would never reach now.
      if (!mClass->progressWarned) {
        mClass->progressWarned = true;
        VEK_WARN("particle emitter makes no progress (no burst delay, no particles); ended");
      }
      return false;
    }
    const Burst burst = DeriveBurst(mBurstSeed, *mClass);
    mBurstSeed = burst.nextSeed;
    mBurstOffset += burst.interval;
    mRetiredCount = (mRetiredCount + burst.size) % kRetiredWrap;
    if (mMaxParticles != -1 && mRetiredCount >= mMaxParticles) return false;
    // The oldest record is no longer needed once the oldest burst lies past it. Other
    // emitters of the chain may still need it: only the reference goes, and the record
    // leaves the list when its last reference does.
    while (mFirstRecord->mDuration < mBurstOffset && mFirstRecord->mNewer != nullptr) {
      ParticleEmitterInfoData* old = mFirstRecord;
      // The offset is rebased onto the newer record: 1.3 s on a record lasting 1 s becomes 0.3 s
      // on the next. The newest record always stays, however far the offset runs past it.
      mBurstOffset -= old->mDuration;
      mFirstRecord = old->mNewer;
      old->Release();
    }
  }
  return true;
}

bool ParticleEmitter::ChainStartsAt(const ParticleEmitterInfoData* record) const {
  for (const ParticleEmitter* e = this; e != nullptr; e = e->mNext) {
    if (e->mFirstRecord == record) return true;
  }
  return false;
}

void ParticleEmitter::StopAndFinish(float time) {
  // The minimum keeps an earlier stop from being postponed. Emitters are not deleted here; Update
  // reports the end once the oldest burst left lies past the stop, so live particles play out.
  for (ParticleEmitter* e = this; e != nullptr; e = e->mNext) e->mStopTime = std::min(e->mStopTime, time);
  for (ParticleEmitter* e = this; e != nullptr; e = e->mNext) e->mSound.Stop();
}

ParticleEmitter* ParticleEmitter::DeleteAndReturnNext() {
  ParticleEmitter* next = mNext;
  // Must be cleared before the delete, because the destructor would otherwise destroy the
  // successor being returned.
  mNext = nullptr;
  delete this;
  return next;
}

void ParticleEmitter::SetColor(const VuvColorValue& color) {
  for (ParticleEmitter* e = this; e != nullptr; e = e->mNext) e->mColor = color;
}

void ParticleEmitter::ScaleSet(float scale) {
  for (ParticleEmitter* e = this; e != nullptr; e = e->mNext) e->mScale = scale;
}

void ParticleEmitter::ScaleMultiply(float factor) {
  for (ParticleEmitter* e = this; e != nullptr; e = e->mNext) e->mScale *= factor;
}

void ParticleEmitter::SetInheritVelocityFactor(float factor) {
  for (ParticleEmitter* e = this; e != nullptr; e = e->mNext) e->mInheritVelocity = factor;
}

void ParticleEmitter::SetSpawnerSeed(uint32_t seed) {
  for (ParticleEmitter* e = this; e != nullptr; e = e->mNext, seed += 5) e->mSpawnerSeed = seed;
}

