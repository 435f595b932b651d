// ParticleEmitter's drawing: the replay of its live bursts along the owner's recorded path.

#include <algorithm>
#include <cmath>

#include "core/VekError.h"
#include "core/VekRandom.h"
#include "effects/ParticleEmitter.h"
#include "effects/ParticleEmitterClass.h"
#include "effects/ParticleEmitterInfo.h"
#include "effects/ParticleEmitterObject.h"
#include "effects/ParticleSystem.h"

namespace {

// One emitter's particles of this frame; a sub-emitter's drawing reuses it while its parent
// (of the `Emitter` type) does not.
Particle sParticleCache[ParticleEmitter::kMaxDrawnParticles + 1];
bool sInRenderAsEmitter = false;

// Where the replay stands: the burst sequence and the owner's path walked forward together.
struct Replay {
  uint32_t seed;
  float t;  // seconds into the current record
  int index;
  const ParticleEmitterInfoData* record;
  VekMatrix M;  // the owner at the burst's birth
  VekMatrix latest;

  // Moves into newer records while t lies past the current one.
  void Settle() {
    while (record->mDuration < t && record->mNewer != nullptr) {
      t -= record->mDuration;
      record = record->mNewer;
      M = Moved(*record, t);
    }
  }
  void Advance(float interval) {
    t += interval;
    M.Translate(record->mVelocity * interval);
    Settle();
  }
  float Birth() const { return record->mStartTime + t; }

  static VekMatrix Moved(const ParticleEmitterInfoData& r, float t) {
    VekMatrix m = r.mMatrix;
    m.Translate(r.mVelocity * t);
    return m;
  }
};

Replay StartReplay(const ParticleEmitter& e) {
  Replay r;
  r.seed = e.GetBurstSeed();
  r.t = e.GetBurstOffset();
  r.index = e.GetRetiredCount();
  r.record = e.GetFirstRecord();
  r.M = Replay::Moved(*r.record, r.t);
  r.Settle();
  if (e.GetClass()->useLatestPosition) {
    const ParticleEmitterInfoData* newest = r.record;
    while (newest->mNewer != nullptr) newest = newest->mNewer;
    r.latest = newest->mMatrix;
  }
  e.GetClass()->geometry.Begin();
  return r;
}

VekMatrix SpawnMatrix(const ParticleEmitterClass& d, const Replay& r) {
  VekMatrix m = d.useLatestPosition ? r.latest : r.M;
  if (d.worldAligned) {
    m.SetXAxis(gVectorUnitX);
    m.SetYAxis(gVectorUnitY);
    m.SetZAxis(gVectorUnitZ);
  }
  return m;
}

// The frame of an `Animated` particle: frames 0 to c over the first pass, then 1 to c again
// and again. A definition without frames or without time per frame stays at frame 0.
uint8_t AnimatedFrame(float age, float timePerFrame, float totalFrames) {
  if (!(timePerFrame > 0.0f) || !(totalFrames >= 1.0f) || !(totalFrames < 256.0f)) return 0;
  const float f = age / timePerFrame;
  if (!(f >= 0.0f) || !(f < 1e9f)) return 0;
  int frame = static_cast<int>(f);
  const int c = static_cast<int>(totalFrames);
  if (frame > c) frame = (frame - 1) % c + 1;
  return static_cast<uint8_t>(frame);
}

}  // namespace

void ParticleEmitter::Render(float now) const {
  const ParticleEmitterClass& d = *mClass;
  const ParticleGeometry& geometry = d.geometry;
  if (geometry.type == ParticleGeometry::kEmitter) {
    RenderAsEmitter(now);
    return;
  }
  if (mFirstRecord == nullptr) return;
  Replay r = StartReplay(*this);
  int n = 0;
  bool last = false;
  const bool streak = geometry.type == ParticleGeometry::kStreak;
  for (int bursts = 0; bursts < kMaxBurstsPerUpdate && n < kMaxDrawnParticles; ++bursts) {
    const float birth = r.Birth();
    if (!(birth <= now) || !(birth < mStopTime)) break;
    if (mMaxParticles != -1 && r.index >= mMaxParticles) break;
    const Burst burst = DeriveBurst(r.seed, d);
    r.seed = burst.nextSeed;
    int size = burst.size;
    if (mMaxParticles != -1) size = std::min(size, mMaxParticles - r.index);
    const VekMatrix spawn = SpawnMatrix(d, r);
    for (int k = 0; k < size && n < kMaxDrawnParticles; ++k, ++r.index) {
      if (!streak && !ParticleSystem::IsLodActive(r.index & 3)) continue;
      Particle& p = sParticleCache[n++];
      d.spawner.SetupParticle(p, spawn, mSpawnerSeed, r.index, now - birth, mScale, r.record->mVelocity,
                              mInheritVelocity);
      p.record = r.record;
      if (streak) p.rotation *= now;
      if (birth < d.spawner.fadeInTime) p.color.a *= birth / d.spawner.fadeInTime;
    }
    if (last) break;
    r.Advance(burst.interval);
    if (r.record->mDuration < r.t && r.record->mNewer == nullptr) {
      // The sequence has passed the newest record: one more burst, at its start.
      r.t = 0.0f;
      r.M = r.record->mMatrix;
      last = true;
    }
  }

  for (int i = 0; i < n; ++i) {
    Particle& p = sParticleCache[i];
    d.transformer.Update(p, mScale);
    p.frame = geometry.type == ParticleGeometry::kAnimated
                  ? AnimatedFrame(p.age, geometry.timePerFrame, geometry.totalFrames)
                  : uint8_t(0xFF);
    p.color.r *= mColor.r;
    p.color.g *= mColor.g;
    p.color.b *= mColor.b;
    p.color.a *= mColor.a;
  }
  if (!(streak && n < 3)) {
    for (int i = 0; i < n; ++i) geometry.Render(sParticleCache[i], i == n - 1);
  }
  geometry.End();
}

