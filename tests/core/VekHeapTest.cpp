#include "core/VekHeap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include "core/VekHandle.h"
#include "core/VekRandom.h"
#include "support/LogCapture.h"

namespace {

std::vector<int> Drain(VekHeap<int, float>& heap) {
  std::vector<int> out;
  while (!heap.IsEmpty()) {
    out.push_back(heap.Get(0));
    heap.Pop();
  }
  return out;
}

TEST(CoreVekHeap, TopIsTheLargestKeyAndPopTakesItAway) {
  VekHeap<int, float> heap(8, FLT_MAX);
  heap.Push(300, 3.0f);
  heap.Push(900, 9.0f);
  heap.Push(500, 5.0f);
  EXPECT_EQ(heap.Get(0), 900);
  EXPECT_TRUE(heap.Pop());
  EXPECT_EQ(heap.Get(0), 500);
  EXPECT_EQ(Drain(heap), (std::vector<int>{500, 300}));
  EXPECT_FALSE(heap.Pop());  // empty: nothing happens
  EXPECT_EQ(heap.GetCount(), 0);
}

TEST(CoreVekHeap, ManyKeysComeOutInDescendingOrder) {
  VekHeap<int, float> heap(200, FLT_MAX);
  VekRandom random(12345);
  std::vector<int> expected;
  for (int i = 0; i < 200; ++i) {
    int key = static_cast<int>(random.GetUInt32() % 1000);
    heap.Push(key, float(key));
    expected.push_back(key);
  }
  std::sort(expected.rbegin(), expected.rend());
  EXPECT_EQ(Drain(heap), expected);
}

TEST(CoreVekHeap, EqualKeysStopAtTheFirstChildThatIsNotLarger) {
  // Push fills records 1, 2, 3 in order; the pop moves the last record (c) to the top and it
  // stays there, since neither child is strictly larger.
  VekHeap<char, int> heap(4, 1000);
  for (char c : {'a', 'b', 'c'}) heap.Push(c, 5);
  std::string order;
  while (!heap.IsEmpty()) {
    order += heap.Get(0);
    heap.Pop();
  }
  EXPECT_EQ(order, "acb");
}

TEST(CoreVekHeap, SortDownMovesARaisedRecordTowardTheTop) {
  VekHeap<int, float> heap(8, FLT_MAX);
  for (int key : {10, 8, 6, 4}) heap.Push(key * 100, float(key));
  heap.SortDown(4, 2000, 20.0f);  // record 4 holds key 4; its key rises to 20
  EXPECT_EQ(heap.Get(0), 2000);
  EXPECT_EQ(Drain(heap), (std::vector<int>{2000, 1000, 800, 600}));
}

TEST(CoreVekHeap, FullHeapRefusesAPushWithAWarning) {
  VekHeap<int, float> heap(2, FLT_MAX);
  EXPECT_TRUE(heap.Push(1, 1.0f));
  EXPECT_TRUE(heap.Push(2, 2.0f));
  LogCapture log;
  EXPECT_FALSE(heap.Push(3, 3.0f));
  EXPECT_TRUE(log.Contains("full"));
  EXPECT_EQ(Drain(heap), (std::vector<int>{2, 1}));
}

TEST(CoreVekHeap, KeyAboveTheSentinelStopsAtTheRoot) {
  VekHeap<int, float> heap(4, 100.0f);
  heap.Push(1, 50.0f);
  heap.Push(2, 500.0f);  // exceeds the sentinel: must not climb past record 1
  heap.Push(3, 70.0f);
  EXPECT_EQ(Drain(heap), (std::vector<int>{2, 3, 1}));
}

struct Target : VekHandled {};

TEST(CoreVekHeap, CallerStorageIsUsedAndKeptAfterTheHeap) {
  using Heap = VekHeap<VekHandle<Target>, int>;
  alignas(Heap::Record) unsigned char storage[Heap::StorageBytes(4)];
  Target a, b;
  {
    Heap heap(4, 20000, storage);
    heap.Push(&a, 1);
    heap.Push(&b, 2);
    EXPECT_EQ(heap.Get(0).Get(), &b);
    const auto* records = reinterpret_cast<const Heap::Record*>(storage);
    EXPECT_EQ(records[0].key, 20000);  // record 0 holds the sentinel
    EXPECT_EQ(records[1].key, 2);
  }
  // The heap did not free the caller's array (a stack array: freeing it would have failed).
  storage[0] = 1;
  EXPECT_EQ(storage[0], 1);
}

}  // namespace
