#pragma once
// AttackHelper and VisionHelper: the two helpers every unit agent embeds for fighting.
//
// The vision helper turns the controller's potentially visible enemies into sight-ray requests
// (the vision manager serves them after the frame's controllers have run), thinning a long list
// at random but never dropping the object the agent is dealing with, and ranks targets by a
// visual priority (distance weighted by how much the looker cares for the target's kind; lower
// is better).
//
// The attack helper keeps the unit's target while it lives and stays an enemy, remembers where
// and when it was last seen, keeps an unseen target for a wait delay (or for ever while unseen
// enemies are allowed), replaces it by a strictly better visible one, points the unit at it and
// raises the fire requests. Both live inside their agent.

#include <cstdint>

#include "core/VekHandle.h"
#include "core/VekVector3.h"
#include "entity/GameObject.h"  // the handles' targets convert to their handled base

class Controllable;
class UnitAgent;
class UnitController;

class VisionHelper {
 public:
  static constexpr int kThinAbove = 4;  // more candidates than this are thinned

  explicit VisionHelper(UnitController* controller) : mController(controller) {}
  GameObject* GetVisibleObject() const;
  VekVector3 GetVisiblePos() const;
  // The object whose sight ray must not be thinned away (may be null).
  void SetActiveObject(const GameObject* object) { mActive = object; }
  // Sends the controller's vision candidates to the vision manager as ray requests.
  void ProcessVisionCandidates();
  // Distance from the looker's eye to the target's aim point (whole metres) x (21 - relative
  // priority); lower is better.
  static int GetVisualPriority(const Controllable* looker, const GameObject* target);
  static int GetRelativePriority(const GameObject* looker, const GameObject* target);

 private:
  UnitController* mController;
  VekHandle<const GameObject> mActive;
};

class AttackHelper {
 public:
  static constexpr float kDefaultWaitDelay = 3.0f;  // s
  static constexpr float kNoDeadline = 3.4028235e38f;
  static constexpr float kFireDrift2 = 9.0f;  // an unseen target moved this far: no blind fire

  explicit AttackHelper(UnitAgent* agent) : mAgent(agent) {}
  // Target, weapon choice, aim, fire.
  void Update();
  // True when the live target changed.
  bool UpdateTarget();
  void Aim();
  void Fire();
  // Starts over with a target the unit sees now.
  void SetVisibleTarget(const GameObject* target);

  const GameObject* GetTarget() const;
  bool HasTarget() const { return GetTarget() != nullptr; }
  const GameObject* GetVisibleTarget() const;
  float GetLastTimeSeen() const { return mLastTimeSeen; }
  const VekVector3& GetLastSeenTargetPos() const { return mLastSeenPos; }
  float GetTargetPriority() const { return mTargetPriority; }
  bool IsWaiting() const { return mWaiting; }
  float GetWaitDeadline() const { return mWaitDeadline; }
  float GetWaitDelay() const { return mWaitDelay; }

  void SetWaitDelay(float seconds);
  void ResetWaitDelay() { SetWaitDelay(kDefaultWaitDelay); }
  void AllowEnemyUnseen(bool allow);

 private:
  void SwitchTo(GameObject* visible);
  Controllable* Me() const;
  void RestartDeadline();

  mutable VekHandle<const GameObject> mTarget;
  bool mTargetVisible = false;
  VekVector3 mLastSeenPos{};
  float mLastTimeSeen = -1000.0f;
  float mTargetPriority = 10000.0f;
  float mWaitDelay = kDefaultWaitDelay;
  bool mAllowUnseen = false;
  UnitAgent* mAgent;
  bool mWaiting = false;
  float mWaitDeadline = 0.0f;
};
