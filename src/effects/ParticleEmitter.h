#pragma once
// ParticleEmitter: one running emitter of a particle definition. It stores no particles, only
// what rebuilds every particle it has emitted: the owner's path as shared position records,
// a burst seed from which the whole burst sequence (time to the next burst, particles in it)
// follows, the time of the oldest burst that may still be alive and the particles already
// retired, and the per-instance values drawn from the definition's ranges at reset.
//
// The emitters of one effect form a chain (one per definition of the definition's next
// chain); the first owns the rest and chain-wide operations walk it. Emitters come only from
// their pool ("ParticleEmitter"): a full pool cuts the chain.
//
// A definition whose bursts make no progress (no delay and no particles) would keep the
// retiring loop from ending: one call retires at most kMaxBurstsPerUpdate bursts, and an
// update stopped there ends the emitter, with one warning per definition.

#include <cstdint>

#include "core/MemoryPool.h"
#include "core/VekRandom.h"
#include "core/VuvColor.h"
#include "sound/GameSoundControllable.h"

class ParticleEmitterClass;
struct ParticleEmitterInfoData;

class ParticleEmitter {
 public:
  static constexpr int kMaxBurstSize = 128;
  static constexpr int kMaxParticleCount = 128;
  static constexpr int kMaxBurstsPerUpdate = 1024;
  // The retired count wraps here: far past every budget, and an update's bursts added to it
  // never reach the int's end.
  static constexpr int32_t kRetiredWrap = 1 << 30;
  static MemoryPool sMemoryPool;
  // Where emitters without a definition seed draw their burst and spawner seeds. The effects
  // keep their own generator: what is shown never moves the draws the simulation makes.
  static VekRandom sSeedGenerator;

  // One burst of the sequence.
  struct Burst {
    uint32_t nextSeed;
    float interval;  // seconds to the next burst, never negative
    int size;        // particles, 0 to kMaxBurstSize
  };
  // The burst of a seed, as the retiring and the drawing both derive it.
  static Burst DeriveBurst(uint32_t seed, const ParticleEmitterClass& definition);

  // A chain for the definition; null when the pool has no free block.
  static ParticleEmitter* Build(const ParticleEmitterClass& definition);
  explicit ParticleEmitter(const ParticleEmitterClass& definition);
  ~ParticleEmitter();
  ParticleEmitter(const ParticleEmitter&) = delete;
  ParticleEmitter& operator=(const ParticleEmitter&) = delete;
  static void* operator new(size_t size);
  static void operator delete(void* block) { sMemoryPool.Free(block); }

  // Starts again with the definition (records released, the rest of the chain rebuilt).
  void Reset(const ParticleEmitterClass& definition);
  // Every emitter of the chain takes a reference on the record (the first one it gets
  // becomes its oldest).
  void Register(ParticleEmitterInfoData* record);
  // Retires the bursts whose particles have all expired by now (owner clock, seconds). False
  // when this emitter has finished: its budget spent, or its oldest burst past its stop.
  bool Update(float now);
  // No burst is born after the time; the sound stops.
  void StopAndFinish(float time);
  // Detaches the successor, deletes this emitter and returns the successor.
  ParticleEmitter* DeleteAndReturnNext();

  // Chain-wide setters.
  void SetColor(const VuvColorValue& color);
  void ScaleSet(float scale);
  void ScaleMultiply(float factor);
  void SetInheritVelocityFactor(float factor);
  // s on this emitter, s + 5 on the next, s + 10 on the one after, and so on.
  void SetSpawnerSeed(uint32_t seed);

  // Visits the live bursts from the oldest up to now as the drawing replays them: the spawn
  // index of the burst's first particle, its size, its time after its record's start and the
  // record. Stops at the budget, at the stop time, after now and at the progress limit.
  template <class Visit>
  void ForEachBurst(float now, Visit&& visit) const;

