#include "core/VekRef.h"

#include <gtest/gtest.h>

#include "support/LogCapture.h"

namespace {

class Counted : public VekRef {
 public:
  explicit Counted(int* deaths, uint16_t state = kNewState) : mDeaths(deaths) { mRefState = state; }
  ~Counted() override { ++*mDeaths; }

 private:
  int* mDeaths;
};

TEST(CoreRef, ReleaseOfTheLastReferenceDeletesTheObject) {
  int deaths = 0;
  Counted* obj = new Counted(&deaths);
  EXPECT_EQ(obj->GetRefState(), 0xC001);  // both flags and a count of 1
  EXPECT_EQ(obj->AddRef(), 2);
  EXPECT_EQ(obj->AddRef(), 3);
  EXPECT_EQ(obj->Release(), 2);
  EXPECT_EQ(obj->Release(), 1);
  EXPECT_EQ(deaths, 0);
  obj->Kill();
  EXPECT_FALSE(obj->IsRefAlive());
  EXPECT_EQ(obj->GetRefState(), 0x8001);  // only the alive flag went
  EXPECT_EQ(obj->Release(), 0);
  EXPECT_EQ(deaths, 1);
}

TEST(CoreRef, CountSaturatesInsteadOfWrappingToZero) {
  int deaths = 0;
  Counted* obj = new Counted(&deaths, VekRef::kAliveFlag | VekRef::kSecondFlag | 0x3FFE);
  LogCapture log;
  EXPECT_EQ(obj->AddRef(), 0x3FFF);
  EXPECT_TRUE(log.Contains("saturated"));
  EXPECT_EQ(obj->AddRef(), 0x3FFF);  // would have wrapped to 0
  EXPECT_EQ(log.Count(), 1u);        // warned once, on reaching the ceiling
  EXPECT_EQ(obj->GetRefState() & 0xC000, 0xC000);  // flags untouched
  // The holders are no longer counted: releases never delete it.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(obj->Release(), 0x3FFF);
  EXPECT_EQ(deaths, 0);
  delete obj;
}

TEST(CoreRef, ReleaseAtZeroWarnsAndKeepsTheObject) {
  int deaths = 0;
  Counted obj(&deaths, 0);
  LogCapture log;
  EXPECT_EQ(obj.Release(), 0);
  EXPECT_TRUE(log.Contains("reference count is 0"));
  EXPECT_EQ(obj.GetRefState(), 0);
  EXPECT_EQ(deaths, 0);
}

}  // namespace
