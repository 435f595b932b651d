#pragma once
// UnitController: the AI controller of one unit. Placeholder until the AI's controllers are
// built: it takes damage notices and does nothing with them, keeps its path planning mailbox
// (the last path result and whether a request was answered) and the depth of its path queue
// (paths given to its controllable and not yet finished), and knows no squad command and no
// friendly fire.

#include <cstdint>

#include "ai/Controller.h"
#include "core/VekVector3.h"

class AIPath;
class Character;
class Controllable;
class GameObject;

class UnitController : public Controller {
 public:
  static constexpr uint32_t rttiHashUnitController = VekHash("UnitController").Get();

  // The last squad order given to the unit.
  struct SquadCommand {
    int kind = -1;  // -1: none
  };

  // unit: the controllable the controller drives (may be null).
  explicit UnitController(Controllable* unit = nullptr) : mUnit(unit) {}
  // Withdraws the controller's path request and releases its path result.
  ~UnitController() override;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashUnitController || Controller::IsRtti(hash);
  }
  // The unit was hurt by the character, from source when sourceKnown.
  virtual void SetDamaged(Character* attacker, bool sourceKnown, const VekVector3& source);

  // Set while the unit waits for a path; a path handed to it clears it.
  bool pathRequest = false;

  Controllable* GetControllable() const { return mUnit; }

  const SquadCommand& GetLastSquadCommand() const { return mLastSquadCommand; }
  // The friendly game objects that recently shot this unit.
  int GetFriendlyFireCount() const { return 0; }
  const GameObject* GetFriendlyFire(int) const { return nullptr; }

  // Releases the previous result and keeps a reference to path (maybe null). answered: a
  // request was answered (null then means no path exists); false when it was withdrawn.
  void SetPathResult(AIPath* path, bool answered);
  AIPath* GetPathResult() const { return mPathResult; }
  bool IsPathAnswered() const { return mPathAnswered; }

  uint8_t GetPathQueueDepth() const { return mPathQueueDepth; }
  void IncPathQueueDepth() { ++mPathQueueDepth; }
  // A new path replaces every earlier one: the count starts again at 1.
  void RestartPathQueueDepth() { mPathQueueDepth = 1; }
  // One path fewer: a queued request is then served one step earlier.
  void DecPathQueueDepth();

 private:
  Controllable* mUnit;
  SquadCommand mLastSquadCommand;
  AIPath* mPathResult = nullptr;
  bool mPathAnswered = false;
  uint8_t mPathQueueDepth = 0;
};
