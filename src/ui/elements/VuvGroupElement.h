#pragma once
// VuvGroupElement: an interface element with a z-ordered list of children (descending z-order,
// drawn first to last). A group does not own its children: removing or destroying it detaches
// them and leaves them alive. VuvScreenGroupElement is a group at the top of a tree, placed on
// an interface screen at a position given as fractions of the screen or of its safe zone.

#include "ui/elements/VuvInterfaceElement.h"

class VuvGroupElement : public VuvInterfaceElement {
 public:
  explicit VuvGroupElement(const char* name) : VuvInterfaceElement(name) {}
  VuvGroupElement() = default;
  ~VuvGroupElement() override { RemoveAllElements(); }

  bool IsGroup() const override { return true; }
  void SetBlendMode(BlendModeT mode) override;
  void RenderUsingContext(const VekMatrix& matrix, const VuvColor& colour) override;

  // False, with nothing changed, when the element already has a parent.
  bool AddElement(VuvInterfaceElement* element);
  // False when the element has no parent; else unlinks it from whatever list holds it.
  bool RemoveElement(VuvInterfaceElement* element);
  void RemoveAllElements() { mChildren.Clear(); }
  const List& GetChildren() const { return mChildren; }

  // One child drawn as the tree draws it: skipped when hidden, else drawn with the combined
  // matrix and colour, then its hot spot follows that matrix.
  static void RenderChild(VuvInterfaceElement& child, const VekMatrix& matrix,
                          const VuvColor& colour);

 private:
  List mChildren;
};

class VuvScreenGroupElement : public VuvGroupElement {
 public:
  explicit VuvScreenGroupElement(const char* name) : VuvGroupElement(name) {}
  VuvScreenGroupElement() = default;

  bool IsScreenGroup() const override { return true; }
  // Onto and off the full-screen interface screen (nothing when it has a parent / is not there).
  void AddToVuvScreen();
  void RemoveFromVuvScreen();

  float mScreenX = 0.0f, mScreenY = 0.0f;  // fractions 0..1 of the screen (or its safe zone)
  bool mUseSafeZone = false;
};
