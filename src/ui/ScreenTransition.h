#pragma once
// ScreenTransition: the fade between screens. Placeholder until the interface is built: no
// transition ever runs.

class ScreenTransition {
 public:
  static void Update(float systemDeltaTime);
  // Starts a transition of a kind on a view (none runs yet).
  static void SetTransition(int view, int kind);
  // Per state: made at set-up, gone at tear-down.
  static void Create();
  static void Destroy();
};
