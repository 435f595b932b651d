/*
 * Clears the program's static hooks one by one; a hook added to the struct needs its own line here
 * to be cleared.
 */
#include "ui/UIHooks.h"

void UIHooks::Reset() {
  pauseSimulation = nullptr;
  resumeSimulation = nullptr;
  isSimulationPaused = nullptr;
  isGameOver = nullptr;
  setFreeMode = nullptr;
  missionTime = nullptr;
  recordResult = nullptr;
  canSwitchSides = nullptr;
  metagameRules = nullptr;
  attractMode = nullptr;
  pushScreen = nullptr;
  popScreen = nullptr;
  currentScreen = nullptr;
  skipScreenInputs = nullptr;
  hasScreen = nullptr;
  callScript = nullptr;
}
