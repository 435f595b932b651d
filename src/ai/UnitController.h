#pragma once
// UnitController: the AI controller of one unit. Placeholder until the AI is built: it takes
// damage notices and does nothing with them.

#include "ai/Controller.h"
#include "core/VekVector3.h"

class Character;

class UnitController : public Controller {
 public:
  static constexpr uint32_t rttiHashUnitController = VekHash("UnitController").Get();

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashUnitController || Controller::IsRtti(hash);
  }
  // The unit was hurt by the character, from source when sourceKnown.
  virtual void SetDamaged(Character* attacker, bool sourceKnown, const VekVector3& source);
};
