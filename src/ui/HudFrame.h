#pragma once
// HudFrame: the order in which a mission creates, initialises, binds and tears down its
// in-game displays, as one table of named steps. Each step belongs to a phase (the point of
// the mission's start-up, level load, clean-up or state teardown that walks it) and has a
// condition (always, not on a dedicated host, only on one). The callers switch worlds around
// the phases; the steps themselves only create, initialise and bind.
//
// Binding per view is drawing order: on one view's screen the displays bound later draw on top
// of the earlier ones. Only the instances of the views in use are bound; an instance never
// bound never runs.
//
// Main thread only.

#include <span>

class HudFrame {
 public:
  enum class Phase : int {
    kCreate,         // mission start-up: every display is built (client world)
    kInitBind,       // mission start-up: level data and binding (client world)
    kHost,           // mission start-up: what runs in the host world
    kPostLoad,       // the level is loaded (client world)
    kPostLoadHost,   // the level is loaded, after leaving the client world
    kCleanup,        // the mission's clean-up
    kTeardownHost,   // the state's teardown, host world
    kTeardownClient, // the state's teardown, client world
  };
  enum class When : int { kAlways, kNotDedicated, kDedicated };

  struct Step {
    Phase phase;
    const char* name;
    When when;
    void (*run)(int views);
  };

  static std::span<const Step> Steps();
  // Runs the steps of the phase, in table order, whose condition holds; views is the number of
  // views in use (1, or 2 in split screen).
  static void Run(Phase phase, int views);
  // Sees every step run (tests).
  static inline void (*sStepObserver)(const Step& step) = nullptr;

  // The camera manager's view count, at least 1 and at most 2.
  static int Views();
  // A network game runs (the next session's while the shell runs).
  static bool NetworkGame();
  // This machine is the dedicated host of a network game.
  static bool IsDedicatedHost();

  // The session's flags that the network game sets (until it does: off).
  static inline bool sDedicated = false;  // the host serves without a player of its own
  static inline bool sFrameLock = false;  // turns are locked to frames
  static inline bool sAutoAssignTeams = false;
};
