// Script events: countdown, flag, function call and the two lists.

#include "script/LuaEventManager.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

#include "core/Thread.h"
#include "script/LuaHelper.h"
#include "support/LogCapture.h"

namespace {

// One pass of the scheduler's frame list, where armed events run.
void Frame(float dt) { Thread::UpdateAll(dt, true, false); }

// The event manager's lists and its _pLuaState are static, so SetUp and TearDown both call Reset
// to keep armed events out of the next test. OnTimer counts its calls in the global named calls,
// which the tests read back.
class ScriptLuaEvent : public ::testing::Test {
 protected:
  void SetUp() override {
    LuaEventManager::Reset();
    ASSERT_NE(L = LuaHelper::NewState(), nullptr);
    LuaEventManager::_pLuaState = L;
    ASSERT_EQ(LuaHelper::DoString(L, "calls = 0 function OnTimer() calls = calls + 1 end"), 0);
  }
  void TearDown() override {
    // The manager lets go of the state before it is closed, so its pointer does not outlive the
    // state.
    LuaEventManager::_pLuaState = nullptr;
    lua_close(L);
    LuaEventManager::Reset();
  }
  // Works for nil, strings and numbers only: lua_tostring gives null for other types, and
  // std::string must not be built from null. A flag that reads back as "true" is therefore a
  // string, not a boolean.
  std::string Global(const char* name) {
    lua_getglobal(L, name);
    std::string value = lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1);
    lua_pop(L, 1);
    return value;
  }
  lua_State* L = nullptr;
  LogCapture log;
};

TEST_F(ScriptLuaEvent, StartsWithAllEventsInactiveInArrayOrder) {
  EXPECT_EQ(LuaEventManager::GetInactiveCount(), LuaEventManager::kEventCount);
  EXPECT_EQ(LuaEventManager::GetActiveCount(), 0);
  int index = 0;
  for (LuaEvent* e = LuaEventManager::First(LuaEventManager::kInactive); e;
       e = LuaEventManager::Next(e)) {
    EXPECT_EQ(e, LuaEventManager::GetEvent(index++));
    EXPECT_TRUE(e->IsPaused());
    EXPECT_EQ(e->GetTimeLeft(), 0.0f);
  }
  EXPECT_EQ(index, LuaEventManager::kEventCount);
}

TEST_F(ScriptLuaEvent, FiresOnceItsTimeRunsOutAndReturnsToTheInactiveTail) {
  ASSERT_EQ(LuaHelper::DoString(L, "done = 'no'"), 0);
  LuaEvent* event = LuaEventManager::Arm("OnTimer", "done", 1.0f);
  // Arm takes the head of the inactive list, which is the first event of the array after a reset.
  ASSERT_EQ(event, LuaEventManager::GetEvent(0));
  EXPECT_EQ(LuaEventManager::GetActiveCount(), 1);
  EXPECT_TRUE(event->IsThreadActive());
  EXPECT_EQ(event->GetThreadList(), &Thread::CurrentFrameList());

  Frame(0.5f);
  Frame(0.5f);  // exactly 0 left: not below, not yet
  EXPECT_EQ(Global("calls"), "0");
  EXPECT_EQ(Global("done"), "no");
  Frame(0.01f);
  EXPECT_EQ(Global("calls"), "1");
  EXPECT_EQ(Global("done"), "true");
  EXPECT_FALSE(event->IsThreadActive());
  EXPECT_EQ(LuaEventManager::GetActiveCount(), 0);
  EXPECT_EQ(LuaEventManager::GetInactiveCount(), LuaEventManager::kEventCount);
  // The fired event joined the tail, so the second event of the array is now the head.
  EXPECT_EQ(LuaEventManager::First(LuaEventManager::kInactive), LuaEventManager::GetEvent(1));
  Frame(5.0f);
  EXPECT_EQ(Global("calls"), "1");
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptLuaEvent, FlagsAreRaisedOnlyWhenTheyHoldAStringOrNumber) {
  ASSERT_EQ(LuaHelper::DoString(L, "asNumber = 0 asTable = {}"), 0);
  struct Case {
    const char* flag;
    const char* after;
  };
  // asNil is never set, so it stays nil; asNumber holds 0, which counts as a number, and becomes
  // "true". The table is checked apart because Global cannot read one.
  const Case cases[] = {{"asNumber", "true"}, {"asNil", "nil"}};
  for (const Case& c : cases) {
    ASSERT_NE(LuaEventManager::Arm("OnTimer", c.flag, 0.0f), nullptr);
  }
  ASSERT_NE(LuaEventManager::Arm("OnTimer", "asTable", 0.0f), nullptr);
  Frame(0.1f);
  for (const Case& c : cases) EXPECT_EQ(Global(c.flag), c.after) << c.flag;
  lua_getglobal(L, "asTable");
  EXPECT_TRUE(lua_istable(L, -1));
  lua_pop(L, 1);
  EXPECT_EQ(Global("calls"), "3");  // the function is called whatever the flag held
}

