#pragma once
// ScreenTransition: the fade between screens. Placeholder until the interface is built: no
// transition ever runs.

class ScreenTransition {
 public:
  static void Update(float systemDeltaTime);
};
