/*
 * Makes event lists of fixed capacity and hands them out by clip name hash. The bank's Init
 * creates lists without slots and New takes the next one; that list then needs its own Init before
 * AddEvent can store anything.
 */
#include "anim/ZephyrEventBank.h"

#include <cstring>
#include <new>

#include "core/VekHashTable.h"
#include "core/VuvMemory.h"

bool ZephyrEventList::Init(int16_t capacity) {
  mCapacity = 0;
  mTimes = nullptr;
  mIds = nullptr;
  if (capacity <= 0) return true;
  // One heap serves both arrays and their return if either fails. The members are set only when
  // both exist, so a failed list has no slots.
  const uint32_t heap = VuvGetCurrentHeap();
  auto* times = static_cast<float*>(VuvAllocFromHeap(heap, sizeof(float) * size_t(capacity)));
  auto* ids = static_cast<uint32_t*>(VuvAllocFromHeap(heap, sizeof(uint32_t) * size_t(capacity)));
  if (!times || !ids) {
    VuvFreeToHeap(heap, times);
    VuvFreeToHeap(heap, ids);
    return false;
  }
  std::memset(times, 0, sizeof(float) * size_t(capacity));
  std::memset(ids, 0, sizeof(uint32_t) * size_t(capacity));
  mTimes = times;
  mIds = ids;
  mCapacity = capacity;
  return true;
}

void ZephyrEventList::AddEvent(float time, uint32_t id) {
  for (int i = 0; i < mCapacity; ++i) {
    // An event added with id 0 leaves its slot free, and the next AddEvent overwrites it.
    if (mIds[i] == 0) {
      mTimes[i] = time;
      mIds[i] = id;
      return;
    }
  }
}

bool ZephyrEventBank::Init(int16_t count) {
  mUsed = 0;
  mCapacity = 0;
  mLists = nullptr;
  if (count <= 0) return true;
  // More lists than table slots could not all be found by name: 200 becomes 128.
  if (count > kNameSlots) count = kNameSlots;
  void* block = VuvAllocFromHeap(VuvGetCurrentHeap(), sizeof(ZephyrEventList) * size_t(count));
  if (!block) return false;
  mLists = static_cast<ZephyrEventList*>(block);
  for (int i = 0; i < count; ++i) new (&mLists[i]) ZephyrEventList;
  mCapacity = count;
  return true;
}

ZephyrEventList* ZephyrEventBank::New(uint32_t clipNameHash) {
  if (mUsed >= mCapacity) return nullptr;
  ZephyrEventList* list = &mLists[mUsed++];
  // The list counts as used and is returned whatever _Store reports; only mEnteredLists depends on
  // the result.
  if (VekHashTableCode::_Store(mNameKeys, mNameValues, kNameSlots, clipNameHash, list)) {
    ++mEnteredLists;
  }
  return list;
}

ZephyrEventList* ZephyrEventBank::Find(uint32_t clipNameHash) const {
  return static_cast<ZephyrEventList*>(
      VekHashTableCode::_Find(mNameKeys, mNameValues, kNameSlots, clipNameHash));
}
