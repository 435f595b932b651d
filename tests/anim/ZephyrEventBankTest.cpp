/*
 * Checks that a bank hands out distinct lists up to its Init count and finds them by key, and that
 * a list stores events by slot until it is full.
 */
#include <gtest/gtest.h>

#include "anim/ZephyrEventBank.h"

namespace {

TEST(ZephyrEventBank, HandsOutItsListsThenNull) {
  ZephyrEventBank bank;
  ASSERT_TRUE(bank.Init(2));
  ZephyrEventList* first = bank.New(11);
  ZephyrEventList* second = bank.New(22);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(bank.New(33), nullptr);
  EXPECT_EQ(bank.GetUsed(), 2);
  EXPECT_EQ(bank.Find(22), second);
  EXPECT_EQ(bank.Find(33), nullptr);
}

TEST(ZephyrEventBank, ListKeepsAsManyEventsAsItsCapacity) {
  ZephyrEventList list;
  ASSERT_TRUE(list.Init(3));
  list.AddEvent(0.1f, 1);
  list.AddEvent(0.2f, 0);  // id 0 leaves its slot looking free
  // Event 3 takes slot 1 over id 0, leaving slot 2 for event 4.
  list.AddEvent(0.3f, 3);
  list.AddEvent(0.4f, 4);
  list.AddEvent(0.5f, 5);  // dropped: the list is full
  ASSERT_EQ(list.GetCapacity(), 3);
  EXPECT_EQ(list.GetId(0), 1u);
  EXPECT_EQ(list.GetTime(1), 0.3f);
  EXPECT_EQ(list.GetId(1), 3u);
  EXPECT_EQ(list.GetId(2), 4u);
}

}  // namespace
