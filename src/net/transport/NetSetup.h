#pragma once
// NetSetup: the session set-up of network play. Placeholder until the network transport is
// built: only the quit request exists, and it does nothing yet.

class NetSetup {
 public:
  NetSetup() = delete;
  // Leaves the running mission for the shell.
  static void RequestQuit();
};
