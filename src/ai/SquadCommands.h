#pragma once
// SquadCommands: the squad commands. Placeholder until the AI is built: set-up logs once that it
// is missing, and a moving formation spreads a fixed 4 m.

class SquadCommands {
 public:
  static void Init();
  // The spread of a moving squad formation (metres).
  static float GetMovingFormationSize() { return 4.0f; }
};
