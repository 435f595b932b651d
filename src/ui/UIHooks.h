#pragma once
// UIHooks: what the in-game screens ask of the program above them (the mission loop, the screen
// manager of the shell's Lua screens, the mission's settings). The program installs them at
// start-up; every hook may be left empty, and the screens then take the safe answer: the
// simulation is never stopped, no Lua screen is pushed or popped, the match is not over, and
// the viewport has no player.
//
// Main thread only.

struct UIHooks {
  // The mission loop: stop and restart the simulation (offline pause), whether it stands,
  // whether the match is over, the free camera of view 0 on or off, the mission clock.
  static inline void (*pauseSimulation)() = nullptr;
  static inline void (*resumeSimulation)() = nullptr;
  static inline bool (*isSimulationPaused)() = nullptr;
  static inline bool (*isGameOver)() = nullptr;
  static inline void (*setFreeMode)(bool free) = nullptr;
  static inline float (*missionTime)() = nullptr;
  // The outcome recorded for the shell when a match ends (team 1 won).
  static inline void (*recordResult)(bool team1Won) = nullptr;
  // The mission's side rules (offline): sides may be switched, metagame rules are on; the
  // mission runs in attract mode.
  static inline bool (*canSwitchSides)() = nullptr;
  static inline bool (*metagameRules)() = nullptr;
  static inline bool (*attractMode)() = nullptr;

  // The screen manager of a viewport (0 or 1): push a screen, pop the current one, the name of
  // the current one ("" when none), and ignore its inputs for a number of frames.
  static inline void (*pushScreen)(int viewport, const char* name, int argument) = nullptr;
  static inline void (*popScreen)(int viewport) = nullptr;
  static inline const char* (*currentScreen)(int viewport) = nullptr;
  static inline void (*skipScreenInputs)(int viewport, int frames) = nullptr;
  // Whether the interface script has a screen of that name.
  static inline bool (*hasScreen)(const char* name) = nullptr;
  // Calls a global function of the interface script with one number.
  static inline void (*callScript)(const char* function, float value) = nullptr;

  static bool IsGameOver() { return isGameOver != nullptr && isGameOver(); }
  static bool IsSimulationPaused() { return isSimulationPaused != nullptr && isSimulationPaused(); }
  static const char* CurrentScreen(int viewport) {
    const char* name = currentScreen != nullptr ? currentScreen(viewport) : nullptr;
    return name != nullptr ? name : "";
  }
  // A screen can be pushed: the hook is there and the script has the screen (a script without
  // the hook to ask is taken to have it).
  static bool CanPush(const char* name) {
    return pushScreen != nullptr && (hasScreen == nullptr || hasScreen(name));
  }
  // Every hook back to empty (tests).
  static void Reset();
};
