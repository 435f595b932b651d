#pragma once
// GroundGotoHelper: the goto helper of every unit that does not fly. A destination becomes one
// path request, or, for a goal 50 m or more away on a level with a connectivity graph, a long
// trip whose legs are requested one at a time and appended to the path the unit follows. A
// finished or failed move ends stopped (state 7), holding the unit where it stands.
//
// States: 1 constructed, 2 waiting for a path, 6 following, 7 stopped, 8 a direct two-point
// path. (The slides of states 3 to 5 and jet jumps are not built yet.)

#include "ai/helpers/GotoHelper.h"

class ConnectivityGraphFollower;
class UnitController;

class GroundGotoHelper : public GotoHelper {
 public:
  enum State : int32_t {
    kStart = 1,
    kWaitPath = 2,
    kFollow = 6,
    kStopped = 7,
    kDirect = 8,
  };

  GroundGotoHelper(UnitAgent* agent, UnitController* controller, Controllable* unit);
  // Frees the long trip and withdraws the pending path request.
  ~GroundGotoHelper() override;

  void HELPERSetDest(const VekVector3& target) override;
  // A two-point path from the unit to the point; the destination is left as it was.
  void HELPERSetDestDirect(const VekVector3& point);
  void HELPERStop() override;
  void HELPERSetHeadingDefault() override;
  void HELPERSetHeight(int height) override;
  bool HELPERIsAtDest() const override;
  bool HELPERIsStopped() const override { return GetCurrentState() == kStopped; }
  VekVector3 HELPERGetDest() const override { return GetDest(GetCurrentState() == kStopped); }
  VekVector3 GetDest(bool stopped) const;

  void EnterState() override;
  void ExitState() override {}
  void UpdateState(float dt) override;

  const ConnectivityGraphFollower* GetLongRequest() const { return mLongRequest; }

 private:
  VekVector3 UnitPosition() const;
  float Radius() const;
  uint32_t PathClass() const;
  void FreeLongRequest();
  void Discard();  // the long trip and the pending request
  void GenerateLongRequest(const VekVector3& start);
  void ReceivePath(bool following);
  // The unit takes a new path now (the helper's own two-point paths).
  void GiveTwoPointPath(const VekVector3& to);

  UnitController* mController;
  Controllable* mUnit;
  ConnectivityGraphFollower* mLongRequest = nullptr;
};
