/*
 * Draws a tree of interface elements by recursion. A group passes its combined matrix and colour
 * to RenderChild, which multiplies in the child's own and calls its RenderUsingContext, so nested
 * groups repeat the step. The top of a tree hangs on the shared full-screen screen.
 */
#include "ui/elements/VuvGroupElement.h"

#include "ui/elements/VuvElementBatch.h"
#include "ui/elements/VuvHotSpot.h"
#include "ui/elements/VuvInterfaceScreen.h"

void VuvGroupElement::SetBlendMode(BlendModeT mode) {
  for (VuvInterfaceElement* child : mChildren) child->SetBlendMode(mode);
}

bool VuvGroupElement::AddElement(VuvInterfaceElement* element) {
  return element && element->InsertByZOrder(mChildren);
}

bool VuvGroupElement::RemoveElement(VuvInterfaceElement* element) {
  if (!element || !element->HasParent()) return false;
  element->Unlink();
  return true;
}

void VuvGroupElement::RenderChild(VuvInterfaceElement& child, const VekMatrix& matrix,
                                  const VuvColor& colour) {
  if (!child.mVisible) return;
  const VuvColor c = child.mColor * colour;
  const VekMatrix m = child.mMatrix * matrix;
  // Quads gathered in runs must be drawn before an element that draws directly, or they would land
  // over it. A group is exempt, since its children pass through here themselves.
  if (!child.IsGroup() && !child.DrawsInRuns()) VuvElementBatch::Flush();
  child.RenderUsingContext(m, c);
  if (child.mHotSpot) child.mHotSpot->SetContext(m);
}

void VuvGroupElement::RenderUsingContext(const VekMatrix& matrix, const VuvColor& colour) {
  // A child may leave the list while drawing (a script reacting to a draw); the list's walk
  // steps on from a removed node.
  for (List::Itor it = mChildren.Begin(); it != mChildren.End(); ++it) {
    if (VuvInterfaceElement* child = it) RenderChild(*child, matrix, colour);
  }
}

void VuvScreenGroupElement::AddToVuvScreen() {
  VuvInterfaceScreen::s_screenFull.AddElement(this);
}

void VuvScreenGroupElement::RemoveFromVuvScreen() {
  VuvInterfaceScreen::s_screenFull.RemoveElement(this);
}
