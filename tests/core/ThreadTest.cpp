#include "core/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/StateReset.h"
#include "support/LogCapture.h"

namespace {

// Run log shared by the test objects of one test.
std::string gRan;

// An update object that notes its name when it runs and then does what the test asks.
class Task : public Thread {
 public:
  explicit Task(char name = '?', bool* destroyed = nullptr) : mName(name), mDestroyed(destroyed) {}
  ~Task() override {
    if (mDestroyed != nullptr) *mDestroyed = true;
  }
  bool Update(float dt) override {
    gRan += mName;
    mLastDt = dt;
    ++mRuns;
    return mOnUpdate ? mOnUpdate() : true;
  }

  char mName;
  bool* mDestroyed;
  std::function<bool()> mOnUpdate;
  int mRuns = 0;
  float mLastDt = 0.0f;
};

// Network state seen by the scheduler, switched by each test.
struct Net {
  static inline bool enabled = false;
  static inline bool client = false;
  static inline int pumps = 0;
};

class CoreThread : public ::testing::Test {
 protected:
  void SetUp() override {
    Thread::LeaveClient();
    Thread::Reset();
    Net::enabled = false;
    Net::client = false;
    Net::pumps = 0;
    Thread::Hooks hooks;
    hooks.isNetworkEnabled = [] { return Net::enabled; };
    hooks.isNetworkClient = [] { return Net::client; };
    hooks.frameUpdate = [] { ++Net::pumps; };
    Thread::SetHooks(hooks);
    gRan.clear();
  }
  void TearDown() override {
    Thread::LeaveClient();
    Thread::Reset();
    Thread::SetHooks({});
  }

