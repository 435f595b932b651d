#pragma once
// AIUtil: starts and resets the AI for a game state. Init builds the services in a fixed order
// before level data is loaded; Reset takes them down at the state's exit (the pools' storage
// goes with the state's heaps). The order is a table of named steps; services of the AI that
// are not built yet have no step.

#include <span>

class AIUtil {
 public:
  struct Step {
    const char* name;
    void (*run)();
  };

  static void Init();
  static void Reset();

  static std::span<const Step> InitSteps();
  static std::span<const Step> ResetSteps();
};
