#pragma once
// UnitController: the AI controller of one unit. Placeholder until the AI is built: it takes
// damage notices and does nothing with them, counts the paths handed to its unit, and knows
// no squad command and no friendly fire.

#include "ai/Controller.h"
#include "core/VekVector3.h"

class Character;
class GameObject;

class UnitController : public Controller {
 public:
  static constexpr uint32_t rttiHashUnitController = VekHash("UnitController").Get();

  // The last squad order given to the unit.
  struct SquadCommand {
    int kind = -1;  // -1: none
  };

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashUnitController || Controller::IsRtti(hash);
  }
  // The unit was hurt by the character, from source when sourceKnown.
  virtual void SetDamaged(Character* attacker, bool sourceKnown, const VekVector3& source);

  // Counts a path handed to the unit.
  void IncPathQueueDepth() { ++mPathQueueDepth; }
  int GetPathQueueDepth() const { return mPathQueueDepth; }
  // Set while the unit waits for a path; a path handed to it clears it.
  bool pathRequest = false;

  const SquadCommand& GetLastSquadCommand() const { return mLastSquadCommand; }
  // The friendly game objects that recently shot this unit.
  int GetFriendlyFireCount() const { return 0; }
  const GameObject* GetFriendlyFire(int) const { return nullptr; }

 private:
  int mPathQueueDepth = 0;
  SquadCommand mLastSquadCommand;
};
