/*
 * Drives the command queue and the state machine beneath it through small subclasses, and checks
 * the queue order, the transitions and the path references left behind. The table test edits a
 * queue without updating it, while the next three step the machine with FSMUpdate and look at what
 * each pass took. The last two tests rely on the shared AIPath pool, so they call InitPools first
 * and give back what they hold before they end.
 */
#include "ai/CommandFsm.h"

#include <gtest/gtest.h>

#include <vector>

#include "ai/path/AIPath.h"
#include "support/LogCapture.h"

namespace {

// A command queue whose state is the current command's number; records the commands applied.
class Queue : public CommandFsm {
 public:
  void ApplyNextState() override {
    applied.push_back(GetCurCmd().command);
    // The state is one above the command number: applying command 5 leads to state 6.
    SetNextState(GetCurCmd().command + 1);
  }
  void EnterState() override {}
  void ExitState() override {}
  void UpdateState(float) override {}
  // Reads the entries by index without removing them, front first, so a whole queue can be
  // compared at once.
  std::vector<int> Waiting() const {
    std::vector<int> out;
    for (int i = 0; i < GetQueueCount(); ++i) out.push_back(GetQueued(i).command);
    return out;
  }
  std::vector<int> applied;
};

CmdInfo Cmd(int command) { return UnitCmdInfo(command); }

TEST(AiCommandFsm, QueueForcePrependAndRemoveKeepTheirOrder) {
  struct Case {
    const char* what;
    std::vector<int> queued;
    // A plain function pointer, so the lambdas in the table can't capture and get the queue as
    // their argument.
    void (*act)(Queue&);
    std::vector<int> waiting;
    bool forced;
  };
  const Case cases[] = {
      {"a sixth is lost",
       {1, 2, 3, 4, 5},
       [](Queue& q) { q.QueueCommand(Cmd(6)); },
       {1, 2, 3, 4, 5},
       false},
      {"force drops the rest", {1, 2, 3}, [](Queue& q) { q.ForceCommand(Cmd(9)); }, {9}, true},
      {"prepend into a full queue loses the last",
       {1, 2, 3, 4, 5},
       [](Queue& q) { q.PrependQueueCommand(Cmd(9)); },
       {9, 1, 2, 3, 4},
       true},
      {"a second prepend is ignored",
       {1},
       [](Queue& q) {
         // This one gives {8, 1}; the next call must leave that as it is, so 9 appears nowhere.
         q.PrependQueueCommand(Cmd(8));
         q.PrependQueueCommand(Cmd(9));
       },
       {8, 1},
       true},
      {"a pair puts its second first",
       {},
       [](Queue& q) { q.PrependQueueCommands(Cmd(4), Cmd(5)); },
       {5, 4},
       true},
      {"remove a number queued twice",
       {2, 3, 2, 4},
       [](Queue& q) { q.RemoveQueuedCommands(2); },
       {3, 4},
       false},
      {"remove stops at an empty entry",
       {2, 0, 2},
       [](Queue& q) { q.RemoveQueuedCommands(2); },
       {},
       false},
  };
  for (const Case& c : cases) {
    // A fresh queue for each case, so neither entries nor the forced flag carry over.
    Queue q;
    for (int command : c.queued) q.QueueCommand(Cmd(command));
    c.act(q);
    EXPECT_EQ(q.Waiting(), c.waiting) << c.what;
    EXPECT_EQ(q.IsForced(), c.forced) << c.what;
  }
}

TEST(AiCommandFsm, APrependedPairRunsSecondThenFirstAndTheFirstPassTakesNoCommand) {
  Queue q;
  q.PrependQueueCommands(Cmd(4), Cmd(5));
  q.FSMUpdate(0.1f, true);
  EXPECT_TRUE(q.applied.empty());
  q.FSMUpdate(0.1f, false);
  EXPECT_EQ(q.applied, (std::vector<int>{5}));
  EXPECT_EQ(q.GetCurrentState(), 6);
  // Nothing says the command is done: the next one waits.
  q.FSMUpdate(0.1f, false);
  EXPECT_EQ(q.applied, (std::vector<int>{5}));
  // Without this flag command 4 would go on waiting, as the pass before shows.
  q.SetCommandDone(true);
  q.FSMUpdate(0.1f, false);
  EXPECT_EQ(q.applied, (std::vector<int>{5, 4}));
}

// A state that always requests another is stopped at the cap with one warning.
class Restless : public Fsm {
 public:
  void EnterState() override {}
  void ExitState() override {}
  void UpdateState(float) override {
    // State 1 asks for 2 and any other state asks for 1, so a request is pending after every
    // update.
    SetNextState(mCurrentState == 1 ? 2 : 1);
    ++updates;
  }
  int updates = 0;
};

TEST(AiCommandFsm, AStateThatAlwaysRequestsAStateStopsAtTheCap) {
  LogCapture log;
  Restless fsm;
  fsm.SetNextState(1);
  fsm.FSMUpdate(0.1f, false);
  EXPECT_EQ(fsm.updates, Fsm::kMaxTransitions);
  EXPECT_EQ(log.Count(), 1u);
  EXPECT_NE(fsm.GetNextState(), 0);  // left pending for the next call
}

TEST(AiCommandFsm, PathReferencesComeBackWhenCommandsAreCopiedAssignedAndDestroyed) {
  AIPath::InitPools();
  const uint32_t pathsBefore = AIPath::PathPool().GetInUse();
  {
    UnitCombatInfo a(UnitCombatInfo::kHeard, VekVector3{1.0f, 2.0f, 3.0f});
    ASSERT_NE(a.GetPath(), nullptr);
    EXPECT_EQ(a.GetTargetPos().z, 3.0f);
    CmdInfo b = a;
    CmdInfo c = UnitCombatInfo(UnitCombatInfo::kFlee, VekVector3{4.0f, 0.0f, 0.0f});
    // c must give back its own kFlee path here; b = c then assigns a path b already holds, which
    // must leave the count unchanged.
    c = b;
    b = c;
    Queue q;
    q.QueueCommand(a);
    // Forcing drops the queued copy of a; had it kept its reference, the count below would be 5.
    q.ForceCommand(c);
    q.FSMUpdate(0.1f, false);
    EXPECT_EQ(a.GetPath()->GetRefCount(), 4);  // a, b, c and the current command
  }
  EXPECT_EQ(AIPath::PathPool().GetInUse(), pathsBefore);
}

// With the pool used up, a position command still carries its position (a heap block).
TEST(AiCommandFsm, APositionCommandKeepsItsPointWhenThePathPoolIsFull) {
  AIPath::InitPools();
  std::vector<AIPath*> held;
  while (AIPath::FreeBlocks(AIPath::PathPool()) > 0) held.push_back(AIPath::Create());
  {
    UnitCombatInfo full(UnitCombatInfo::kHeard, VekVector3{7.0f, 0.0f, 1.0f});
    ASSERT_NE(full.GetPath(), nullptr);
    EXPECT_EQ(full.GetTargetPos().x, 7.0f);
  }
  // Returns the blocks taken to drain the pool, so later tests find them free.
  for (AIPath* p : held) p->Release();
}

}  // namespace
