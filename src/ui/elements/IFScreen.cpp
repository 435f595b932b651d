/*
 * Showing and hiding walk the same group array and pass the current mViewport, so that field must
 * stay unchanged while the screen is shown, or the removal goes to another viewport.
 */
#include "ui/elements/IFScreen.h"

#include <cstdio>

#include "core/VekError.h"
#include "core/VekHash.h"
#include "ui/elements/VuvGroupElement.h"
#include "ui/elements/VuvInterfaceScreen.h"

IFScreen* IFScreen::spCurrentScreen[2] = {nullptr, nullptr};
VekList<IFScreen> IFScreen::sAllScreensList;

// The hash is taken from the truncated copy, so names alike in their first 63 characters share it
// and Find returns the screen made earlier. A null name becomes the empty one.
IFScreen::IFScreen(const char* name) {
  std::snprintf(mName, sizeof mName, "%s", name ? name : "");
  mNameHash = VekHash(mName).Get();
  sAllScreensList.Add(&mNode, this);
}

IFScreen* IFScreen::Find(uint32_t nameHash) {
  for (IFScreen* screen : sAllScreensList) {
    if (screen->mNameHash == nameHash) return screen;
  }
  return nullptr;
}

bool IFScreen::AddToScreen(VuvScreenGroupElement* group) {
  VEK_FAIL_COND_V(mGroupCount >= kMaxGroups, false, "IFScreen \"%s\": already %d groups, one refused",
                  mName, kMaxGroups);
  mGroups[mGroupCount++] = group;
  return true;
}

void IFScreen::AddToVuvScreen() {
  for (int i = 0; i < mGroupCount; ++i) {
    VuvScreenGroupElement* g = mGroups[i];
    VuvInterfaceScreen::AddInterfaceElement(mViewport, g, g->mScreenX, g->mScreenY, g->mUseSafeZone);
  }
}

void IFScreen::RemoveFromVuvScreen() {
  for (int i = 0; i < mGroupCount; ++i) VuvInterfaceScreen::RemoveInterfaceElement(mViewport, mGroups[i]);
}
