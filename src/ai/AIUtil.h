#pragma once
// AIUtil: the AI's shared state and helpers. Placeholder until the AI is built: set-up logs once
// that it is missing, the circle steering aims at the circle's centre and no debug output is
// shown; the handle, random and alive helpers are the AI's own.

#include "core/VekHandle.h"
#include "core/VekVector3.h"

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
  // The steer point of a flyer circling the centre (signed radius, side 0 free).
  static void CalculateFlyerCircleSteerPoint(const VekVector3& centre, const VekVector3& position,
                                             const VekVector3& forward, float radius,
                                             VekVector3& steer, int side, float factor,
                                             VekVector3 targetForward);
};
