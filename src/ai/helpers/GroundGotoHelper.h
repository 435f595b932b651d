#pragma once
// GroundGotoHelper: the goto helper of every unit that does not fly. A destination becomes one
// path request, or, for a goal 50 m or more away on a level with a connectivity graph, a long
// trip whose legs are requested one at a time and appended to the path the unit follows. A
// finished or failed move ends stopped (state 7), holding the unit where it stands.
//
// States: 1 constructed, 2 waiting for a path, 3 an infantry slide to a position (straight legs,
// a random detour after a blocked one, given up after 6 short legs), 4 a vehicle slide (round
// an obstacle's corners, always on the side first chosen), 5 an infantry slide toward an
// object, 6 following, 7 stopped, 8 a direct two-point path. A soldier with a charged jet pack
// on the move (states 3, 4, 5, 6, 8) may jet jump toward a goal more than 20 m off: one try
// every 5 s, an even chance, under open sky at both ends.

#include <cstddef>
#include <cstdint>

#include "ai/detail/AIPool.h"
#include "ai/helpers/GotoHelper.h"
#include "core/VekHandle.h"

class ConnectivityGraphFollower;
class MemoryPool;
class UnitController;

class GroundGotoHelper : public GotoHelper, public ai_detail::Pooled<GroundGotoHelper> {
 public:
  enum State : int32_t {
    kStart = 1,
    kWaitPath = 2,
    kSlide = 3,
    kVehicleSlide = 4,
    kObjectSlide = 5,
    kFollow = 6,
    kStopped = 7,
    kDirect = 8,
  };

  // Helpers come from the "GroundGotoHelper" pool (kPoolBlocks blocks) and go back to it when
  // deleted; a full pool lends blocks from the current heap. Null when the heap has none either.
  static constexpr uint32_t kPoolBlocks = 450;
  using ai_detail::Pooled<GroundGotoHelper>::operator new;
  using ai_detail::Pooled<GroundGotoHelper>::operator delete;
  static MemoryPool& Pool();
  static uint32_t PoolBlockSize();

  GroundGotoHelper(UnitAgent* agent, UnitController* controller, Controllable* unit);
  // Frees the long trip and withdraws the pending path request.
  ~GroundGotoHelper() override;

  void HELPERSetDest(const VekVector3& target) override;
  // A two-point path from the unit to the point; the destination is left as it was.
  void HELPERSetDestDirect(const VekVector3& point) override;
  // A straight slide to the position: legs for soldiers and droids, corners for the others.
  void HELPERSetSlide(const VekVector3& position) override;
  // Soldiers and droids slide toward the object, keeping the distance (with useLastSeen, toward
  // where the attack helper last saw its target); other units only keep the object.
  void HELPERSetSlide(const GameObject* object, float distance, bool useLastSeen) override;
  void HELPERStop() override;
  void HELPERSetHeadingDefault() override;
  void HELPERSetHeading(const VekVector3& point) override;
  void HELPERSetHeading(const GameObject* object) override;
  void HELPERDoRollLeft() override;
  void HELPERDoRollRight() override;
  void HELPERDoJetJump(const VekVector3& direction) override;
  void HELPERSetCombat() override;
  void HELPERSetHeight(int height) override;
  bool HELPERIsAtDest() const override;
  bool HELPERIsStopped() const override { return GetCurrentState() == kStopped; }
  VekVector3 HELPERGetDest() const override { return GetDest(GetCurrentState() == kStopped); }
  VekVector3 GetDest(bool stopped) const;

  void EnterState() override;
  void ExitState() override {}
  void UpdateState(float dt) override;

  const ConnectivityGraphFollower* GetLongRequest() const { return mLongRequest; }
  int GetSlideAttempts() const { return mSlideAttempts; }
  int GetCornerSide() const { return mCornerSide; }
  const VekVector3& GetVehicleSubTarget() const { return mVehicleSubTarget; }
  const VekVector3& GetLastObjectTarget() const { return mLastObjectTarget; }

  static constexpr int kSlideGiveUp = 6;          // short legs before an infantry slide stops
  static constexpr int kCornerRounds = 5;         // obstacles passed per vehicle slide step
  static constexpr float kRetargetMove = 1.0f;    // m an object slide's target must move
  static constexpr float kRetargetNear = 1.5f;    // s between retargets within 5 m
  static constexpr float kRetargetFar = 3.0f;     // s between retargets beyond it
  static constexpr float kLeadTime = 1.0f;        // s of a seen target's motion led
  static constexpr float kJetJumpInterval = 5.0f; // s between jet-jump tries
  static constexpr float kJetJumpMinGoal = 20.0f; // m a goal must be off to jump toward it
  static constexpr float kJetJumpHeadroom = 40.0f; // m of open sky over both ends

  // Mission time before which no jet jump is tried.
  float GetNextJetJump() const { return mNextJetJump; }

 private:
  VekVector3 UnitPosition() const;
  float Radius() const;
  uint32_t PathClass() const;
  void FreeLongRequest();
  void Discard();  // the long trip and the pending request
  void GenerateLongRequest(const VekVector3& start);
  void ReceivePath(bool following);
  // The unit takes a new path now (the helper's own two-point paths).
  void GiveTwoPointPath(const VekVector3& from, const VekVector3& to);
  bool IsInfantry() const;
  // One straight infantry leg toward the target, cut short at the first obstacle.
  void SlideLeg(const VekVector3& target);
  void UpdateSlide();
  void UpdateVehicleSlide();
  // The object slide's target; false when there is none (the object gone or not the target).
  bool ObjectSlideTarget(VekVector3* target) const;
  // Retargets the object slide; false when the slide has failed.
  bool UpdateObjectSlide();
  // One jet-jump try of a moving soldier; a soldier short of fuel puts the next try 5 to 15 s
  // off (a global draw).
  void TryJetJump();
  // No solid thing in the 40 m of sky over the point (the unit itself aside).
  bool OpenSkyOver(const VekVector3& point) const;

  UnitController* mController;
  Controllable* mUnit;
  ConnectivityGraphFollower* mLongRequest = nullptr;
  bool mBlocked = false;
  int mSlideAttempts = 0;
  VekVector3 mPushDirection{};
  VekVector3 mLastObjectTarget{};
  float mLastRetargetTime = -100.0f;
  bool mUseLastSeen = false;
  VekHandle<const GameObject> mSlideObject;
  int mCornerSide = 0;
  VekVector3 mVehicleSubTarget{};
  VekVector3 mLastIssuedTarget{};
  float mNextJetJump = 0.0f;
};
