#pragma once
// PlayerController: copies a player's move into the controls of its controllable once per
// turn. Placeholder until the AI is built: it copies nothing.

#include "ai/Controller.h"

class Controllable;

class PlayerController : public Controller {
 public:
  static constexpr uint32_t rttiHashPlayerController = VekHash("PlayerController").Get();

  explicit PlayerController(Controllable* unit) : Controller(unit), mUnit(unit) {}
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashPlayerController || Controller::IsRtti(hash);
  }
  Controllable* GetUnit() const { return mUnit; }

 private:
  Controllable* mUnit;
};
