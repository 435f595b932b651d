/*
 * Checks how interface elements behave in a tree: the order of a group's children, parenting, the
 * colour and matrix that reach a child, hot spots below a hidden group, lookup by name and the
 * matrix operations. Rendering a group passes its matrix and colour down the tree, and the
 * ElementProbe leaves record what arrives, so a test can compare it afterwards. The name table and
 * the counter for unnamed elements are static state shared by all elements.
 */
#include "ui/elements/VuvInterfaceElement.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ElementProbe.h"
#include "support/LogCapture.h"
#include "core/VekHash.h"
#include "ui/elements/VuvGroupElement.h"
#include "ui/elements/VuvHotSpot.h"

namespace {

// Copies the child pointers in list order, so a test can compare the whole order by address in one
// expectation.
std::vector<const VuvInterfaceElement*> Order(const VuvGroupElement& g) {
  std::vector<const VuvInterfaceElement*> out;
  for (VuvInterfaceElement* e : g.GetChildren()) out.push_back(e);
  return out;
}

// Without the reset the unnamed counter would carry on from an earlier test, and the hashes 0 and
// 1 expected below would not hold.
class UiElementTree : public ::testing::Test {
 protected:
  void SetUp() override { VuvInterfaceElement::Reset(); }
  void TearDown() override { VuvInterfaceElement::Reset(); }
};

TEST_F(UiElementTree, ZOrderInsertionAndMoves) {
  VuvGroupElement group("g");
  ElementProbe a("a"), b("b"), c("c");
  // The values are set before the elements have a parent, so AddElement alone decides the places:
  // the highest mZOrder comes first and an equal one goes behind those already there, which gives
  // c (200), a, b.
  a.mZOrder = 128;
  b.mZOrder = 128;
  c.mZOrder = 200;
  for (ElementProbe* e : {&a, &b, &c}) ASSERT_TRUE(group.AddElement(e));
  EXPECT_EQ(Order(group), (std::vector<const VuvInterfaceElement*>{&c, &a, &b}));
  EXPECT_FALSE(group.AddElement(&a)) << "an element has one parent";

  b.SetZOrder(128);  // a move goes before its equals
  EXPECT_EQ(Order(group), (std::vector<const VuvInterfaceElement*>{&c, &b, &a}));
  c.BringToFront();
  EXPECT_EQ(c.GetZOrder(), 0);
  EXPECT_EQ(Order(group), (std::vector<const VuvInterfaceElement*>{&b, &a, &c}));
  a.SendToBack();
  EXPECT_EQ(Order(group), (std::vector<const VuvInterfaceElement*>{&a, &b, &c}));

  // Without a parent there is no list to reorder, so only the value changes, to 255.
  ElementProbe loose;
  loose.SendToBack();
  EXPECT_EQ(loose.GetZOrder(), 255);
  EXPECT_FALSE(loose.HasParent());
  EXPECT_FALSE(group.RemoveElement(&loose));
}

TEST_F(UiElementTree, GroupDoesNotOwnChildren) {
  // Held by pointer so that the test can destroy the child while the second group still lists it.
  auto child = std::make_unique<ElementProbe>("child");
  {
    VuvGroupElement group("g");
    group.AddElement(child.get());
    EXPECT_TRUE(child->HasParent());
  }
  EXPECT_FALSE(child->HasParent()) << "a destroyed group detaches its children";
  VuvGroupElement other("o");
  other.AddElement(child.get());
  child.reset();  // a destroyed child leaves its group's list
  EXPECT_EQ(other.GetChildren().GetCount(), 0);
}

TEST_F(UiElementTree, ColourAndAlphaMultiplyDown) {
  VuvGroupElement root("root"), group("group");
  ElementProbe leaf("leaf");
  group.mColor = VuvColor(255, 255, 255, 128);
  // Each channel is multiplied on its own: the group's green of 255 leaves the leaf's 128 as it
  // is, and only the two alphas of 128 reduce each other.
  leaf.mColor = VuvColor(255, 128, 0, 128);
  group.AddElement(&leaf);
  root.AddElement(&group);
  root.RenderUsingContext(VuvInterfaceElement::kIdentity, VuvColor::WHITE);
  ASSERT_EQ(leaf.colours.size(), 1u);
  EXPECT_EQ(leaf.colours[0], VuvColor(255, 128, 0, 64));  // 128 x 128 / 255 = 64.25
}

TEST_F(UiElementTree, HiddenGroupHidesSubtreeAndFreezesHotSpots) {
  VuvGroupElement root("root"), group("group");
  ElementProbe leaf("leaf");
  leaf.CreateHotSpot(10.0f);
  group.AddElement(&leaf);
  root.AddElement(&group);
  group.SetPosition(5.0f, 6.0f);
  root.RenderUsingContext(VuvInterfaceElement::kIdentity, VuvColor::WHITE);
  const float seen = leaf.mHotSpot->mContext[6];
  // A zero could also mean a context that was not written yet, and the comparison after hiding
  // would then prove nothing.
  EXPECT_NE(seen, 0.0f);

  group.mVisible = false;
  // The group moves while hidden, so a hot spot that was still refreshed would show a different
  // value.
  group.SetPosition(50.0f, 60.0f);
  root.RenderUsingContext(VuvInterfaceElement::kIdentity, VuvColor::WHITE);
  EXPECT_EQ(leaf.matrices.size(), 1u) << "nothing below a hidden group draws";
  EXPECT_EQ(leaf.mHotSpot->mContext[6], seen) << "its hot spot keeps the last drawing";
}

TEST_F(UiElementTree, ChildMatrixAppliesFirst) {
  VuvGroupElement group("g");
  ElementProbe leaf("leaf");
  group.AddElement(&leaf);
  leaf.SetPosition(10.0f, 0.0f);
  // The leaf's offset (10, 0) is turned by the parent to (0, 10) and then moved by (100, 200),
  // giving (100, 210). The opposite order would give (110, 200).
  VekMatrix parent = VuvInterfaceElement::kIdentity;
  parent.SetXAxis(0.0f, 1.0f, 0.0f, 0.0f);  // a quarter turn
  parent.SetYAxis(-1.0f, 0.0f, 0.0f, 0.0f);
  parent.SetTranslation(100.0f, 200.0f, 0.0f, 1.0f);
  group.RenderUsingContext(parent, VuvColor::WHITE);
  const VekVector3 t = leaf.matrices.at(0).GetTranslation();
  EXPECT_FLOAT_EQ(t.x, 100.0f);
  EXPECT_FLOAT_EQ(t.y, 210.0f);
}

TEST_F(UiElementTree, SearchTableNamesAndUnnamedCounter) {
  // An element built without a name takes the next counter value as its mNameHash, starting at 0
  // after a reset.
  ElementProbe first, second;
  EXPECT_EQ(first.mNameHash, 0u);
  EXPECT_EQ(second.mNameHash, 1u);

  auto old = std::make_unique<ElementProbe>();
  ASSERT_TRUE(old->AddToSearchList("shell.title"));
  EXPECT_EQ(VuvInterfaceElement::Find("shell.title"), old.get());
  ElementProbe newer;
  // Adding a name that is already in the table succeeds and the newer element takes over the
  // entry.
  ASSERT_TRUE(newer.AddToSearchList("shell.title"));
  EXPECT_EQ(VuvInterfaceElement::Find("shell.title"), &newer);
  old.reset();  // its key now means another element: it stays
  EXPECT_EQ(VuvInterfaceElement::Find("shell.title"), &newer);
  EXPECT_EQ(VuvInterfaceElement::Find(""), nullptr);
  EXPECT_EQ(VuvInterfaceElement::Find(nullptr), nullptr);

  VuvInterfaceElement::Reset();
  EXPECT_EQ(VuvInterfaceElement::Find("shell.title"), nullptr);
  EXPECT_TRUE(newer.mSearchable) << "a reset leaves the flag";
}

TEST_F(UiElementTree, FullSearchTableRefusesWithWarning) {
  std::vector<std::unique_ptr<ElementProbe>> elements;
  // The table accepts kSearchSlots - 1 names, and the next one is refused.
  for (int i = 0; i < VuvInterfaceElement::kSearchSlots - 1; ++i) {
    elements.push_back(std::make_unique<ElementProbe>());
    ASSERT_TRUE(elements.back()->AddToSearchList(("e" + std::to_string(i)).c_str()));
  }
  // Created after the table is filled, so the one message counted belongs to the refusal.
  LogCapture log;
  ElementProbe extra;
  EXPECT_FALSE(extra.AddToSearchList("one.too.many"));
  EXPECT_FALSE(extra.mSearchable);
  EXPECT_EQ(log.Count(), 1u);
  EXPECT_EQ(VuvInterfaceElement::Find("one.too.many"), nullptr);
  EXPECT_EQ(VuvInterfaceElement::Find("e17"), elements[17].get());
}

TEST_F(UiElementTree, MatrixOperations) {
  struct Case {
    const char* what;
    void (*apply)(VuvInterfaceElement&);
    float x0, x1, y0, y1, tx, ty;
  };
  // Each operation starts on a new element. Translate adds to the position: (1, 2) and (3, 4) give
  // (4, 6). In the last row the point (10, 0) goes through the scale of 2 already in the matrix
  // and remains as a translation of 20, because Rotate does not move back afterwards.
  const Case cases[] = {
      {"scale", [](VuvInterfaceElement& e) { e.Scale(2.0f, 3.0f); }, 2, 0, 0, 3, 0, 0},
      {"pos rot scale", [](VuvInterfaceElement& e) { e.SetMatrixPosRotScale(4, 5, 0.0f, 2, 3); }, 2, 0, 0, 3, 4, 5},
      {"translate", [](VuvInterfaceElement& e) { e.SetPosition(1, 2); e.Translate(3, 4, 0); }, 1, 0, 0, 1, 4, 6},
      {"rotate about a point",
       [](VuvInterfaceElement& e) { e.Scale(2, 2); e.Rotate(10, 0, 0.0f); }, 2, 0, 0, 2, 20, 0},
  };
  for (const Case& c : cases) {
    ElementProbe e;
    c.apply(e);
    EXPECT_FLOAT_EQ(e.mMatrix(0, 0), c.x0) << c.what;
    EXPECT_FLOAT_EQ(e.mMatrix(0, 1), c.x1) << c.what;
    EXPECT_FLOAT_EQ(e.mMatrix(1, 0), c.y0) << c.what;
    EXPECT_FLOAT_EQ(e.mMatrix(1, 1), c.y1) << c.what;
    EXPECT_FLOAT_EQ(e.mMatrix(3, 0), c.tx) << c.what;
    EXPECT_FLOAT_EQ(e.mMatrix(3, 1), c.ty) << c.what;
  }
}

}  // namespace
