#pragma once
// UnitMobileController: the AI controller of a unit that moves on its own (a bot soldier).
// Placeholder until the AI is built: a unit controller that decides nothing.

#include "ai/UnitController.h"

class Controllable;

class UnitMobileController : public UnitController {
 public:
  static constexpr uint32_t rttiHashUnitMobileController = VekHash("UnitMobileController").Get();

  explicit UnitMobileController(Controllable* unit) : UnitController(unit) {}
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashUnitMobileController || UnitController::IsRtti(hash);
  }
  Controllable* GetUnit() const { return GetControllable(); }
};