  static std::string RunTurn(bool local = false) {
    gRan.clear();
    Thread::UpdateAll(0.05f, false, local);
    return gRan;
  }
  static std::string RunFrame() {
    gRan.clear();
    Thread::UpdateAll(0.016f, true, false);
    return gRan;
  }
};

TEST_F(CoreThread, HigherPriorityRunsFirst) {
  // Priorities in the order the subsystems use them: objects 0, collision -10, weapons -30.
  Task weapons('w'), object('o'), collision('c');
  weapons.ActivateThread(-30, kThreadTurnMain);
  object.ActivateThread(0, kThreadTurnMain);
  collision.ActivateThread(-10, kThreadTurnMain);
  EXPECT_EQ(RunTurn(), "ocw");
  EXPECT_EQ(Thread::HostTurnList().GetCount(), 3);
  EXPECT_EQ(collision.GetThreadKey(), 10);
  EXPECT_EQ(object.mLastDt, 0.05f);
}

TEST_F(CoreThread, EqualPrioritiesRunInOrderOfMakingWhateverTheActivationOrderOrAddress) {
  // Made d first and a last into slots of ascending addresses, so that the order of making runs
  // against the order of the addresses: the run order must follow the making, which is the
  // same in every build and run, where addresses are not.
  std::optional<Task> slots[4];
  for (int i = 3; i >= 0; --i) slots[i].emplace(char('a' + i));
  ASSERT_LT(static_cast<const void*>(&*slots[0]), static_cast<const void*>(&*slots[3]));
  const int orders[][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {2, 0, 3, 1}};
  for (const auto& order : orders) {
    Thread::Reset();
    for (int i : order) slots[i]->ActivateThread(-10, kThreadTurn);
    Task higher('H');
    higher.ActivateThread(5, kThreadTurn);
    EXPECT_EQ(RunTurn(), "Hdcba");
  }
}

// The one-time set-up's lasting tasks are made after whatever states ran before in the
// process (in a test program, earlier tests' missions): they are numbered apart from every
// state's tasks, so they run before the next state's tasks of equal priority and share no
// serial with them, however many tasks the earlier states made.
TEST_F(CoreThread, LastingTasksRunBeforeEveryStatesTasksOfEqualPriority) {
  for (int earlier = 0; earlier < 3; ++earlier) {
    StateReset::RunAll();
    {
      std::vector<std::optional<Task>> made(earlier);  // an earlier state's, gone at its end
      for (auto& task : made) task.emplace('x');
    }
    Thread::BeginLastingSerials();
    Task lasting('L');
    StateReset::RunAll();
    Task a('a'), b('b'), c('c');
    c.ActivateThread(0, kThreadFrame);
    lasting.ActivateThread(0, kThreadFrame);
    b.ActivateThread(0, kThreadFrame);
    a.ActivateThread(0, kThreadFrame);
    EXPECT_EQ(RunFrame(), "Labc") << earlier;
    Thread::Reset();
  }
}

TEST_F(CoreThread, FrameAndTurnListsRunSeparatelyAroundTheFramePump) {
  Task perFrame('f'), perTurn('t');
  perFrame.ActivateThread(0, kThreadFrame);
  perTurn.ActivateThread(0, kThreadTurn);
  EXPECT_EQ(RunFrame(), "f");
  EXPECT_EQ(Net::pumps, 2);  // before and after the list
  EXPECT_EQ(RunTurn(), "t");
  EXPECT_EQ(&*perFrame.GetThreadList(), &Thread::HostFrameList());
}

TEST_F(CoreThread, ObjectThatReportsFinishedIsDeletedAndTheNextStillRuns) {
  bool destroyed = false;
  auto* finishing = new Task('x', &destroyed);
  finishing->mOnUpdate = [] { return false; };
  Task tasks[2] = {Task('a'), Task('b')};
  tasks[0].ActivateThread(1, kThreadTurnMain);
  finishing->ActivateThread(0, kThreadTurnMain);
  tasks[1].ActivateThread(-1, kThreadTurnMain);
  EXPECT_EQ(RunTurn(), "axb");
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(Thread::HostTurnList().GetCount(), 2);
  EXPECT_EQ(RunTurn(), "ab");
}

TEST_F(CoreThread, UpdateMayRemoveTheObjectAfterItOrItself) {
  // The first object acts on the victim that runs next (the pass's cursor already points at
  // it) or on itself; deleting itself and also reporting finished must not delete it twice.
  enum Action { kDeactivateNext, kDeleteNext, kDeleteSelfKeep, kDeleteSelfFinished };
  struct Case {
    Action action;
    const char* firstPass;
    const char* secondPass;
  };
  const Case cases[] = {
      {kDeactivateNext, "1c", "1c"},
      {kDeleteNext, "1c", "1c"},
      {kDeleteSelfKeep, "1vc", "vc"},
      {kDeleteSelfFinished, "1vc", "vc"},
  };
  for (const Case& c : cases) {
    Thread::Reset();
    bool firstGone = false, victimGone = false;
    auto* first = new Task('1', &firstGone);
    auto* victim = new Task('v', &victimGone);
    Task after('c');
    first->ActivateThread(2, kThreadTurnMain);
    victim->ActivateThread(1, kThreadTurnMain);
    after.ActivateThread(0, kThreadTurnMain);
    first->mOnUpdate = [&c, first, victim]() -> bool {
      switch (c.action) {
        case kDeactivateNext: victim->DeactivateThread(); return true;
        case kDeleteNext: delete victim; return true;
        case kDeleteSelfKeep: delete first; return true;
        case kDeleteSelfFinished: delete first; return false;
      }
      return true;
    };
    EXPECT_EQ(RunTurn(), c.firstPass) << c.action;
    if (!firstGone) first->mOnUpdate = nullptr;
    EXPECT_EQ(RunTurn(), c.secondPass) << c.action;
    EXPECT_EQ(firstGone, c.action == kDeleteSelfKeep || c.action == kDeleteSelfFinished);
    EXPECT_EQ(victimGone, c.action == kDeleteNext);
    if (!firstGone) delete first;
    if (!victimGone) delete victim;
    EXPECT_EQ(Thread::HostTurnList().GetCount(), 1) << c.action;  // only `after` is left
  }
}

TEST_F(CoreThread, ObjectActivatedDuringAPassRunsInItWhenBehindTheCursor) {
  // While `running` runs, the cursor stands on `next`: an object linked behind `next` runs in
  // this pass; one linked before it (or before `running`) waits for the next pass.
  Task running('r'), next('n'), behind('B'), between('M'), ahead('A');
  running.mOnUpdate = [&] {
    if (!behind.IsThreadActive()) behind.ActivateThread(-20, kThreadTurnMain);
    if (!between.IsThreadActive()) between.ActivateThread(-5, kThreadTurnMain);
    if (!ahead.IsThreadActive()) ahead.ActivateThread(5, kThreadTurnMain);
    return true;
  };
  running.ActivateThread(0, kThreadTurnMain);
  next.ActivateThread(-10, kThreadTurnMain);
  EXPECT_EQ(RunTurn(), "rnB");
  EXPECT_EQ(RunTurn(), "ArMnB");

  Thread::Reset();
  Task last('l'), late('L');
  last.mOnUpdate = [&] {
    if (!late.IsThreadActive()) late.ActivateThread(-5, kThreadTurnMain);
    return true;
  };
  last.ActivateThread(0, kThreadTurnMain);
  EXPECT_EQ(RunTurn(), "l");  // the cursor was already on the list's end
  EXPECT_EQ(RunTurn(), "lL");
}

TEST_F(CoreThread, ResetDuringAPassEndsItAfterTheRunningUpdate) {
  Task a('a'), b('b');
  a.mOnUpdate = [] {
    Thread::Reset();
    return true;
  };
  a.ActivateThread(1, kThreadTurnMain);
  b.ActivateThread(0, kThreadTurnMain);
  EXPECT_EQ(RunTurn(), "a");
  EXPECT_FALSE(a.IsThreadActive());
  EXPECT_FALSE(b.IsThreadActive());
}

TEST_F(CoreThread, ResetLeavesEveryObjectInactiveAndEveryListEmpty) {
  Net::enabled = true;
  Task hostFrame('1'), hostTurn('2'), clientFrame('3'), clientTurn('4'), clientLocal('5');
  hostFrame.ActivateThread(0, kThreadFrame);
  hostTurn.ActivateThread(0, kThreadTurn);
  Thread::EnterClient();
  clientFrame.ActivateThread(0, kThreadFrame);
  clientTurn.ActivateThread(0, kThreadTurnMain);
  clientLocal.ActivateThread(0, kThreadTurn);
  Thread::LeaveClient();
  Thread::Reset();
  for (const Task* t : {&hostFrame, &hostTurn, &clientFrame, &clientTurn, &clientLocal}) {
    EXPECT_FALSE(t->IsThreadActive()) << t->mName;
  }
  for (const Thread::List* list :
       {&Thread::HostFrameList(), &Thread::HostTurnList(), &Thread::ClientFrameList(),
        &Thread::ClientTurnList(), &Thread::ClientLocalTurnList()}) {
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->GetFirstNode(), list->GetSentinel());
  }
  EXPECT_EQ(RunTurn(), "");
}

