#pragma once
// Controller: what drives a controllable (a player's controller or an AI one). Placeholder
// until the AI is built: type identity and the kill that precedes its deletion.

#include <cstdint>

#include "core/VekHash.h"
#include "core/VuvHeapObject.h"

class Controller : public VuvHeapObject {
 public:
  static constexpr uint32_t rttiHashController = VekHash("Controller").Get();

  virtual ~Controller() = default;
  virtual bool IsRtti(uint32_t hash) const { return hash == rttiHashController; }
  // Called before the controller is deleted.
  virtual void KillController() {}
};
