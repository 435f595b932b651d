// The checked handle table: a handle resolves only while its element lives and its slot has not
// been reset; forged values and numbers resolve to nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "tests/ui/elements/ElementProbe.h"
#include "ui/elements/VuvElementHandles.h"

namespace {

class InterfaceElementHandles : public ::testing::Test {
 protected:
  void TearDown() override { VuvElementHandles::Reset(); }
};

TEST_F(InterfaceElementHandles, AHandleNamesItsElementUntilTheElementGoes) {
  auto first = std::make_unique<ElementProbe>();
  void* handle = VuvElementHandles::Get(first.get());
  ASSERT_NE(handle, nullptr);
  EXPECT_NE(handle, static_cast<void*>(first.get()));  // never the address
  EXPECT_EQ(VuvElementHandles::Get(first.get()), handle);  // one slot per element
  EXPECT_EQ(VuvElementHandles::Resolve(handle), first.get());

  first.reset();
  EXPECT_EQ(VuvElementHandles::Resolve(handle), nullptr);
  EXPECT_EQ(VuvElementHandles::LiveCount(), 0u);

  // The freed slot serves the next element under a new generation: the old value stays stale.
  ElementProbe second;
  void* next = VuvElementHandles::Get(&second);
  EXPECT_NE(next, handle);
  EXPECT_EQ(VuvElementHandles::Resolve(handle), nullptr);
  EXPECT_EQ(VuvElementHandles::Resolve(next), &second);
}

TEST_F(InterfaceElementHandles, ForgedValuesNameNothing) {
  ElementProbe element;
  void* handle = VuvElementHandles::Get(&element);
  int local = 0;
  const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  for (const void* forged : {static_cast<const void*>(&local), static_cast<const void*>(&element),
                             static_cast<const void*>(nullptr), reinterpret_cast<const void*>(1),
                             reinterpret_cast<const void*>(value + 1),
                             reinterpret_cast<const void*>(value ^ (uintptr_t(1) << 32))}) {
    EXPECT_EQ(VuvElementHandles::Resolve(forged), nullptr) << forged;
  }
  EXPECT_EQ(VuvElementHandles::Get(nullptr), nullptr);
}

// A reset (a state's end, whose elements may leave without destructors) stales every handle
// without touching the elements; a survivor gets a fresh handle and still leaves cleanly.
TEST_F(InterfaceElementHandles, AResetStalesEveryHandle) {
  auto survivor = std::make_unique<ElementProbe>();
  void* old = VuvElementHandles::Get(survivor.get());
  VuvElementHandles::Reset();
  EXPECT_EQ(VuvElementHandles::Resolve(old), nullptr);
  EXPECT_EQ(VuvElementHandles::LiveCount(), 0u);

  ElementProbe newcomer;
  void* taken = VuvElementHandles::Get(&newcomer);  // may reuse the survivor's old slot
  void* fresh = VuvElementHandles::Get(survivor.get());
  EXPECT_NE(fresh, old);
  survivor.reset();  // gives back only its own slot
  EXPECT_EQ(VuvElementHandles::Resolve(taken), &newcomer);
  EXPECT_EQ(VuvElementHandles::Resolve(fresh), nullptr);
}

}  // namespace
