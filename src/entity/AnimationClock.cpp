/*
 * Holds the four hooks, null until installed; Reset nulls them again, which brings back the
 * readers' default values.
 */
#include "entity/AnimationClock.h"

float (*AnimationClock::deltaTime)() = nullptr;
float (*AnimationClock::clientDeltaTime)() = nullptr;
uint32_t (*AnimationClock::turnNumber)() = nullptr;
bool (*AnimationClock::frameLock)() = nullptr;

void AnimationClock::Reset() {
  deltaTime = nullptr;
  clientDeltaTime = nullptr;
  turnNumber = nullptr;
  frameLock = nullptr;
}
