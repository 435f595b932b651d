#pragma once
// NetScreenDriver: the shell's per-frame network step (the script function that updates the
// screen calls it) and, for an automatic session started from the command line ("/autonet"),
// the driver that walks the multiplayer screens by itself: every 0.1 s of system time it looks
// at the current screen and, after set numbers of ticks, calls that screen's input handlers as
// if the player had pressed keys, until the session is hosted or joined and a mission starts.
// A hosting machine launches only once its lobby holds the wanted number of players and the
// connection-quality test is done. A joining machine that has not found its session after 500
// ticks (50 s or more) on the session list presses back and counts again from 90. Main
// thread only.

#include <cstdint>

struct lua_State;

class NetScreenDriver {
 public:
  NetScreenDriver() = delete;

  // What the driver asks of the program: the current screen's name (null: none), whether a
  // popup is open and the name of the focused element, and whether the shell is running.
  struct Hooks {
    const char* (*screenName)() = nullptr;
    bool (*popupOpen)() = nullptr;
    const char* (*focusName)() = nullptr;
    bool (*inShell)() = nullptr;
    // The shell shows the lost-cable error (its localisation key; null: the default text)
    // once it has been entered again.
    void (*cableErrorOnEnter)(const char* key) = nullptr;
  };
  static Hooks sHooks;

  // One shell frame (steps: the generator, the lobby's clocks, the cable, and the automatic
  // driver). A cable found out while the notice is on leaves a mission for the shell, which
  // then shows the error; in the shell it raises the login error.
  static void UpdateScreen(lua_State* L);
  // The game leaves the shell for a mission. The shell's screens, which alone call
  // UpdateScreen, never run in a mission, so the driver is told here that it has seen one:
  // from then on it drives no screen (a player who leaves the mission is not walked back in).
  static void LeaveShell();
  // Forgets the driver's tick clock and counters (a new run).
  static void Reset();
  static int GetCounter();
};
