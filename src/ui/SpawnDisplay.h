#pragma once
// SpawnDisplay: the spawn-selection screen. Placeholder until the interface is built.

class SpawnDisplay {
 public:
  static void Create();
  static void Init();
  static void Hide();
  // End of a state: the display goes.
  static void Destroy();
};
