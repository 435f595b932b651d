#pragma once
// ClientWorld: the network game's world switch as the world layer sees it. Decoration moves
// into the client world when the network game builds it: it enters the client world, activates
// its scene objects and frame tasks there, and leaves. The network game stands above this
// layer, so the program installs the two calls; uninstalled, both do nothing (one world).
// Main thread only.

struct ClientWorld {
  static inline void (*sEnter)() = nullptr;
  static inline void (*sLeave)() = nullptr;
  static void Enter() {
    if (sEnter != nullptr) sEnter();
  }
  static void Leave() {
    if (sLeave != nullptr) sLeave();
  }
};
