#pragma once
// UnitStationaryController: the AI controller of a unit that stays where it is (a bot manning a
// passenger seat or a mounted turret). Told to defend, it waits at its gun. The guns of armed
// buildings only watch around their facing.

#include "ai/UnitController.h"

class UnitStationaryController : public UnitController {
 public:
  static constexpr uint32_t rttiHashUnitStationaryController =
      VekHash("UnitStationaryController").Get();

  explicit UnitStationaryController(Controllable* unit);
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashUnitStationaryController || UnitController::IsRtti(hash);
  }
  void ApplyNextState() override;
  Controllable* GetUnit() const { return GetControllable(); }
};
