#pragma once
// StatsManager: the online statistics of a match. There is no online service on this
// platform: the end-of-match reports do nothing.

class StatsManager {
 public:
  static void EndMatchHost();
  static void EndMatchClient();
  // Per state: the statistics are set up and cleaned up.
  static void Init();
  static void Cleanup();
};
