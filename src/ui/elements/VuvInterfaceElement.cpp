/*
 * Keeps what interface elements share: a name hash, a place among siblings and a local matrix. A
 * static table leads from a name to the element that last registered it. The place is a node
 * embedded in the element, linked into the parent's list by descending z-order. The matrix holds
 * the axes in rows 0 to 2 and the translation in row 3, and the movers edit those rows directly.
 */
#include "ui/elements/VuvInterfaceElement.h"

#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VekMath.h"
#include "ui/elements/VuvElementHandles.h"
#include "ui/elements/VuvHotSpot.h"

VekHashTable<VuvInterfaceElement::kSearchSlots> VuvInterfaceElement::sAllObjectsList;

namespace {

uint32_t NameHash(const char* name) { return name && name[0] ? VekHash(name).Get() : 0; }

}  // namespace

VuvInterfaceElement::VuvInterfaceElement(const char* name) : mNameHash(NameHash(name)) {}

VuvInterfaceElement::VuvInterfaceElement() : mNameHash(s_uiUnnamedCRC++) {}

VuvInterfaceElement::~VuvInterfaceElement() {
  // Only this element's own entry goes: a later element registered under the same name, or a
  // state's reset, leaves nothing here to remove.
  if (mSearchable && sAllObjectsList.Find(mNameHash) == this) sAllObjectsList.Remove(mNameHash);
  // The sibling node is a member of this object, so it has to leave the parent's list before the
  // memory goes.
  Unlink();
  delete mHotSpot;
  VuvElementHandles::Release(this);
}

void VuvInterfaceElement::CreateHotSpot(float size) {
  if (!mHotSpot) mHotSpot = new VuvHotSpot();
  mHotSpot->SetRect(-size, -size, size, size);
}

// ---- Search table ----

VuvInterfaceElement* VuvInterfaceElement::Find(const char* name) { return FindHash(NameHash(name)); }

VuvInterfaceElement* VuvInterfaceElement::FindHash(uint32_t nameHash) {
  return nameHash ? sAllObjectsList.FindAs<VuvInterfaceElement>(nameHash) : nullptr;
}

bool VuvInterfaceElement::AddToSearchList(const char* name) {
  const uint32_t hash = NameHash(name);
  VEK_FAIL_COND_V(hash == 0, false, "interface element: an empty name cannot be registered");
  // The entry under the old name goes first; once mNameHash changes, the destructor could no
  // longer find it.
  if (mSearchable && sAllObjectsList.Find(mNameHash) == this) sAllObjectsList.Remove(mNameHash);
  mNameHash = hash;
  // A name registered again now means the newer element.
  if (sAllObjectsList.Find(hash) != nullptr) sAllObjectsList.Remove(hash);
  if (!sAllObjectsList.Add(hash, this)) return false;  // full: the table warned
  mSearchable = true;
  return true;
}

void VuvInterfaceElement::SetName(const char* name) { mNameHash = NameHash(name); }

void VuvInterfaceElement::Reset() {
  sAllObjectsList.Clear();
  s_uiUnnamedCRC = 0;
}

// ---- Order among siblings ----

bool VuvInterfaceElement::InsertByZOrder(List& list) {
  if (HasParent()) return false;
  List::Itor at = list.Begin();
  while (at != list.End() && at->mZOrder >= mZOrder) ++at;
  // In a list of 9, 5, 5, 2 a newcomer of 5 stops at the 2, so it draws after its equals and over
  // them.
  list.InsertBefore(at.GetNode(), &mSibling, this);
  return true;
}

void VuvInterfaceElement::Unlink() {
  if (List* list = GetParentList()) list->Remove(&mSibling);
}

void VuvInterfaceElement::SetZOrder(uint8_t z) {
  mZOrder = z;
  List* list = GetParentList();
  if (!list) return;
  list->Remove(&mSibling);
  // Before siblings of equal z-order, unlike a newcomer.
  List::Itor at = list->Begin();
  while (at != list->End() && at->mZOrder > z) ++at;
  // In 9, 5, 5, 2, changing the 2 to 5 stops at the first 5, so the element now draws under its
  // equals.
  list->InsertBefore(at.GetNode(), &mSibling, this);
}

void VuvInterfaceElement::BringToFront() {
  mZOrder = 0;
  if (List* list = GetParentList()) {
    list->Remove(&mSibling);
    list->Add(&mSibling, this);
  }
}

void VuvInterfaceElement::SendToBack() {
  mZOrder = 255;
  if (List* list = GetParentList()) {
    list->Remove(&mSibling);
    list->AddHead(&mSibling, this);
  }
}

// ---- Local matrix ----

void VuvInterfaceElement::Translate(float dx, float dy, float dz) {
  VekVector4& t = mMatrix[3];
  t.Set(t[0] + dx, t[1] + dy, t[2] + dz, 1.0f);
}

void VuvInterfaceElement::Rotate(float angle) {
  float s, c;
  VekMath::SinCos(&s, &c, angle);
  // Copied because the second row needs the old X axis after the first is overwritten. A quarter
  // turn makes X the old Y and Y the negated old X.
  const VekVector4 x = mMatrix[0], y = mMatrix[1];
  mMatrix[0] = x * c + y * s;
  mMatrix[1] = y * c - x * s;
}

void VuvInterfaceElement::Rotate(float x, float y, float angle) {
  // Saved before the turn: the origin moves to where local (x, y) lay under the old axes.
  const VekVector4 ax = mMatrix[0], ay = mMatrix[1];
  Rotate(angle);
  VekVector4& t = mMatrix[3];
  t = t + ax * x + ay * y;
}

void VuvInterfaceElement::Scale(float sx, float sy) {
  mMatrix[0] = mMatrix[0] * sx;
  mMatrix[1] = mMatrix[1] * sy;
}

void VuvInterfaceElement::SetPosition(float x, float y, float z) { mMatrix[3].Set(x, y, z, 1.0f); }

void VuvInterfaceElement::SetPosition(const VekVector3& position) {
  mMatrix.SetTranslation(position);
}

void VuvInterfaceElement::SetPosition(float x, float y) { mMatrix[3].Set(x, y, mMatrix[3][2], 1.0f); }

void VuvInterfaceElement::SetMatrixPosRotScale(float x, float y, float angle, float sx, float sy) {
  float s, c;
  VekMath::SinCos(&s, &c, angle);
  // Scaling comes before the turn: with sx = 2 and a quarter turn, local (1, 0) lands at (x, y +
  // 2).
  mMatrix.SetXAxis(sx * c, sx * s, 0.0f, 0.0f);
  mMatrix.SetYAxis(-sy * s, sy * c, 0.0f, 0.0f);
  mMatrix.SetZAxis(0.0f, 0.0f, 1.0f, 0.0f);
  mMatrix.SetTranslation(x, y, 0.0f, 1.0f);
}

void VuvInterfaceElement::SetMatrixPosScale(float x, float y, float sx, float sy) {
  mMatrix.SetXAxis(sx, 0.0f, 0.0f, 0.0f);
  mMatrix.SetYAxis(0.0f, sy, 0.0f, 0.0f);
  mMatrix.SetZAxis(0.0f, 0.0f, 1.0f, 0.0f);
  mMatrix.SetTranslation(x, y, 0.0f, 1.0f);
}

void VuvInterfaceElement::SetMatrix(const VekMatrix& m) {
  // The fourth column is forced to 0, 0, 0, 1, so the local matrix stays affine whatever m held
  // there.
  for (int r = 0; r < 4; ++r) mMatrix[r].Set(m[r][0], m[r][1], m[r][2], r == 3 ? 1.0f : 0.0f);
}