  // Whether an emitter of the chain times its bursts from this record (its oldest): such a
  // record must keep its start time.
  bool ChainStartsAt(const ParticleEmitterInfoData* record) const;

  int32_t GetRetiredCount() const { return mRetiredCount; }
  int16_t GetMaxParticles() const { return mMaxParticles; }
  float GetBurstOffset() const { return mBurstOffset; }
  const VuvColorValue& GetColor() const { return mColor; }
  float GetScale() const { return mScale; }
  float GetInheritVelocity() const { return mInheritVelocity; }
  uint32_t GetBurstSeed() const { return mBurstSeed; }
  uint32_t GetSpawnerSeed() const { return mSpawnerSeed; }
  float GetStopTime() const { return mStopTime; }
  const ParticleEmitterInfoData* GetFirstRecord() const { return mFirstRecord; }
  const ParticleEmitterClass* GetClass() const { return mClass; }
  ParticleEmitter* GetNext() const { return mNext; }

  // Draws the emitter at the owner's clock (seconds): replays every live burst from the oldest
  // to now, rebuilds each particle from its spawn index and age and hands it to the
  // definition's geometry, at most kMaxDrawnParticles of them. The final burst drawn is the
  // next one of the sequence, at age 0 at the owner's present position. Needs the particle
  // system prepared for the instance.
  void Render(float now) const;
  // The same for the `Emitter` geometry type: each of the first kMaxSubEmitters particles ever
  // emitted carries a sub-emitter of the per-particle definition, re-simulated along the
  // particle's life through the shared instance and drawn into the current batches.
  void RenderAsEmitter(float now) const;
  static constexpr int kMaxDrawnParticles = 127;
  static constexpr int kMaxSubEmitters = 31;

  // End of a game state, before the pools go: every particle instance still alive is
  // deleted, and the shared sub-emitter instance drops its chain.
  static void Cleanup();

 private:
  void ReleaseRecords();
  void DestroyNext();

  // Particles emitted before the oldest live burst: the spawn index of its first particle.
  // It counts on (wrapping far beyond any budget) so that live particles keep their indices.
  int32_t mRetiredCount = 0;
  int16_t mMaxParticles = 0;
  float mBurstOffset = 0.0f;
  VuvColorValue mColor{1.0f, 1.0f, 1.0f, 1.0f};
  float mScale = 1.0f;
  float mInheritVelocity = 0.0f;
  const ParticleEmitterClass* mClass = nullptr;
  uint32_t mBurstSeed = 0;
  uint32_t mSpawnerSeed = 0;
  ParticleEmitterInfoData* mFirstRecord = nullptr;
  float mStopTime = 10000.0f;
  ParticleEmitter* mNext = nullptr;
  GameSoundControllable mSound;
  bool mSoundStarted = false;
};

#include "effects/ParticleEmitterClass.h"
#include "effects/ParticleEmitterInfo.h"

template <class Visit>
void ParticleEmitter::ForEachBurst(float now, Visit&& visit) const {
  if (mFirstRecord == nullptr) return;
  const ParticleEmitterInfoData* record = mFirstRecord;
  float offset = mBurstOffset;
  uint32_t seed = mBurstSeed;
  int index = mRetiredCount;
  for (int n = 0; n < kMaxBurstsPerUpdate; ++n) {
    const float start = record->mStartTime + offset;
    if (start > now || start > mStopTime) return;
    if (mMaxParticles != -1 && index >= mMaxParticles) return;
    while (record->mDuration < offset && record->mNewer != nullptr) {
      offset -= record->mDuration;
      record = record->mNewer;
    }
    const Burst burst = DeriveBurst(seed, *mClass);
    int size = burst.size;
    if (mMaxParticles != -1 && index + size > mMaxParticles) size = mMaxParticles - index;
    visit(index, size, offset, *record);
    index += burst.size;
    offset += burst.interval;
    seed = burst.nextSeed;
  }
}
