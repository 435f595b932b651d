#include "ai/Fsm.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ai/HelperFsm.h"

namespace {

// Records every call as "x<state>", "e<state>", "u<state>"; scripted requests per call.
class Recorder : public Fsm {
 public:
  void EnterState() override {
    log.push_back("e" + std::to_string(mCurrentState));
    Request(onEnter);
  }
  void ExitState() override { log.push_back("x" + std::to_string(mCurrentState)); }
  void UpdateState(float) override {
    log.push_back("u" + std::to_string(mCurrentState));
    Request(onUpdate);
  }
  void Request(std::multimap<int, int>& table) {
    auto it = table.find(mCurrentState);
    if (it == table.end()) return;
    int next = it->second;
    table.erase(it);  // once each
    SetNextState(next);
  }
  std::vector<std::string> log;
  std::multimap<int, int> onEnter, onUpdate;
};

using Log = std::vector<std::string>;

TEST(AiFsm, UpdateAppliesRequestsAndRunsChainsInOneCall) {
  Recorder fsm;
  fsm.FSMUpdate(0.1f, false);
  EXPECT_TRUE(fsm.log.empty()) << "state 0 without a request does nothing";

  // Two requests from EnterState run before any update; an update's request is entered and
  // updated in the same call.
  fsm.onEnter = {{1, 2}, {2, 3}};
  fsm.onUpdate = {{3, 4}};
  fsm.SetNextState(1);
  EXPECT_TRUE(fsm.log.empty()) << "a request alone does nothing";
  fsm.FSMUpdate(0.1f, false);
  EXPECT_EQ(fsm.log, (Log{"x0", "e1", "x1", "e2", "x2", "e3", "u3", "x3", "e4", "u4"}));

  fsm.log.clear();
  fsm.SetNextState(4);  // the same state: a full exit and re-entry
  fsm.FSMUpdate(0.1f, false);
  EXPECT_EQ(fsm.log, (Log{"x4", "e4", "u4"}));

  fsm.log.clear();
  fsm.SetNextState(5);
  fsm.FSMUpdate(0.1f, true);  // no change: the request waits
  EXPECT_EQ(fsm.log, (Log{"u4"}));

  // Kill leaves the state; the pending request still takes the machine out of done.
  fsm.log.clear();
  fsm.Kill();
  EXPECT_TRUE(fsm.IsDone());
  EXPECT_EQ(fsm.GetNextState(), 5);
  fsm.FSMUpdate(0.1f, false);
  EXPECT_EQ(fsm.log, (Log{"x4", "x100", "e5", "u5"}));
  EXPECT_FALSE(fsm.IsDone());
}

class Helper : public HelperFsm {
 public:
  Helper() : HelperFsm(1, 7) {}
  void EnterState() override { log.push_back("e" + std::to_string(mCurrentState)); }
  void ExitState() override { log.push_back("x" + std::to_string(mCurrentState)); }
  void UpdateState(float) override { log.push_back("u" + std::to_string(mCurrentState)); }
  std::vector<std::string> log;
};

TEST(AiFsm, HelperChangesStateWithoutUpdating) {
  Helper helper;
  EXPECT_TRUE(helper.log.empty()) << "the initial state is not entered";
  helper.FSMChangeState();
  EXPECT_EQ(helper.log, (Log{"x1", "e7"}));
  helper.SetNextState(Fsm::kDone);
  helper.FSMChangeState();
  EXPECT_TRUE(helper.IsDone());
}

}  // namespace
