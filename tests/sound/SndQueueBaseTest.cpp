// The lock-free slot queue: full and empty, overwriting, locked items, emptying.

#include <gtest/gtest.h>

#include <vector>

#include "sound/snd/SndQueueBase.h"

namespace {

constexpr uint32_t kN = 4;

// The base holds no storage: items, states and slot count go into each call and must be the same
// ones every time, with 4 as the byte size of an item. InitUsed prepares the states before the
// first Add.
struct Queue {
  explicit Queue(bool overwrite) : base(overwrite) { Snd::QueueBase::InitUsed(states, kN); }
  uint32_t* Add() { return static_cast<uint32_t*>(base.Add(4, items, states, kN)); }
  uint32_t* Lock() { return static_cast<uint32_t*>(base.Lock(4, items, states, kN)); }
  void Unlock() { base.Unlock(nullptr, 4, items, states, kN); }
  uint16_t Count() const { return base.GetNumItems(states, kN); }
  Snd::QueueBase base;
  uint32_t items[kN] = {};
  Snd::QueueBase::State states[kN];
};

TEST(SndQueueBase, FullEmptyAndOverwrite) {
  struct Case {
    bool overwrite;
    bool fifthAdds;
  };
  for (const Case c : {Case{false, false}, Case{true, true}}) {
    Queue q(c.overwrite);
    EXPECT_TRUE(q.base.IsEmpty(q.states));
    EXPECT_FALSE(q.base.IsFull(q.states));
    EXPECT_EQ(q.Count(), 0u);
    // Add advances the write index before it hands out a slot, so the four values fill slots 1, 2,
    // 3, 0 and the index is back at 0.
    for (uint32_t i = 0; i < kN; ++i) *q.Add() = 10 + i;
    EXPECT_TRUE(q.base.IsFull(q.states));
    EXPECT_EQ(q.Count(), kN);
    uint32_t* fifth = q.Add();
    if (!c.fifthAdds) {
      EXPECT_EQ(fifth, nullptr);
      EXPECT_EQ(q.base.GetWriteIndex(), 0u);
    } else {
      // This slot held 10, the oldest value, which the overwriting queue gives up.
      EXPECT_EQ(fifth, &q.items[1]);  // the slot after the write index
      EXPECT_EQ(q.base.GetWriteIndex(), 1u);
    }
  }
}

TEST(SndQueueBase, LockedItemsCountUntilUnlockedAndPeekReadsFromTheOldest) {
  Queue q(false);
  for (uint32_t v : {1u, 2u, 3u}) *q.Add() = v;
  EXPECT_EQ(*q.Lock(), 1u);
  EXPECT_EQ(*q.Lock(), 2u);
  EXPECT_EQ(q.Count(), 3u);
  // Peek counts from the oldest item not yet unlocked, so the two locked ones are included: offset
  // 0 is 1, offset 2 is 3.
  EXPECT_EQ(*static_cast<uint32_t*>(q.base.Peek(4, q.items, q.states, kN, 2)), 3u);
  q.Unlock();
  EXPECT_EQ(q.Count(), 2u);
  q.Unlock();
  EXPECT_EQ(q.Count(), 1u);
  EXPECT_FALSE(q.base.IsEmpty(q.states));
}

// Item 1 is locked and unlocked first, so the callback must see just 2 and 3, oldest first. The
// lambda captures nothing; the vector reaches it through the user pointer.
TEST(SndQueueBase, EmptyPassesOnlyItemsNotYetTaken) {
  Queue q(false);
  for (uint32_t v : {1u, 2u, 3u}) *q.Add() = v;
  q.Lock();
  q.Unlock();
  std::vector<uint32_t> passed;
  q.base.Empty(4, q.items, q.states, kN,
               [](void* item, void* user) {
                 static_cast<std::vector<uint32_t>*>(user)->push_back(*static_cast<uint32_t*>(item));
               },
               &passed);
  EXPECT_EQ(passed, (std::vector<uint32_t>{2, 3}));
  EXPECT_TRUE(q.base.IsEmpty(q.states));
  EXPECT_EQ(q.Count(), 0u);
  *q.Add() = 4;  // the queue goes on from where it was
  // Getting 4 here shows that Empty also moved the reading side past 2 and 3.
  EXPECT_EQ(*q.Lock(), 4u);
}

}  // namespace
