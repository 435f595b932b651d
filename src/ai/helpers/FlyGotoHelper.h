#pragma once
// FlyGotoHelper: the goto helper of AI units whose entity is a flyer. A flyer waits for a
// planned path, follows a path it was given, or flies straight at a point, and it takes off by
// itself whenever it is asked to move; it knows no long trips, no slides around obstacles, no
// object slides and no jet jumps. A failed request leaves it stopped with HELPERPathFailed
// false (this helper never sets the flag).
//
// States: 1 constructed, 2 waiting for a path, 3 flying straight at the destination (a
// two-point path), 4 following a path, 5 stopped (the first update enters it).
//
// Helpers come from the "FlyGotoHelper" memory pool (kPoolBlocks; a level with more AI flyers
// takes blocks from the heap) and go back to it when deleted.

#include "ai/detail/AIPool.h"
#include "ai/helpers/GotoHelper.h"

#include <cstddef>

class AIPath;
class EntityFlyer;
class MemoryPool;
class UnitController;

class FlyGotoHelper : public GotoHelper, public ai_detail::Pooled<FlyGotoHelper> {
 public:
  enum State : int32_t { kStart = 1, kWaitPath = 2, kStraight = 3, kFollow = 4, kStopped = 5 };
  static constexpr uint32_t kPoolBlocks = 20;

  // A helper from the pool; null when no block could be had.
  static FlyGotoHelper* Create(UnitAgent* agent, UnitController* controller, Controllable* unit);
  using ai_detail::Pooled<FlyGotoHelper>::operator new;
  using ai_detail::Pooled<FlyGotoHelper>::operator delete;
  static MemoryPool& Pool();
  static uint32_t PoolBlockSize();

  FlyGotoHelper(UnitAgent* agent, UnitController* controller, Controllable* unit);

  void HELPERSetDest(const VekVector3& target) override;
  // The unit takes the path with the two flags; the helper follows it.
  void HELPERSetPath(AIPath* path, bool flag0, bool flag1) override;
  // A flyer has no direct moves: nothing changes.
  void HELPERSetDestDirect(const VekVector3&) override {}
  // Straight at the position (any pending request withdrawn); the object variant stays the base's.
  using GotoHelper::HELPERSetSlide;
  void HELPERSetSlide(const VekVector3& position) override;
  void HELPERStop() override;
  void HELPERSetHeading(const VekVector3& point) override;
  void HELPERSetHeading(const GameObject* object) override;
  // The flyer lands when it reaches the end of its path (the next path clears it).
  void HELPERLandAtDest() override;
  bool HELPERIsAtDest() const override;
  bool HELPERIsStopped() const override { return GetCurrentState() == kStopped; }
  VekVector3 HELPERGetDest() const override { return GetDest(GetCurrentState() == kStopped); }
  // The unit's position when stopped, else the destination.
  VekVector3 GetDest(bool stopped) const;

  void EnterState() override;
  void ExitState() override {}
  void UpdateState(float dt) override;

 private:
  VekVector3 UnitPosition() const;
  EntityFlyer* Flyer() const;

  UnitController* mController;
  Controllable* mUnit;
};
