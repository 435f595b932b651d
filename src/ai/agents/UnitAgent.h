#pragma once
// UnitAgent: the behaviour that carries out one controller state of an AI unit (one agent per
// command). Only the base exists so far: the controller owns its agent, updates it and deletes
// it when the state is left. Agent kinds derive from it as they are built.

#include "ai/Fsm.h"
#include "core/VuvHeapObject.h"

class UnitController;

class UnitAgent : public Fsm, public VuvHeapObject {
 public:
  explicit UnitAgent(UnitController* controller) : mController(controller) {
    SetNextState(1);  // every agent starts in its start state
  }
  ~UnitAgent() override = default;
  // One update; noChange: leave the state alone. True once the agent is done.
  virtual bool Update(float dt, bool noChange) {
    FSMUpdate(dt, noChange);
    return IsDone();
  }
  UnitController* GetController() const { return mController; }

 private:
  UnitController* mController;
};
