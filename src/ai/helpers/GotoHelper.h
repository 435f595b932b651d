#pragma once
// GotoHelper: the abstract movement helper every AI unit agent owns; it turns a wanted
// destination into path requests, path following and slides on the unit's controllable. Its
// HELPER operations change state at once (the new state's EnterState has run when they return).

#include "ai/HelperFsm.h"
#include "core/VekVector3.h"
#include "core/VuvHeapObject.h"

class AIPath;
class Controllable;
class GameObject;
class UnitAgent;

// Lives in the state's heap with the agent that owns it.
class GotoHelper : public HelperFsm, public VuvHeapObject {
 public:
  // agent and unit may be null (a helper driven on its own, as the driving code does).
  GotoHelper(UnitAgent* agent, Controllable* unit);
  GotoHelper() : HelperFsm(1, 7) {}
  virtual ~GotoHelper() = default;

  // Plans a path to the target.
  virtual void HELPERSetDest(const VekVector3& target) = 0;
  // Slides toward an object, keeping the distance from it (with useLastSeen, from where it
  // was last seen); the base does nothing.
  virtual void HELPERSetSlide(const GameObject*, float, bool) {}
  // A straight slide to a position.
  virtual void HELPERSetSlide(const VekVector3&) {}
  // The unit follows the given path with the two path flags; the base does nothing.
  virtual void HELPERSetPath(AIPath*, bool, bool) {}
  // A two-point path from the unit to the point.
  virtual void HELPERSetDestDirect(const VekVector3&) {}
  virtual void HELPERStop() {}
  virtual void HELPERSetHeadingDefault() {}
  // Face a point, or an object (aimed at with lead while it lives).
  virtual void HELPERSetHeading(const VekVector3&) {}
  virtual void HELPERSetHeading(const GameObject*) {}
  // The unit's one-shot requests: a roll, a jet jump along the vector (zero: straight up),
  // driving in combat mode.
  virtual void HELPERDoRollLeft() {}
  virtual void HELPERDoRollRight() {}
  virtual void HELPERDoJetJump(const VekVector3&) {}
  virtual void HELPERSetCombat() {}
  virtual void HELPERSetHeight(int) {}
  // The unit lands where its path ends (flyers); the base does nothing.
  virtual void HELPERLandAtDest() {}
  virtual bool HELPERIsAtDest() const = 0;
  virtual bool HELPERIsStopped() const { return false; }
  virtual bool HELPERPathFailed() const { return mPathFailed; }
  virtual VekVector3 HELPERGetDest() const { return mDestination; }

  UnitAgent* GetAgent() const { return mAgent; }

 protected:
  UnitAgent* mAgent = nullptr;
  VekVector3 mDestination{};
  bool mPathFailed = false;
  float mSlideDistance = 0.0f;
};
