#pragma once
// ControllerManager: the controllers of players and bots. Placeholder until the AI is built: set-
// up logs once that it is missing.

class ControllerManager {
 public:
  static void Reset();
  static void Init();
};
