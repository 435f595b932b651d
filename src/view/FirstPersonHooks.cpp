/*
 * Defines the hook pointers, all null until they are installed, so that the wrappers in the header
 * can fall back to their default answers.
 */
#include "view/FirstPersonHooks.h"

// Unlike the other yes-or-no hooks, null here means yes: Enabled() then returns true.
bool (*FirstPersonHooks::firstPersonEnabled)() = nullptr;
bool (*FirstPersonHooks::readDataFile)(const char*) = nullptr;
bool (*FirstPersonHooks::describeUnit)(Controllable*, FirstPersonUnit&) = nullptr;
void (*FirstPersonHooks::clearFired)(Weapon*) = nullptr;
void (*FirstPersonHooks::renderWeapon)(Weapon*, const VekMatrix&, uint32_t) = nullptr;
bool (*FirstPersonHooks::hideHands)(int) = nullptr;
void (*FirstPersonHooks::startTransition)(int, int) = nullptr;
float (*FirstPersonHooks::clientDeltaTime)() = nullptr;
void (*FirstPersonHooks::viewLeftUnit)(Controllable*) = nullptr;
void (*FirstPersonHooks::cockpitShowsUnit)(Controllable*) = nullptr;
const VekHandled* (*FirstPersonHooks::unitObject)(Controllable*) = nullptr;

// Puts the pointers back to their initial state; a hook added above needs its line here too, or it
// would outlive a reset.
void FirstPersonHooks::Reset() {
  firstPersonEnabled = nullptr;
  readDataFile = nullptr;
  describeUnit = nullptr;
  clearFired = nullptr;
  renderWeapon = nullptr;
  hideHands = nullptr;
  startTransition = nullptr;
  clientDeltaTime = nullptr;
  viewLeftUnit = nullptr;
  cockpitShowsUnit = nullptr;
  unitObject = nullptr;
}
