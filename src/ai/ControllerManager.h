#pragma once
// ControllerManager: runs the AI's controllers once per host turn. Placeholder until the AI
// is built: there are no controllers.

class ControllerManager {
 public:
  static void Update(float turnSeconds);
  // Per state: the controllers are reset, then set up.
  static void Reset();
  static void Init();
};
