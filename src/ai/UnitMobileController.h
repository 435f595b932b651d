#pragma once
// UnitMobileController: the AI controller of a unit that moves on its own: soldiers, walkers,
// hover vehicles and the rolling Gorvak. Every command but DroidRepair leads to its state.

#include "ai/UnitController.h"

class UnitMobileController : public UnitController {
 public:
  static constexpr uint32_t rttiHashUnitMobileController = VekHash("UnitMobileController").Get();

  explicit UnitMobileController(Controllable* unit) : UnitController(unit) {}
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashUnitMobileController || UnitController::IsRtti(hash);
  }
  void ApplyNextState() override;
  Controllable* GetUnit() const { return GetControllable(); }
};
