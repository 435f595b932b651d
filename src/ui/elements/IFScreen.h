#pragma once
// IFScreen: a named collection of up to 256 top-level groups that the script-built shell shows
// and hides as a whole (a Lua screen's elements). Screens live in a global list in creation
// order from construction to destruction; they do not own their groups. Showing hands every
// group to the renderer's screen of the viewport (-1: the full screen) at its own position.
// Main thread only.

#include <cstdint>

#include "core/VekList.h"

class VuvScreenGroupElement;

class IFScreen {
 public:
  static constexpr int kNameSize = 64;  // 63 characters and the terminator
  static constexpr int kMaxGroups = 256;

  explicit IFScreen(const char* name);
  virtual ~IFScreen() = default;
  IFScreen(const IFScreen&) = delete;
  IFScreen& operator=(const IFScreen&) = delete;

  const char* GetName() const { return mName; }
  uint32_t GetNameHash() const { return mNameHash; }

  // The first screen in creation order whose name hashes to nameHash; null when none.
  static IFScreen* Find(uint32_t nameHash);
  // Holds the group; false, with a warning, when the screen already holds 256.
  bool AddToScreen(VuvScreenGroupElement* group);
  int GetGroupCount() const { return mGroupCount; }
  VuvScreenGroupElement* GetGroup(int i) const { return i >= 0 && i < mGroupCount ? mGroups[i] : nullptr; }
  void AddToVuvScreen();
  void RemoveFromVuvScreen();

  int mViewport = -1;  // -1 the full-screen interface screen, else a view index

  static IFScreen* spCurrentScreen[2];  // the current screen of each GUI viewport; may be null

 private:
  uint32_t mNameHash = 0;
  char mName[kNameSize] = {};
  VuvScreenGroupElement* mGroups[kMaxGroups] = {};
  int mGroupCount = 0;
  VekList<IFScreen>::Node mNode;
  static VekList<IFScreen> sAllScreensList;
};
