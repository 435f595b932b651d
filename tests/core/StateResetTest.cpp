#include "core/StateReset.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/Thread.h"
#include "core/VekHandled.h"
#include "core/VekRandom.h"

namespace state_reset_test {

int gRuns = 0;
const StateReset gCounted("state reset test counter", [] { ++gRuns; });

// An object with a handle id.
struct Numbered : VekHandled {};


// A reset declared beside its global is in the list, and the list runs each entry once.
TEST(CoreStateReset, EveryDeclaredResetIsListedAndRunsOnce) {
  int listed = 0;
  bool found = false;
  for (const StateReset* e = StateReset::First(); e != nullptr; e = e->Next()) {
    ++listed;
    found = found || e == &gCounted;
    ASSERT_NE(e->Name(), nullptr);
    EXPECT_GT(std::strlen(e->Name()), 0u);
  }
  EXPECT_TRUE(found);
  EXPECT_GE(listed, 4);  // the test's own, the handle ids, the generators, the scheduler
  const int before = gRuns;
  StateReset::RunAll();
  EXPECT_EQ(gRuns, before + 1);
}

// What a state leaves in core's counters, parities and generators, the list puts back as the
// next state must find it: the first handle id, both turn parities even, the simulation
// generator at its start with no cached normal deviate, and task serials counted afresh.
TEST(CoreStateReset, CoresCountersParitiesAndGeneratorsStartEachStateAlike) {
  Thread::SetHooks(Thread::Hooks{});
  StateReset::RunAll();
  const uint32_t simStart = VekRandom::_Sim.GetState();
  EXPECT_EQ(simStart, VekRandom::kSimStart);
  const float firstNormal = VekRandom::_Sim.GetNormal();
  VekRandom::_Sim.GetNormal();
  {
    Numbered first;
    EXPECT_EQ(first.GetHandleId(), VekHandled::kFirstStateId);
  }

  // A state runs: objects numbered, turns run in both worlds, draws taken, one normal cached.
  { Numbered a, b, c; }
  Thread::UpdateAll(0.05f, false, false);
  Thread::EnterClient();
  Thread::UpdateAll(0.05f, false, false);
  Thread::UpdateAll(0.05f, false, false);
  Thread::UpdateAll(0.05f, false, false);
  Thread::LeaveClient();
  VekRandom::_Sim.GetNormal();  // leaves its pair's second deviate cached
  ASSERT_FALSE(gThreadIsEven);

  StateReset::RunAll();
  EXPECT_TRUE(gThreadIsEven);
  Thread::EnterClient();
  EXPECT_TRUE(gThreadIsEven);  // the client world's parity too
  Thread::LeaveClient();
  EXPECT_EQ(VekRandom::_Sim.GetState(), simStart);
  EXPECT_EQ(VekRandom::_Sim.GetNormal(), firstNormal);  // drawn afresh, not the cached one
  Numbered again;
  EXPECT_EQ(again.GetHandleId(), VekHandled::kFirstStateId);
}

}  // namespace state_reset_test
