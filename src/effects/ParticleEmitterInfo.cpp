/*
 * Takes path records from a pool and keeps their doubly linked list joined as records are added
 * and destroyed.
 */
#include "effects/ParticleEmitterInfo.h"

MemoryPool ParticleEmitterInfoData::sMemoryPool("ParticleEmitterInfoData");

void* ParticleEmitterInfoData::operator new(size_t size) {
  if (!sMemoryPool.IsBuilt() && sMemoryPool.GetBlockSize() == 0) {
    sMemoryPool.SetBlockSize(uint32_t(sizeof(ParticleEmitterInfoData)));
  }
  return sMemoryPool.Allocate(size);
}

ParticleEmitterInfoData* ParticleEmitterInfoData::Append(ParticleEmitterInfoData* newest, const VekMatrix& matrix,
                                                         const VekVector3& velocity, float startTime) {
  // Asked before new, because Allocate may fall back to the heap when no block is free.
  if (!PoolHasRoom(sMemoryPool)) return nullptr;
  auto* record = new ParticleEmitterInfoData();
  if (record == nullptr) return nullptr;
  record->mMatrix = matrix;
  record->mVelocity = velocity;
  record->mStartTime = startTime;
  if (newest != nullptr) {
    // The previous segment's length is known only now: started at 2.0 s and followed at 2.5 s, it
    // lasts 0.5 s.
    newest->mDuration = startTime - newest->mStartTime;
    newest->mNewer = record;
    record->mOlder = newest;
  }
  return record;
}

ParticleEmitterInfoData::~ParticleEmitterInfoData() {
  if (mOlder != nullptr) mOlder->mNewer = mNewer;
  if (mNewer != nullptr) mNewer->mOlder = mOlder;
}
