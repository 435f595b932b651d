/*
 * Exercises the tagged allocation pair, the string and vector types, and a thread handle. A
 * counter of live objects shows that construction and destruction match, the containers go through
 * ordinary standard operations, and the thread is taken from its start through a refused second
 * start to its join.
 */
#include "port/BXMallocNew.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "port/BXString.h"
#include "port/BXVector.h"
#include "port/bxHandle.h"

namespace {

struct Counted {
  explicit Counted(int* alive) : mAlive(alive) { ++*mAlive; }
  ~Counted() { --*mAlive; }
  int* mAlive;
};

TEST(BXMallocNew, TaggedNewAndDeletePairUp) {
  int alive = 0;
  Counted* object = new (kBXMallocNew) Counted(&alive);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(alive, 1);
  BXMallocDelete(object);
  EXPECT_EQ(alive, 0);
  BXMallocDelete<Counted>(nullptr);
}

TEST(BXMallocNew, StringAndVectorBehaveAsTheStandardOnes) {
  BXString text("!!ARBfp1.0\nMOV result.color, fragment.color;\n");
  text += "END\n";
  // The first line has 10 characters and its newline, so the second starts at index 11.
  EXPECT_EQ(text.find("MOV"), 11u);
  EXPECT_EQ(text.substr(0, 10), "!!ARBfp1.0");
  BXString copy = text;
  EXPECT_EQ(copy, text);

  BXVector<int> values;
  for (int i = 0; i < 100; ++i) values.push_back(99 - i);
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values.front(), 0);
  EXPECT_EQ(values.back(), 99);
  BXVector<BXString> strings = {BXString("a"), BXString("b")};
  EXPECT_EQ(strings[1], "b");
}

TEST(BXThread, ThreadRunsItsRoutineAndKeepsTheResult) {
  bxThreadH thread;
  int argument = 41;
  ASSERT_TRUE(thread.Start([](void* arg) -> uint32_t { return *static_cast<int*>(arg) + 1; },
                           &argument));
  EXPECT_FALSE(thread.Start([](void*) -> uint32_t { return 0; }, nullptr));  // already running
  ASSERT_TRUE(thread.Join());
  EXPECT_EQ(thread.mResult, 42u);
  // Join succeeds once for the start above; with the thread already joined there is nothing to
  // wait for.
  EXPECT_FALSE(thread.Join());
}

}  // namespace
