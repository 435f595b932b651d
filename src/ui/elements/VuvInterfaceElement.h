#pragma once
// VuvInterfaceElement: a node of the retained interface tree drawn over the 3D world. A node
// has a name hash, a z-order among its siblings (higher is drawn first, further back), a
// visible bit that hides its whole subtree, an optional owned hot spot, a local matrix (row
// vectors, relative to the parent) and a colour multiplied into its parent's.
//
// Ownership: users create and own elements; a group or a screen only links them. An element
// is in at most one list at a time (its sibling node). Destroying an element unlinks it,
// deletes its hot spot and drops its search-table entry where that entry still maps to it.
//
// The search table maps name hashes to elements for the scripts. A name registered again
// replaces the earlier mapping, so every key maps to one element; a full table refuses the
// entry with a warning. Main thread only.

#include <cstdint>

#include "core/VekHashTable.h"
#include "core/VekList.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"

class VuvHotSpot;

// 1 additive (source added at full weight), any other value normal alpha blending.
using BlendModeT = int32_t;
inline constexpr BlendModeT kBlendAlpha = 0;
inline constexpr BlendModeT kBlendAdditive = 1;

class VuvInterfaceElement {
 public:
  static constexpr VekMatrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  using List = VekList<VuvInterfaceElement>;
  static constexpr uint8_t kDefaultZOrder = 128;
  static constexpr int kSearchSlots = 4096;

  explicit VuvInterfaceElement(const char* name);
  VuvInterfaceElement();
  virtual ~VuvInterfaceElement();
  VuvInterfaceElement(const VuvInterfaceElement&) = delete;
  VuvInterfaceElement& operator=(const VuvInterfaceElement&) = delete;

  virtual void SetBlendMode(BlendModeT) {}
  virtual bool IsGroup() const { return false; }
  virtual bool IsScreenGroup() const { return false; }
  virtual bool IsText() const { return false; }
  virtual bool IsFlashyText() const { return false; }
  virtual bool IsBitmap() const { return false; }
  virtual bool IsMaskedBitmap() const { return false; }
  virtual bool IsModel() const { return false; }
  // Whether the element's drawing keeps the screen's order with the runs of VuvElementBatch
  // (it draws through them, or ends the run in progress itself before drawing otherwise); the
  // run in progress is drawn before any other element draws.
  virtual bool DrawsInRuns() const { return false; }
  // Makes the hot spot if there is none and gives it the rectangle (-size, -size, size, size)
  // in element space; kinds with an extent grow their own rectangle by size instead.
  virtual void CreateHotSpot(float size);
  // Draws the element with its combined matrix and colour (the tree has multiplied them down).
  virtual void RenderUsingContext(const VekMatrix& matrix, const VuvColor& colour) = 0;

  // ---- Search table ----
  // The element registered under the name's hash; null for an unknown, null or empty name.
  static VuvInterfaceElement* Find(const char* name);
  static VuvInterfaceElement* FindHash(uint32_t nameHash);
  // Registers the element under the name's hash (its name hash becomes that). False, with a
  // warning, when the table is full or the name hashes to 0.
  bool AddToSearchList(const char* name);
  // Replaces the name hash without touching the table.
  void SetName(const char* name);
  // Forgets every registration and restarts the unnamed counter (end of a game state).
  // Elements keep their searchable flag; removing them later finds nothing of theirs.
  static void Reset();
  static uint32_t GetSearchCount() { return sAllObjectsList.Count(); }

  // ---- Order among siblings ----
  void SetZOrder(uint8_t z);
  void BringToFront();
  void SendToBack();
  uint8_t GetZOrder() const { return mZOrder; }
  // The list holding the element: its group's children or a screen's groups; null when none.
  List* GetParentList() const { return mSibling.GetOwner(); }
  bool HasParent() const { return mSibling.IsLinked(); }

  // ---- Local matrix (row vectors) ----
  void Translate(float dx, float dy, float dz);
  void Rotate(float angle);
  void Rotate(float x, float y, float angle);
  void Scale(float sx, float sy);
  void SetPosition(float x, float y, float z);
  void SetPosition(const VekVector3& position);
  void SetPosition(float x, float y);
  void SetMatrixPosRotScale(float x, float y, float angle, float sx, float sy);
  void SetMatrixPosScale(float x, float y, float sx, float sy);
  void SetMatrix(const VekMatrix& m);

  // Plain state, read and written directly by users.
  uint32_t mNameHash = 0;
  uint8_t mZOrder = kDefaultZOrder;
  bool mVisible = true;
  bool mSearchable = false;
  VuvHotSpot* mHotSpot = nullptr;  // owned
  VekMatrix mMatrix = kIdentity;  // local transform, row vectors
  VuvColor mColor = VuvColor::WHITE;

 protected:
  friend class VuvGroupElement;
  friend class VuvInterfaceScreen;
  friend class VuvElementHandles;
  // Inserts into a sorted list after every entry of equal or higher z-order (a newcomer goes
  // behind its equals in drawing order); false when the element already has a parent.
  bool InsertByZOrder(List& list);
  void Unlink();

  List::Node mSibling;
  uint32_t mHandleSlot = 0;  // the handle table's slot + 1; 0 while no script holds a handle

 private:
  static inline uint32_t s_uiUnnamedCRC = 0;
  static VekHashTable<kSearchSlots> sAllObjectsList;
};
