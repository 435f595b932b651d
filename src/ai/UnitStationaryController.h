#pragma once
// UnitStationaryController: the AI controller of a unit that stays where it is (a bot manning a
// seat or a turret). Placeholder until the AI is built: a unit controller that decides nothing.

#include "ai/UnitController.h"

class Controllable;

class UnitStationaryController : public UnitController {
 public:
  static constexpr uint32_t rttiHashUnitStationaryController =
      VekHash("UnitStationaryController").Get();

  explicit UnitStationaryController(Controllable* unit) : mUnit(unit) {}
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashUnitStationaryController || UnitController::IsRtti(hash);
  }
  Controllable* GetUnit() const { return mUnit; }

 private:
  Controllable* mUnit;
};
