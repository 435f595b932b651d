#pragma once
// AIUtil: the AI's shared state and helpers. Init builds the AI's services in a fixed order
// before level data is loaded; Reset takes them down at the state's exit (the pools' storage
// goes with the state's heaps); the order is a table of named steps, and services not built yet
// have no step. The handle, random and alive helpers are the AI's own; the rest stand in until
// the AI is built: no debug output is shown, no unit is important, the circle steering aims at
// the circle's centre and the steering leaves the controls at rest.

#include <span>

#include "core/VekHandle.h"
#include "core/VekVector3.h"

class Controllable;
class GameObject;

class AIUtil {
 public:
  struct Step {
    const char* name;
    void (*run)();
  };

  static void Init();
  static void Reset();

  // The handle's object (the handle cleared when it is stale) when it is alive or, with
  // categoryToo, when its target category is 5 or 6; else null.
  static const GameObject* GetAlivePtr(VekHandle<const GameObject>& handle, bool categoryToo);
  static GameObject* GetAlivePtr(VekHandle<GameObject>& handle, bool categoryToo);
  // lo + (hi + 1 - lo) x r truncated, r from the simulation generator; lo when hi <= lo.
  static int GetRandomInt(int lo, int hi);
  // lo + (hi - lo) x r, r from the simulation generator; lo when the bounds are equal.
  static float GetRandomFloat(float lo, float hi);
  static bool IsDebugOutputVisible(unsigned int category);
  // The AI's kind of an object: 7 a mounted turret, 8 an armed building (of the game object
  // kinds only the armed buildings are told apart yet), 0 anything else.
  static int GetEntityType(const GameObject* object);
  // An important unit runs its AI every turn instead of every other turn.
  static bool IsImportant(const GameObject* unit);
  // Turns the unit's destination and heading into its four control axes (forward, strafe,
  // turn, pitch), given its speeds.
  static void UpdatePhysics(Controllable* unit, float dt, float maxSpeed, float maxStrafe,
                            float maxTurn, float aimTurn, float axes[4]);
  // The steer point of a flyer circling the centre (signed radius, side 0 free).
  static void CalculateFlyerCircleSteerPoint(const VekVector3& centre, const VekVector3& position,
                                             const VekVector3& forward, float radius,
                                             VekVector3& steer, int side, float factor,
                                             VekVector3 targetForward);
  // Warns the AI units around a live grenade or charge at position, thrown by owner; the AI
  // sets the next warning time and keeps its state through the two pointers. Placeholder until
  // the AI's reactions are built: it only counts the warnings (GrenadeAlertCount).
  static void GrenadeAlert(const VekVector3& position, const GameObject* owner, float* nextTime,
                           float* state);
  static int GrenadeAlertCount();
  static std::span<const Step> InitSteps();
  static std::span<const Step> ResetSteps();
};
