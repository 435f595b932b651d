#pragma once
// Controller: what drives a controllable (a player's controller or an AI one). It carries its
// node of the controller manager's lists, the manager's per-cycle mark and the unit's crowd
// times. A controller is registered by its controllable and released through the manager.

#include <cstdint>

#include "core/VekHandle.h"
#include "core/VekHash.h"
#include "core/VekList.h"
#include "core/VekVector3.h"
#include "core/VuvHeapObject.h"

class Controllable;
class GameObject;

class Controller : public VuvHeapObject {
 public:
  static constexpr uint32_t rttiHashController = VekHash("Controller").Get();

  explicit Controller(Controllable* unit = nullptr) : mControllable(unit) {}
  virtual ~Controller() = default;
  virtual bool IsRtti(uint32_t hash) const { return hash == rttiHashController; }
  // Called before the controller is deleted.
  virtual void KillController() {}
  // One pass of the controller; dt: turn time in seconds.
  virtual void Update(float) {}
  Controllable* GetControllable() const { return mControllable; }
  virtual bool HasAudible() const { return false; }
  virtual void ClearAudibleEnemies() {}
  virtual void SetGrenadeEvent(const VekVector3&) {}
  virtual void AddVehicleEvent(VekHandle<GameObject>) {}

  // Mission time < crowd time + 5 s.
  bool IsInCrowd() const;

  // Maintained by ControllerManager: the controller has had its turn in this cycle.
  bool mUpdatedThisCycle = false;
  // Set by ControllerManager while a release waits for the end of its walk.
  bool mReleasePending = false;
  float mCrowdTime = -100.0f;       // mission seconds
  float mCrowdCheckTime = -100.0f;  // mission seconds
  VekList<Controller>::Node mListNode;  // membership in a ControllerManager list

 private:
  Controllable* mControllable;
};