// A state that ends without leaving the client world (a quit in the shell) leaves no trace in
// the next: after the reset, its tasks go on the host's lists and run in the host's turns.
TEST_F(CoreThread, ResetInTheClientWorldMakesTheHostsListsCurrent) {
  Thread::EnterClient();
  Thread::Reset();
  Task task('1');
  task.ActivateThread(0, kThreadTurn);
  EXPECT_EQ(task.GetThreadList(), &Thread::HostTurnList());
  EXPECT_EQ(&Thread::CurrentTurnList(), &Thread::HostTurnList());
  EXPECT_EQ(RunTurn(), "1");
}

TEST_F(CoreThread, ActivationRoutesByTypeWorldAndNetworking) {
  struct Case {
    bool client;      // in the client world
    bool networking;  // networking enabled
    ThreadType type;
    const Thread::List* expected;
  };
  const Case cases[] = {
      {false, true, kThreadFrame, &Thread::HostFrameList()},
      {false, true, kThreadTurn, &Thread::HostTurnList()},
      {false, true, kThreadTurnMain, &Thread::HostTurnList()},
      {true, true, kThreadFrame, &Thread::ClientFrameList()},
      {true, true, kThreadTurn, &Thread::ClientLocalTurnList()},
      {true, true, kThreadTurnMain, &Thread::ClientTurnList()},
      {true, false, kThreadTurn, &Thread::ClientTurnList()},
  };
  for (const Case& c : cases) {
    Net::enabled = c.networking;
    if (c.client) Thread::EnterClient();
    Task task;
    task.ActivateThread(0, c.type);
    EXPECT_EQ(task.GetThreadList(), c.expected) << c.client << c.networking << c.type;
    EXPECT_EQ(c.expected->GetCount(), 1);
    Thread::LeaveClient();
  }
}

TEST_F(CoreThread, ClientLocalTurnListRunsOnlyForTheLocalTurnOfANetworkClient) {
  Net::enabled = true;
  Thread::EnterClient();
  Task shared('s'), local('l');
  shared.ActivateThread(0, kThreadTurnMain);
  local.ActivateThread(0, kThreadTurn);
  ASSERT_EQ(local.GetThreadList(), &Thread::ClientLocalTurnList());

  struct Case {
    bool enabled, client, local;
    const char* ran;
    int pumps;
  };
  const Case cases[] = {
      {true, true, true, "sl", 3},    // the prediction on a client: both lists
      {true, true, false, "s", 2},    // an ordinary turn
      {true, false, true, "s", 2},    // not a client machine
      {false, true, true, "s", 2},    // networking off
  };
  for (const Case& c : cases) {
    Net::enabled = c.enabled;
    Net::client = c.client;
    Net::pumps = 0;
    EXPECT_EQ(RunTurn(c.local), c.ran) << c.enabled << c.client << c.local;
    EXPECT_EQ(Net::pumps, c.pumps);
  }
}

