#include "ai/path/PathManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "tests/ai/PathTestWorld.h"
#include "ai/UnitController.h"
#include "ai/path/AIPath.h"

namespace {

class AIPathManager : public PathTestWorld {
 public:
  UnitController* Unit(int depth = 0) {
    auto* u = new UnitController;
    for (int i = 0; i < depth; ++i) u->IncPathQueueDepth();
    mUnits.push_back(u);
    return u;
  }
  void TearDown() override {
    for (UnitController* u : mUnits) delete u;
    // Every path and point has gone back to its pool.
    EXPECT_EQ(AIPath::PathPool().GetInUse(), 0u);
    EXPECT_EQ(AIPath::NodePool().GetInUse(), 0u);
    EXPECT_EQ(PathManager::GetRequestsInUse(), 0u);
    PathTestWorld::TearDown();
  }
  std::vector<UnitController*> mUnits;
};

const VekVector3 kWest{-10, 0, 0}, kEast{10, 0, 0};

TEST_F(AIPathManager, FreeLinesAreAnsweredAtOnce) {
  UnitController* u = Unit(10);
  ASSERT_TRUE(PathManager::RequestPath(u, kWest, kEast, 0.5f, 1, 0));
  ASSERT_NE(u->GetPathResult(), nullptr);
  EXPECT_TRUE(u->IsPathAnswered());
  EXPECT_EQ(u->GetPathResult()->Count(), 2);
  EXPECT_EQ(u->GetPathResult()->First()->position, kWest);
  EXPECT_EQ(u->GetPathResult()->Last()->position, kEast);
  EXPECT_EQ(u->GetPathResult()->GetRefCount(), 1);  // the manager let its reference go
  EXPECT_EQ(PathManager::GetQueuedCount(), 0);

  // Depth 11 is always queued, and with base priority 1 and depth 10 (priority 11) it is not
  // served until the depth drops.
  UnitController* deep = Unit(11);
  ASSERT_TRUE(PathManager::RequestPath(deep, kWest, kEast, 0.5f, 1, 0));
  EXPECT_EQ(deep->GetPathResult(), nullptr);
  EXPECT_FALSE(deep->IsPathAnswered());
  UnitController* late = Unit(10);
  ASSERT_TRUE(PathManager::RequestPath(late, {0, 0, -10}, {0, 0, 10}, 0.5f, 1, 1));
  EXPECT_NE(late->GetPathResult(), nullptr);  // answered at once: depth 10
  EXPECT_TRUE(late->IsPathAnswered());
  EXPECT_EQ(PathManager::GetQueuedCount(), 1);
  PathManager::Update(1.0f);
  EXPECT_FALSE(deep->IsPathAnswered());  // priority 11
  deep->DecPathQueueDepth();              // 10
  PathManager::Update(1.0f);
  EXPECT_TRUE(deep->IsPathAnswered());
  ASSERT_NE(deep->GetPathResult(), nullptr);
  EXPECT_TRUE(PathManager::IsDone());
}

TEST_F(AIPathManager, PriorityThenOrderOfArrival) {
  Box(0, 0, 2, 2);  // every request below crosses it
  UnitController *a = Unit(), *b = Unit(), *c = Unit(), *gone = Unit();
  ASSERT_TRUE(PathManager::RequestPath(a, kWest, kEast, 0.5f, 1, 1));
  ASSERT_TRUE(PathManager::RequestPath(gone, kWest, kEast, 0.5f, 1, 0));
  ASSERT_TRUE(PathManager::RequestPath(b, kWest, kEast, 0.5f, 1, 1));
  ASSERT_TRUE(PathManager::RequestPath(c, kWest, kEast, 0.5f, 1, 0));
  EXPECT_EQ(PathManager::GetQueuedCount(), 4);
  std::erase(mUnits, gone);
  delete gone;  // a dying controller withdraws its request
  EXPECT_EQ(PathManager::GetQueuedCount(), 3);
  // Small budgets serve one search over several calls; note who is answered in turn.
  std::vector<UnitController*> order;
  for (int call = 0; call < 200 && order.size() < 3; ++call) {
    PathManager::Update(0.1f);
    for (UnitController* u : {a, b, c})
      if (u->IsPathAnswered() && std::find(order.begin(), order.end(), u) == order.end())
        order.push_back(u);
  }
  EXPECT_EQ(order, (std::vector<UnitController*>{c, a, b}));
  for (UnitController* u : {a, b, c}) ASSERT_NE(u->GetPathResult(), nullptr);
  EXPECT_TRUE(PathManager::IsDone());
}

TEST_F(AIPathManager, WithdrawalCancelsARunningSearch) {
  Box(0, 0, 2, 2);
  UnitController *a = Unit(), *b = Unit();
  ASSERT_TRUE(PathManager::RequestPath(a, kWest, kEast, 0.5f, 1, 0));
  ASSERT_TRUE(PathManager::RequestPath(b, kWest, {10, 0, 1}, 0.5f, 1, 0));
  PathManager::Update(0.1f);  // a's search starts and stops at the budget
  ASSERT_FALSE(PathFinder::IsCompleted());
  PathManager::RemovePathRequest(a);
  EXPECT_TRUE(PathFinder::IsCompleted());
  EXPECT_EQ(PathManager::GetRequestsInUse(), 1u);
  PathManager::Update(1000.0f);  // b's turn
  EXPECT_FALSE(a->IsPathAnswered());
  EXPECT_TRUE(b->IsPathAnswered());
  ASSERT_NE(b->GetPathResult(), nullptr);
  EXPECT_EQ(b->GetPathResult()->Last()->position, (VekVector3{10, 0, 1}));
  // A destination inside the box is answered with no path.
  ASSERT_TRUE(PathManager::RequestPath(b, kWest, {0.5f, 0, 0}, 0.5f, 1, 0));
  PathManager::Update(1.0f);
  EXPECT_TRUE(b->IsPathAnswered());
  EXPECT_EQ(b->GetPathResult(), nullptr);
}

TEST_F(AIPathManager, PathEditing) {
  AIPath* p = AIPath::Create();
  AIPath* q = AIPath::Create();
  p->PopHead();        // empty: nothing happens
  p->AppendPath(q);    // empty: nothing happens
  EXPECT_EQ(p->Count(), 0);
  p->Append({1, 0, 0});
  p->Append({2, 0, 0});
  q->Append({2, 0, 0});  // equals p's last point: not repeated
  q->Append({1, 0, 0});  // equals an earlier point: kept
  q->Append({3, 0, 0});
  p->AppendPath(q);
  EXPECT_EQ(p->Count(), 4);
  EXPECT_EQ(p->Last()->position.x, 3.0f);
  p->TrimBefore(p->First()->next->next);
  EXPECT_EQ(p->Count(), 2);
  EXPECT_EQ(p->First()->position.x, 1.0f);
  EXPECT_EQ(PathManager::GetPathPriority({0, 0, 0}, {49.9f, 0, 0}), 0u);
  EXPECT_EQ(PathManager::GetPathPriority({0, 5, 0}, {50, 0, 0}), 1u);
  p->Release();
  q->Release();
}

}  // namespace
