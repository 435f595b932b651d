#include "net/transport/NetSetup.h"

namespace {
void (*gQuitHook)() = nullptr;
}  // namespace

void NetSetup::RequestQuit() {
  if (gQuitHook) gQuitHook();
}

void NetSetup::SetQuitHook(void (*hook)()) { gQuitHook = hook; }
