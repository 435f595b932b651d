#pragma once
// ControllerManager: runs the AI's controllers once per host turn. Placeholder until the AI
// is built: there are no controllers.

class Controller;

class ControllerManager {
 public:
  // AI updates of one unit per second (2 until the difficulty sets the cycle).
  static inline int UPDATES_PER_SECOND = 2;
  // Files a controller to be run, and takes it out again; nothing is run yet.
  static void AddController(Controller* controller);
  static void RemoveController(Controller* controller);
  static void Update(float turnSeconds);
  // Per state: the controllers are reset, then set up.
  static void Reset();
  static void Init();
};