void ParticleEmitter::RenderAsEmitter(float now) const {
  // The loader refuses an `Emitter` definition whose particles carry `Emitter` definitions.
  VEK_ASSERT(!sInRenderAsEmitter);
  if (sInRenderAsEmitter || mFirstRecord == nullptr) return;
  const ParticleEmitterClass& d = *mClass;
  ParticleEmitterClass* sub = d.geometry.perParticleEmitter.get();
  if (sub == nullptr) return;
  sInRenderAsEmitter = true;
  // Resetting the shared instance draws seeds; drawing must not change what the instances
  // draw next, so the generator is put back afterwards.
  const uint32_t seedState = sSeedGenerator.GetState();
  ParticleEmitterObject& shared = ParticleEmitterObject::Shared();

  Replay r = StartReplay(*this);
  uint32_t seedOffset = static_cast<uint32_t>(r.index) * 10u;
  for (int bursts = 0; bursts < kMaxBurstsPerUpdate; ++bursts) {
    const float birth = r.Birth();
    if (!(birth <= now) || !(birth < mStopTime)) break;
    if (mMaxParticles != -1 && r.index >= mMaxParticles) break;
    if (r.index >= kMaxSubEmitters) break;
    const Burst burst = DeriveBurst(r.seed, d);
    r.seed = burst.nextSeed;
    int size = burst.size;
    if (mMaxParticles != -1) size = std::min(size, mMaxParticles - r.index);
    uint32_t p = burst.nextSeed;
    const VekMatrix spawn = SpawnMatrix(d, r);
    for (int k = 0; k < size && r.index < kMaxSubEmitters; ++k) {
      VekRandom g(p);
      g.Step();
      g.Step();
      const uint32_t s3 = g.Step();
      const uint32_t s4 = g.Step();
      p = (s3 >> 16) | (s4 & 0xFFFF0000u);
      sub->SetNextSeed(p);
      shared.Reset(sub, mSpawnerSeed + seedOffset);
      shared.SetChildFlag();

      Particle q;
      d.spawner.SetupParticle(q, spawn, mSpawnerSeed, r.index, now - birth, mScale, r.record->mVelocity,
                              mInheritVelocity);
      q.record = r.record;
      // The sub-emitter follows the particle from its birth, in steps of at most 0.3 s.
      Particle copy = q;
      const float age = q.age;
      float u = 0.0f;
      float step = 0.3f;
      while (true) {
        copy = q;
        copy.age = u;
        d.transformer.Update(copy, mScale);
        shared.AttachEffectToVector(&copy.position, false);
        ParticleEmitterObject::sForceRegisterStep = true;
        shared.Update(std::min(u, step));
        ParticleEmitterObject::sForceRegisterStep = false;
        if (u == age || !(u < age)) break;
        u += 0.3f;
        if (u > age) {
          step -= u - age;
          u = age;
        }
      }
      shared.SetEmitterColor(copy.color.r * mColor.r, copy.color.g * mColor.g, copy.color.b * mColor.b,
                             copy.color.a * mColor.a);
      shared.Render(0, 1.0f, 0);
      seedOffset += 10u;
      ++r.index;
    }
    r.Advance(burst.interval);
  }
  d.geometry.End();
  sSeedGenerator.SetState(seedState);
  sInRenderAsEmitter = false;
}

void ParticleEmitter::Cleanup() { ParticleEmitterObject::DeleteAll(); }