TEST_F(CoreThread, EachWorldKeepsItsOwnTurnParity) {
  const bool host = gThreadIsEven;
  RunFrame();
  EXPECT_EQ(gThreadIsEven, host);  // frames do not count
  RunTurn();
  EXPECT_EQ(gThreadIsEven, !host);  // every turn pass flips

  Thread::EnterClient();
  const bool client = gThreadIsEven;
  RunTurn();
  RunTurn();
  RunTurn();
  EXPECT_EQ(gThreadIsEven, !client);
  Thread::LeaveClient();
  EXPECT_EQ(gThreadIsEven, !host);  // the host's parity, untouched by client turns
  Thread::LeaveClient();            // a second leave changes nothing
  EXPECT_EQ(gThreadIsEven, !host);

  Thread::EnterClient();
  Thread::EnterClient();  // a second enter must not overwrite the host's saved parity
  EXPECT_EQ(gThreadIsEven, !client);
  Thread::LeaveClient();
  EXPECT_EQ(gThreadIsEven, !host);
}

TEST_F(CoreThread, HalfRateObjectWorksOnEveryOtherTurn) {
  // A bot that works when the parity differs from the low bit of its serial.
  int worked = 0;
  Task bot('b');
  const bool oddSerial = true;
  bot.mOnUpdate = [&] {
    if (gThreadIsEven == oddSerial) ++worked;
    return true;
  };
  bot.ActivateThread(0, kThreadTurnMain);
  for (int i = 0; i < 10; ++i) RunTurn();
  EXPECT_EQ(bot.mRuns, 10);
  EXPECT_EQ(worked, 5);
}

TEST_F(CoreThread, ActivatingAnActiveObjectWarnsAndMovesIt) {
  Task a('a'), b('b');
  a.ActivateThread(5, kThreadTurnMain);
  b.ActivateThread(0, kThreadTurnMain);
  LogCapture log;
  a.ActivateThread(-5, kThreadTurnMain);
  EXPECT_TRUE(log.Contains("activated while active"));
  EXPECT_EQ(Thread::HostTurnList().GetCount(), 2);
  EXPECT_EQ(RunTurn(), "ba");
}

TEST_F(CoreThread, DestroyingAnActiveObjectUnlinksIt) {
  Task keep('k');
  keep.ActivateThread(0, kThreadTurnMain);
  {
    Task shortLived('s');
    shortLived.ActivateThread(1, kThreadTurnMain);
  }
  EXPECT_EQ(Thread::HostTurnList().GetCount(), 1);
  EXPECT_EQ(RunTurn(), "k");
}

}  // namespace

namespace {

// The list's run order as (key, serial) pairs, read from its nodes.
std::vector<std::pair<int32_t, uint32_t>> RunOrder(const Thread::List& list) {
  std::vector<std::pair<int32_t, uint32_t>> order;
  for (const Thread::Node* n = list.GetFirstNode(); n != list.GetSentinel(); n = n->next) {
    order.emplace_back(n->key, n->serial);
    if (order.size() > 10000) break;  // a broken link must not loop for ever
  }
  return order;
}

}  // namespace

// Activations and removals in any order, with few priorities and with more priorities than the
// list's index of runs holds, an older object re-activated behind newer ones of its priority,
// and the list emptied and filled again: after every step the list is in priority order, equal
// priorities by order of making, and holds exactly the active objects.
TEST_F(CoreThread, ListStaysInOrderThroughAnyActivationsAndRemovals) {
  struct Case {
    const char* name;
    int priorities;  // distinct priorities drawn from
  };
  for (const Case c : {Case{"fewPriorities", 4}, Case{"morePrioritiesThanTheIndexHolds", 40}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<Task>> tasks;
    for (int i = 0; i < 120; ++i) tasks.push_back(std::make_unique<Task>());
    uint32_t state = 12345;
    const auto draw = [&state](uint32_t n) {
      state = state * 1664525u + 1013904223u;
      return (state >> 8) % n;
    };
    for (int step = 0; step < 3000; ++step) {
      Task& t = *tasks[draw(uint32_t(tasks.size()))];
      if (t.IsThreadActive()) {
        t.DeactivateThread();
      } else {
        t.ActivateThread(int(draw(uint32_t(c.priorities))) * 5 - 30, kThreadTurn);
      }
      if (step == 1500) {  // everything out, then in again
        for (auto& each : tasks) each->DeactivateThread();
        ASSERT_EQ(Thread::HostTurnList().GetCount(), 0);
      }
      const auto order = RunOrder(Thread::HostTurnList());
      int active = 0;
      for (auto& each : tasks) active += each->IsThreadActive() ? 1 : 0;
      ASSERT_EQ(int(order.size()), active) << step;
      ASSERT_EQ(Thread::HostTurnList().GetCount(), active) << step;
      ASSERT_TRUE(std::is_sorted(order.begin(), order.end())) << step;
    }
    for (auto& each : tasks) each->DeactivateThread();
  }
}
