#pragma once
// ScreenTransition: the full-screen transitions. Placeholder until effects are built: set-up logs
// once that it is missing.

class ScreenTransition {
 public:
  static void Create();
  static void Destroy();
};
