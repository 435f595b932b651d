#pragma once
// PropNetwork: what the animated props, buildings and traps ask of the network game above
// them: whether this machine runs a network client, whose copies follow the host's and do not
// act on their own (no removals, no seizing). The network game installs the answer
// (NetGame::InstallGameHooks); not installed: no network client.

struct PropNetwork {
  static inline bool (*isNetworkClient)() = nullptr;

  static bool OnNetworkClient() { return isNetworkClient != nullptr && isNetworkClient(); }
};
