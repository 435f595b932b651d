#include "net/transport/NetSetup.h"

#include "net/transport/NetPacket.h"

namespace {
void (*gQuitHook)() = nullptr;
}  // namespace

void NetSetup::RequestQuit() {
  if (gQuitHook) gQuitHook();
}

void NetSetup::SetQuitHook(void (*hook)()) { gQuitHook = hook; }

void NetSetupP::Recv(NetPacket*, const sockaddr_in&) {}
void NetSetupP::RecvLan(NetPacket* packet, const sockaddr_in&) { NetPacket::Free(packet); }
