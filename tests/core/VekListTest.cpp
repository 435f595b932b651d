/*
 * Exercises two lists: one links nodes embedded in its elements, the other holds values up to a
 * capacity given at construction. In the first, a node records its list and its element, so
 * adding, removing, copying and destroying must keep node and list in step. The elements belong to
 * the tests, not to that list. Walks gather values into a vector, which shows both which elements
 * were visited and in what order.
 */
#include "core/VekList.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/SKList.h"
#include "support/LogCapture.h"

namespace {

struct Item {
  explicit Item(int v = 0) : value(v) {}
  int value;
  VekList<Item>::Node node;
};

// The loop ends at the first null object, so an element linked with a null object pointer would
// cut the walk short.
std::vector<int> Walk(const VekList<Item>& list) {
  std::vector<int> seen;
  for (VekList<Item>::Itor it = list.Begin(); Item* item = it; ++it) seen.push_back(item->value);
  return seen;
}

// Counts assertion failures instead of aborting while it lives.
class AssertCount {
 public:
  // The hook has no captures, so the count is static and is reset here. Two of these alive at once
  // would share it, and the first to go would remove the hook for both.
  AssertCount() {
    sCount = 0;
    VekSetAssertHook([](const char*, int, const char*) { ++sCount; });
  }
  ~AssertCount() { VekSetAssertHook(nullptr); }
  int Count() const { return sCount; }