TEST_F(ScriptLuaEvent, APausedEventNeverFires) {
  LuaEvent* event = LuaEventManager::Arm("OnTimer", "flag", 0.5f);
  ASSERT_NE(event, nullptr);
  // A pause stops the countdown itself, so 100 s of frames leave 0.5 untouched; once resumed, 0.5
  // - 1.0 = -0.5 fires it.
  event->SetPaused(true);
  for (int i = 0; i < 100; ++i) Frame(1.0f);
  EXPECT_EQ(event->GetTimeLeft(), 0.5f);
  EXPECT_EQ(Global("calls"), "0");
  event->SetPaused(false);
  Frame(1.0f);
  EXPECT_EQ(Global("calls"), "1");
}

TEST_F(ScriptLuaEvent, WithoutAStateAnExpiredEventWaitsForOne) {
  LuaEvent* event = LuaEventManager::Arm("OnTimer", "flag", 0.25f);
  LuaEventManager::_pLuaState = nullptr;
  // The countdown goes on without a state, to 0.25 - 1.0 = -0.75, but the event stays armed. Once
  // a state is set, even a frame of 0 s fires it, since the time is already below zero.
  Frame(1.0f);
  EXPECT_LT(event->GetTimeLeft(), 0.0f);
  EXPECT_TRUE(event->IsThreadActive());
  LuaEventManager::_pLuaState = L;
  Frame(0.0f);
  EXPECT_EQ(Global("calls"), "1");
  EXPECT_FALSE(event->IsThreadActive());
}

TEST_F(ScriptLuaEvent, AMissingOrFailingFunctionIsLogged) {
  ASSERT_EQ(LuaHelper::DoString(L, "function Breaks() error('event broke') end"), 0);
  // The two failing events are armed ahead of OnTimer, so an error that stopped the pass would
  // show as a missing call.
  ASSERT_NE(LuaEventManager::Arm("NoSuchFunction", "flag", 0.0f), nullptr);
  ASSERT_NE(LuaEventManager::Arm("Breaks", "flag", 0.0f), nullptr);
  ASSERT_NE(LuaEventManager::Arm("OnTimer", "flag", 0.0f), nullptr);
  Frame(0.1f);
  EXPECT_TRUE(log.Contains("'NoSuchFunction' is not a function"));
  EXPECT_TRUE(log.Contains("event broke"));
  EXPECT_EQ(Global("calls"), "1");  // the events after them still ran
  EXPECT_EQ(LuaEventManager::GetActiveCount(), 0);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptLuaEvent, ArmingRefusesBadNamesAndAFullSet) {
  EXPECT_EQ(LuaEventManager::Arm(nullptr, "flag", 1.0f), nullptr);
  EXPECT_EQ(LuaEventManager::Arm("OnTimer", "", 1.0f), nullptr);
  // The longest name taken is 63 characters; 64 is refused. The 63-character one uses up an event,
  // so the loop starts at 1 and arms the other 99.
  EXPECT_EQ(LuaEventManager::Arm(std::string(64, 'f').c_str(), "flag", 1.0f), nullptr);
  EXPECT_NE(LuaEventManager::Arm(std::string(63, 'f').c_str(), "flag", 1.0f), nullptr);
  for (int i = 1; i < LuaEventManager::kEventCount; ++i) {
    ASSERT_NE(LuaEventManager::Arm("OnTimer", "flag", 1.0f), nullptr);
  }
  log.Clear();
  EXPECT_EQ(LuaEventManager::Arm("OnTimer", "flag", 1.0f), nullptr);
  EXPECT_TRUE(log.Contains("all 100 script events are in use"));
  // Reset also takes back events that are still armed.
  LuaEventManager::Reset();
  EXPECT_EQ(LuaEventManager::GetInactiveCount(), LuaEventManager::kEventCount);
}

}  // namespace
