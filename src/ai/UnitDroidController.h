#pragma once
// UnitDroidController: the AI controller of the remote droid. Told to defend it always runs the
// trooper agent; it repairs in its own state.

#include "ai/UnitController.h"

class UnitDroidController : public UnitController {
 public:
  static constexpr uint32_t rttiHashUnitDroidController = VekHash("UnitDroidController").Get();

  explicit UnitDroidController(Controllable* unit) : UnitController(unit) {}
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashUnitDroidController || UnitController::IsRtti(hash);
  }
  void ApplyNextState() override;
  void EnterState() override;
};