 private:
  static inline int sCount = 0;
};

// A registry list as the subsystems keep them: static, ready before any initialiser runs.
constinit VekList<Item> sStaticList;

TEST(CoreVekList, EmptyListWalksNothingAndReadsNullAtBothEnds) {
  VekList<Item> list;
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(static_cast<Item*>(list.Begin()), nullptr);  // the sentinel's object ends a walk
  EXPECT_TRUE(list.Begin() == list.End());
  EXPECT_EQ(list.First(), nullptr);
  EXPECT_EQ(list.Last(), nullptr);
  int visits = 0;
  for (Item* item : list) visits += item != nullptr;
  EXPECT_EQ(visits, 0);
  // No test adds to this shared list, so the result doesn't depend on test order.
  EXPECT_TRUE(Walk(sStaticList).empty());
}

TEST(CoreVekList, AddAppendsAtTheTailAndLinksTheNode) {
  Item a(1), b(2), c(3);
  VekList<Item> list;
  list.Add(&a.node, &a);
  list.Add(&b.node, &b);
  list.AddHead(&c.node, &c);
  EXPECT_EQ(Walk(list), (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(a.node.GetOwner(), &list);
  EXPECT_EQ(a.node.GetObject(), &a);
  EXPECT_EQ(list.First(), &c);
  EXPECT_EQ(list.Last(), &b);
  list.Clear();
}

TEST(CoreVekList, RemovingTheCurrentOrAnotherElementDuringAWalk) {
  std::vector<std::unique_ptr<Item>> items;
  VekList<Item> list;
  for (int v = 1; v <= 6; ++v) {
    // Each element has its own allocation, so its node keeps its address when the vector grows.
    items.push_back(std::make_unique<Item>(v));
    list.Add(&items.back()->node, items.back().get());
  }
  // Remove every even element while standing on it, and element 5 from element 3.
  std::vector<int> visited;
  // The increment runs after the removal, so the iterator has to find its way on from a node that
  // is already unlinked. Element 5 goes while the walk stands on 3, so 4 is followed by 6.
  for (VekList<Item>::Itor it = list.Begin(); Item* item = it; ++it) {
    visited.push_back(item->value);
    if (item->value % 2 == 0) {
      EXPECT_TRUE(list.Remove(&item->node));
    }
    if (item->value == 3) {
      EXPECT_TRUE(list.Remove(&items[4]->node));
    }
  }
  EXPECT_EQ(visited, (std::vector<int>{1, 2, 3, 4, 6}));
  EXPECT_EQ(Walk(list), (std::vector<int>{1, 3}));
  EXPECT_EQ(list.GetCount(), 2);
  // A removed node is unlinked: owner and object cleared; removing it again is refused.
  EXPECT_FALSE(items[1]->node.IsLinked());
  EXPECT_EQ(items[1]->node.GetObject(), nullptr);
  EXPECT_FALSE(list.Remove(&items[1]->node));
  EXPECT_EQ(list.GetCount(), 2);
}

TEST(CoreVekList, ClearUnlinksEveryNodeAndKeepsTheElements) {
  Item a(1), b(2);
  VekList<Item> list;
  list.Add(&a.node, &a);
  list.Add(&b.node, &b);
  list.Clear();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_TRUE(Walk(list).empty());
  EXPECT_FALSE(a.node.IsLinked());
  EXPECT_FALSE(b.node.IsLinked());
  EXPECT_EQ(a.value, 1);
  list.Add(&b.node, &b);  // the nodes can join again
  EXPECT_EQ(Walk(list), (std::vector<int>{2}));
  list.Clear();
}

TEST(CoreVekList, DestroyingAnElementOrTheListLeavesNoDanglingLink) {
  VekList<Item> list;
  Item first(1), last(3);
  list.Add(&first.node, &first);
  {
    // Declared after the list, in an inner scope, so it is destroyed first and its node has to
    // join first and last to each other.
    Item middle(2);
    list.Add(&middle.node, &middle);
    list.Add(&last.node, &last);
  }  // the middle element dies while linked
  EXPECT_EQ(Walk(list), (std::vector<int>{1, 3}));
  EXPECT_EQ(list.GetCount(), 2);

  Item survivor(7);
  {
    VekList<Item> shortLived;
    shortLived.Add(&survivor.node, &survivor);
  }  // the list dies first; the node must not point at it
  EXPECT_FALSE(survivor.node.IsLinked());
  list.Clear();
}

TEST(CoreVekList, CopiedElementStartsUnlinked) {
  VekList<Item> list;
  Item a(1);
  list.Add(&a.node, &a);
  // The implicit copy also copies the node. Had it taken over the links, two nodes would claim one
  // place in the list.
  Item copy = a;
  EXPECT_FALSE(copy.node.IsLinked());
  copy = a;  // assignment leaves both nodes where they were
  EXPECT_FALSE(copy.node.IsLinked());
  EXPECT_EQ(a.node.GetOwner(), &list);
  EXPECT_EQ(list.GetCount(), 1);
  list.Clear();
}

TEST(CoreVekList, LinkingANodeThatIsInAListIsRefused) {
  AssertCount asserts;
  VekList<Item> one, two;
  Item a(1);
  one.Add(&a.node, &a);
  // A node has one owner at a time: to change lists it must first be removed from the old one.
  two.Add(&a.node, &a);
  EXPECT_EQ(asserts.Count(), 1);
  EXPECT_EQ(one.GetCount(), 1);
  EXPECT_EQ(two.GetCount(), 0);
  EXPECT_EQ(a.node.GetOwner(), &one);
  one.Clear();
}

TEST(CoreSKList, FillsToCapacityThenRefusesWithAWarning) {
  SKList<int> list(3);
  for (int v : {10, 20, 30}) EXPECT_NE(list.Add(v), nullptr);
  EXPECT_TRUE(list.IsFull());
  {
    LogCapture log;
    EXPECT_EQ(list.Add(40), nullptr);
    EXPECT_TRUE(log.Contains("full"));
  }
  std::vector<int> seen;
  for (int* v : list.GetUsedList()) seen.push_back(*v);
  EXPECT_EQ(seen, (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(list.GetCount(), 3);
}

TEST(CoreSKList, RemovalDuringAWalkFreesSlotsForReuse) {
  SKList<int> list(4);
  for (int v : {1, 2, 3, 4}) list.Add(v);
  std::vector<int> visited;
  // The header has no increment because Remove already returns the next element; stepping again
  // would skip one. Removing 1 leads to 2, the step to 3, removing 3 to 4, and the step to the
  // end.
  for (SKList<int>::Itor it = list.Begin(); it != list.End();) {
    visited.push_back(*it);
    it = (*it % 2 == 1) ? list.Remove(it) : ++it;
  }
  EXPECT_EQ(visited, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_NE(list.Add(5), nullptr);
  EXPECT_NE(list.Add(6), nullptr);
  EXPECT_TRUE(list.IsFull());
  std::vector<int> seen;
  for (int* v : list.GetUsedList()) seen.push_back(*v);
  // New values follow the remaining ones in the walk, even though they fill the room left by 1 and
  // 3.
  EXPECT_EQ(seen, (std::vector<int>{2, 4, 5, 6}));

  EXPECT_TRUE(list.Remove(list.End()) == list.End());  // not an element: nothing happens
  EXPECT_EQ(list.GetCount(), 4);
  list.Clear();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_FALSE(list.RemoveFirst());
}

}  // namespace
