#pragma once
// ScreenTransition: the fade between screens. Placeholder until the interface is built: no
// transition ever runs.

class ScreenTransition {
 public:
  static void Update(float systemDeltaTime);
  // Per state: made at set-up, gone at tear-down.
  static void Create();
  static void Destroy();
};
