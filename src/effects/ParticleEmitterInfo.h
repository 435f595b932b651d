#pragma once
// ParticleEmitterInfoData: one position record of the path a particle effect's owner lays
// down as it moves: its matrix at the record's start, its velocity along the segment, the
// start time and the segment's length. Records form a doubly linked list from oldest to
// newest; every emitter of an effect holds one reference on each record from the oldest one
// it still needs to the newest.
//
// A record leaves the list only when its last reference goes, in its destructor, which joins
// its neighbours; since an emitter holding a record holds every newer one too, records die
// oldest first. Records come only from their pool ("ParticleEmitterInfoData"); a full pool
// gives none.

#include "core/MemoryPool.h"
#include "core/VekMatrix.h"
#include "core/VekRef.h"
#include "core/VekVector3.h"

struct ParticleEmitterInfoData : public VekRef {
  static MemoryPool sMemoryPool;

  // A new record (one reference, the caller's) after newest, which gets its duration; null
  // when the pool has no free block.
  static ParticleEmitterInfoData* Append(ParticleEmitterInfoData* newest, const VekMatrix& matrix,
                                         const VekVector3& velocity, float startTime);

  ParticleEmitterInfoData() { mRefState = kNewState; }
  ~ParticleEmitterInfoData() override;  // leaves the list

  static void* operator new(size_t size);
  static void operator delete(void* block) { sMemoryPool.Free(block); }

  // The owner's position at a time offset into the record.
  VekVector3 PositionAt(float offset) const { return VekVector3(mMatrix.GetTranslation()) + mVelocity * offset; }

  VekMatrix mMatrix;
  VekVector3 mVelocity{0.0f, 0.0f, 0.0f};
  VekVector3 mMeasuredVelocity{0.0f, 0.0f, 0.0f};
  float mStartTime = 0.0f;
  float mDuration = 0.0f;  // 0 for the newest record
  ParticleEmitterInfoData* mNewer = nullptr;
  ParticleEmitterInfoData* mOlder = nullptr;
};

// True when the pool can give a block without falling back to the heap.
inline bool PoolHasRoom(const MemoryPool& pool) { return pool.GetInUse() < pool.GetCount(); }
