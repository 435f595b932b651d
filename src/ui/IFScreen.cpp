/*
 * Stores a screen's name, cut to fit its buffer and empty for null; lookup, showing and hiding are
 * stubs.
 */
#include "ui/IFScreen.h"

#include <cstdio>

#include "core/VekNotBuilt.h"

IFScreen* IFScreen::spCurrentScreen[2] = {nullptr, nullptr};

IFScreen::IFScreen(const char* name) {
  std::snprintf(mName, sizeof mName, "%s", name ? name : "");
}

IFScreen* IFScreen::Find(uint32_t) {
  VEK_NOT_BUILT("IFScreen::Find");
  return nullptr;
}

void IFScreen::AddToVuvScreen() {}
void IFScreen::RemoveFromVuvScreen() {}
