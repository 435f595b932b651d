#pragma once
// AIUtil: the AI's shared state and helpers. Placeholder until the AI is built: set-up logs once
// that it is missing, the circle steering aims at the circle's centre and no debug output is
// shown; no unit is important and the steering leaves the controls at rest; the handle,
// random and alive helpers are the AI's own.

#include "core/VekHandle.h"
#include "core/VekVector3.h"

class Controllable;
class GameObject;

class AIUtil {
 public:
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
};
