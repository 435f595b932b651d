#pragma once
// NetSetup: the session set-up of network play. Placeholder until the network transport is
// built: only the quit request exists. Without a session a quit request is the mission's own
// quit flag, which the program installs as the quit hook.

#include <netinet/in.h>

class NetPacket;

class NetSetup {
 public:
  NetSetup() = delete;
  // Leaves the running mission for the shell.
  static void RequestQuit();
  // What a quit request does (null: nothing). Main thread only.
  static void SetQuitHook(void (*hook)());
};

// NetSetupP: the lobby's receivers of outside traffic. Placeholders until the lobby is built.
class NetSetupP {
 public:
  NetSetupP() = delete;
  // A datagram of an outside matchmaking service (the caller frees the packet).
  static void Recv(NetPacket* packet, const sockaddr_in& source);
  // A LAN find request or answer (kinds 0 and 1); takes the packet and frees it.
  static void RecvLan(NetPacket* packet, const sockaddr_in& source);
};
