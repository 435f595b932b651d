#pragma once
// UnitFlyController: the AI controller of a flyer. Told to defend, it flies (a second defend
// command while flying does not restart the flight).

#include "ai/UnitController.h"

class UnitFlyController : public UnitController {
 public:
  static constexpr uint32_t rttiHashUnitFlyController = VekHash("UnitFlyController").Get();

  explicit UnitFlyController(Controllable* unit) : UnitController(unit) {}
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashUnitFlyController || UnitController::IsRtti(hash);
  }
  void ApplyNextState() override;
  void EnterState() override;
};
