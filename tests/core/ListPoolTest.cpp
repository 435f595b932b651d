/*
 * Checks a list whose capacity is fixed at construction: adding to a full list fails, removal does
 * not keep the order, and elements are released as soon as they leave. Contents copies the list
 * out so that order and length are compared together.
 */
#include "core/ListPool.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/LogCapture.h"

namespace {

// Indexes with the list's own size type S, so the comparison with GetLength mixes no types.
template <class T, class S>
std::vector<T> Contents(const ListPool<T, S>& list) {
  std::vector<T> out;
  for (S i = 0; i < list.GetLength(); ++i) out.push_back(list[i]);
  return out;
}

TEST(CoreListPool, AppendBeyondTheCapacityIsRefusedWithAWarning) {
  ListPool<int, int> list(3);
  EXPECT_EQ(list.GetCapacity(), 3);
  for (int v : {10, 20, 30}) EXPECT_TRUE(list.Add(v));
  LogCapture log;
  EXPECT_FALSE(list.Add(40));
  EXPECT_TRUE(log.Contains("list of capacity 3 is full"));
  EXPECT_EQ(Contents(list), (std::vector<int>{10, 20, 30}));
  EXPECT_FALSE(list.IsMember(40));

  ListPool<int, int> none(-5);  // a negative capacity holds nothing
  EXPECT_EQ(none.GetCapacity(), 0);
  EXPECT_FALSE(none.Add(1));
}

TEST(CoreListPool, RemovalMovesTheLastElementIntoTheGap) {
  ListPool<int, int> list(5);
  for (int v : {1, 2, 3, 4}) list.Add(v);
  // The 4 from the end takes index 1, which gives 1, 4, 3.
  EXPECT_TRUE(list.Remove(2));
  EXPECT_EQ(Contents(list), (std::vector<int>{1, 4, 3}));
  EXPECT_TRUE(list.RemoveAt(2));  // the last element: nothing moves
  EXPECT_EQ(Contents(list), (std::vector<int>{1, 4}));
  EXPECT_FALSE(list.Remove(9));
  // Two elements remain, so index 2 is just past the end.
  EXPECT_FALSE(list.RemoveAt(2));
  EXPECT_FALSE(list.RemoveAt(-1));
  EXPECT_TRUE(list.IsMember(4));
  EXPECT_FALSE(list.IsMember(2));
  EXPECT_TRUE(list.Add(7));
  EXPECT_EQ(Contents(list), (std::vector<int>{1, 4, 7}));
}

// Elements that own something (as handles do) let go of it when removed and when the list dies.
TEST(CoreListPool, RemovedAndRemainingElementsAreReleased) {
  auto a = std::make_shared<int>(1);
  auto b = std::make_shared<int>(2);
  {
    ListPool<std::shared_ptr<int>, int> list(4);
    list.Add(a);
    list.Add(b);
    EXPECT_EQ(a.use_count(), 2);
    // The last element b moves into slot 0. Its old slot must not keep a reference, or b would
    // count 3.
    EXPECT_TRUE(list.Remove(a));
    EXPECT_EQ(a.use_count(), 1) << "the removed element is released";
    EXPECT_EQ(b.use_count(), 2) << "the moved element is not copied twice";
    list.Add(a);
    list.Clear();
    EXPECT_EQ(list.GetLength(), 0);
    EXPECT_EQ(a.use_count(), 1);
    // Left in the list on purpose, so that only the destructor can bring the count of b back to 1.
    list.Add(b);
  }
  EXPECT_EQ(b.use_count(), 1);
}

}  // namespace
