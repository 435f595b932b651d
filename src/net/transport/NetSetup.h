#pragma once
// NetSetup: the session set-up of network play. Placeholder until the network transport is
// built: only the quit request exists. Without a session a quit request is the mission's own
// quit flag, which the program installs as the quit hook.

class NetSetup {
 public:
  NetSetup() = delete;
  // Leaves the running mission for the shell.
  static void RequestQuit();
  // What a quit request does (null: nothing). Main thread only.
  static void SetQuitHook(void (*hook)());
};
