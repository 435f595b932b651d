// The intrusive lists: sorted insertion, singly linked removal, the terminator.

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "sound/snd/SndList.h"

namespace {

// Keys 2, 5, 5, 1 must come out as 5, 5, 2, 1, with nodes[1] before nodes[2]: a new node goes
// behind those of equal key.
TEST(SndListSorted, HighestKeyFirstAndEqualKeysInInsertionOrder) {
  Snd::ListSorted list;
  list.SetFlags(Snd::ListSorted::kSorted);
  Snd::ListSorted::Node nodes[4];
  const float keys[4] = {2, 5, 5, 1};
  for (int i = 0; i < 4; ++i) {
    nodes[i].key = keys[i];
    list.Insert(nodes[i]);
  }
  std::vector<Snd::ListSorted::Node*> order;
  for (auto* n = list.GetFirst(); n != list.GetTerminator(); n = n->Next()) order.push_back(n);
  EXPECT_EQ(order, (std::vector<Snd::ListSorted::Node*>{&nodes[1], &nodes[2], &nodes[0], &nodes[3]}));
  Snd::ListSorted::Remove(nodes[1]);
  EXPECT_FALSE(nodes[1].IsAttached());
  EXPECT_EQ(list.GetFirst(), &nodes[2]);
  EXPECT_EQ(list.GetLast(), &nodes[3]);
}

// In a sorted list key 9 would go ahead of key 1; here it stays behind, as it was inserted second.
TEST(SndListSorted, WithoutTheFlagNodesAreAppended) {
  Snd::ListSorted list;
  Snd::ListSorted::Node a, b;
  a.key = 1;
  b.key = 9;
  list.Insert(a);
  list.Insert(b);
  EXPECT_EQ(list.GetFirst(), &a);
  EXPECT_EQ(list.GetLast(), &b);
}

// With value in front, node lies at a nonzero offset, so GetObject must subtract that offset to
// get from the node back to its Item.
struct Item {
  int value = 0;
  Snd::ListSingle::Node node;
};

TEST(SndListSingle, RemovalFindsThePredecessorAndTheTerminatorHasNoObject) {
  Snd::ListSingle list;
  Item items[3];
  for (int i = 0; i < 3; ++i) {
    items[i].value = i;
    list.AddTail(items[i].node);
  }
  EXPECT_EQ(list.GetCount(), 3u);
  items[1].node.Remove();
  EXPECT_FALSE(items[1].node.IsAttached());
  // The link of items[0] has to be redirected past items[1], although Remove was given neither the
  // list nor the predecessor.
  EXPECT_EQ(items[0].node.GetNext(), &items[2].node);
  EXPECT_EQ(list.GetCount(), 2u);
  const size_t offset = offsetof(Item, node);
  EXPECT_EQ(items[2].node.GetObject(list, offset), &items[2]);
  // The last node's successor is the terminator, which sits in no Item; subtracting the offset
  // there would give a bogus address.
  EXPECT_EQ(items[2].node.GetNext()->GetObject(list, offset), nullptr);
  {
    Item scoped;
    list.AddTail(scoped.node);
    EXPECT_EQ(list.GetCount(), 3u);
  }  // a node that dies leaves its list
  EXPECT_EQ(list.GetCount(), 2u);
  items[0].node.Remove();
  items[2].node.Remove();
  EXPECT_TRUE(list.IsEmpty());
}

}  // namespace
