#pragma once
// IFScreen: an interface screen, the element group that a Lua screen table drives. Placeholder
// until the interface is built: screens keep their name, no screen is ever found by name (no
// script can build one yet), and showing or hiding draws nothing.

#include <cstdint>

class IFScreen {
 public:
  static constexpr int kNameSize = 64;  // 63 characters and the terminator

  explicit IFScreen(const char* name);
  const char* GetName() const { return mName; }

  // The screen whose name hashes to nameHash; null when none.
  static IFScreen* Find(uint32_t nameHash);
  void AddToVuvScreen();
  void RemoveFromVuvScreen();

  static IFScreen* spCurrentScreen[2];  // the current screen of each viewport; may be null

 private:
  char mName[kNameSize] = {};
};
