#include "core/VekHandle.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <vector>

#include "core/VekRandom.h"

namespace {

struct Target : VekHandled {
  int value = 0;
};

// A game-object-like layout: the handled part is a secondary base, at an offset.
struct Primary {
  virtual ~Primary() = default;
  double payload[3] = {};
};
struct Mixed : Primary, VekHandled {
  int value = 7;
};

// Saves and restores the global id counter around a test that moves it.
class CoreHandleIds : public ::testing::Test {
 protected:
  void SetUp() override { mSaved = VekHandled::SetNextHandleId(0); VekHandled::SetNextHandleId(mSaved); }
  void TearDown() override { VekHandled::SetNextHandleId(mSaved); }
  uint32_t mSaved = 0;
};

TEST(CoreHandle, DefaultHandleIsEmpty) {
  VekHandle<Target> handle;
  EXPECT_EQ(handle.Get(), nullptr);
  EXPECT_EQ(handle.GetRawPointer(), nullptr);
  EXPECT_EQ(handle.GetSerial(), 0u);
  EXPECT_FALSE(handle);
}

TEST(CoreHandle, ResolvesWhileTheObjectLivesAndReadsNullOnceItIsDeleted) {
  auto* target = new Target;
  VekHandle<Target> handle = target;
  const VekHandle<Target> constCopy = handle;
  EXPECT_EQ(handle.GetSerial(), target->GetHandleId());
  EXPECT_EQ(handle.Get(), target);
  EXPECT_EQ(handle->value, 0);
  delete target;
  EXPECT_EQ(constCopy.Get(), nullptr);  // reads null, leaves the fields
  EXPECT_NE(constCopy.GetRawPointer(), nullptr);
  EXPECT_EQ(handle.Get(), nullptr);  // reads null and clears itself
  EXPECT_EQ(handle.GetRawPointer(), nullptr);
  EXPECT_EQ(handle.GetSerial(), 0u);
}

TEST(CoreHandle, StaleHandleNeverResolvesToANewObjectAtTheSameAddress) {
  alignas(Target) unsigned char storage[sizeof(Target)];
  Target* first = new (storage) Target;
  VekHandle<Target> stale = first;
  first->~Target();
  Target* second = new (storage) Target;
  ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
  EXPECT_NE(second->GetHandleId(), stale.GetSerial());
  EXPECT_EQ(stale.Get(), nullptr);
  VekHandle<Target> fresh = second;
  EXPECT_EQ(fresh.Get(), second);
  second->~Target();
}

TEST(CoreHandle, HandleToAnObjectWithTheHandledPartAtAnOffset) {
  auto* object = new Mixed;
  ASSERT_NE(static_cast<void*>(object), static_cast<void*>(static_cast<VekHandled*>(object)));
  VekHandle<Mixed> handle = object;
  VekHandle<const Mixed> constHandle = handle;  // a handle converts to its const twin
  EXPECT_EQ(handle.Get(), object);
  EXPECT_EQ(constHandle.Get(), object);
  EXPECT_EQ(constHandle.Get()->value, 7);
  delete object;  // nothing is read through the dangling pointer below (the sanitizer checks)
  EXPECT_EQ(handle.Get(), nullptr);
  EXPECT_EQ(constHandle.Get(), nullptr);
}

TEST(CoreHandle, CopiedObjectGetsAnIdOfItsOwn) {
  Target a;
  Target b = a;
  Target c;
  const uint32_t cId = c.GetHandleId();
  c = a;  // assignment keeps c's own id
  EXPECT_NE(a.GetHandleId(), b.GetHandleId());
  EXPECT_EQ(c.GetHandleId(), cId);
  VekHandle<Target> toB = &b;
  EXPECT_EQ(toB.Get(), &b);
}

TEST_F(CoreHandleIds, IdsAreNeverZero) {
  struct Case {
    uint32_t next;
    uint32_t expectedId;
    uint32_t expectedNext;
  };
  const Case cases[] = {
      {0xFFFFFFFFu, 0xFFFFFFFFu, 1},  // the last id, then the counter skips 0
      {0, 1, 2},                      // a counter set to 0 still hands out 1
      {41, 41, 42},
  };
  for (const Case& c : cases) {
    VekHandled::SetNextHandleId(c.next);
    Target t;
    EXPECT_EQ(t.GetHandleId(), c.expectedId) << c.next;
    Target after;
    EXPECT_EQ(after.GetHandleId(), c.expectedNext) << c.next;
  }
}

TEST_F(CoreHandleIds, SetNextHandleIdReturnsThePreviousCounter) {
  VekHandled::SetNextHandleId(500);
  Target t;  // takes 500
  EXPECT_EQ(VekHandled::SetNextHandleId(9000), 501u);
  Target replicated;
  EXPECT_EQ(replicated.GetHandleId(), 9000u);
}

TEST(CoreHandle, LivenessSurvivesManyObjectsBornAndDyingInAnyOrder) {
  // Thousands of objects force the live-object table through several growths and through
  // removals in the middle of probe clusters; every survivor must stay reachable.
  std::vector<std::unique_ptr<Target>> objects;
  std::vector<VekHandle<Target>> handles;
  for (int i = 0; i < 5000; ++i) {
    objects.push_back(std::make_unique<Target>());
    handles.emplace_back(objects.back().get());
  }
  VekRandom random(77);
  for (int i = 0; i < 5000; ++i) {
    if (random.GetUInt32() % 3 == 0) objects[i].reset();
  }
  for (int i = 0; i < 5000; ++i) {
    EXPECT_EQ(handles[i].Get(), objects[i].get()) << i;
    if (objects[i]) {
      EXPECT_TRUE(VekHandled::IsLive(objects[i].get()));
    }
  }
}

TEST(CoreHandle, ForgetRangeDropsOnlyObjectsInsideTheRange) {
  // A heap torn down without destructors forgets its objects through ForgetRange.
  alignas(Target) unsigned char arena[4 * sizeof(Target)];
  Target* inside[4];
  for (int i = 0; i < 4; ++i) inside[i] = new (arena + i * sizeof(Target)) Target;
  Target outside;
  VekHandle<Target> toInside = inside[2];
  VekHandled::ForgetRange(arena, arena + sizeof(arena));
  EXPECT_EQ(toInside.Get(), nullptr);
  for (Target* t : inside) EXPECT_FALSE(VekHandled::IsLive(t));
  EXPECT_TRUE(VekHandled::IsLive(&outside));
}

}  // namespace
