#pragma once
// UnitController: the AI controller of one unit. Placeholder until the AI's controllers are
// built: it takes damage notices and does nothing with them, and keeps its path planning
// mailbox (the last path result and whether a request was answered) and the depth of its path
// queue (paths given to its controllable and not yet finished).

#include <cstdint>

#include "ai/Controller.h"
#include "core/VekVector3.h"

class AIPath;
class Character;

class UnitController : public Controller {
 public:
  static constexpr uint32_t rttiHashUnitController = VekHash("UnitController").Get();

  UnitController() = default;
  // Withdraws the controller's path request and releases its path result.
  ~UnitController() override;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashUnitController || Controller::IsRtti(hash);
  }
  // The unit was hurt by the character, from source when sourceKnown.
  virtual void SetDamaged(Character* attacker, bool sourceKnown, const VekVector3& source);

  // Releases the previous result and keeps a reference to path (maybe null). answered: a
  // request was answered (null then means no path exists); false when it was withdrawn.
  void SetPathResult(AIPath* path, bool answered);
  AIPath* GetPathResult() const { return mPathResult; }
  bool IsPathAnswered() const { return mPathAnswered; }

  uint8_t GetPathQueueDepth() const { return mPathQueueDepth; }
  void IncPathQueueDepth() { ++mPathQueueDepth; }
  // One path fewer: a queued request is then served one step earlier.
  void DecPathQueueDepth();

 private:
  AIPath* mPathResult = nullptr;
  bool mPathAnswered = false;
  uint8_t mPathQueueDepth = 0;
};
