#pragma once
// SquadCommands: the squad commands. Placeholder until the AI is built: set-up logs once that it
// is missing.

class SquadCommands {
 public:
  static void Init();
};
