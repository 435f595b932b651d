#pragma once
// UnitFlyAgent: the agent of a flyer's Defend command. It takes off, flies from command post to
// command post, lands on landing hints near posts and there drops its cargo. A transport
// (vehicle type 5) shuttles between posts its side cannot spawn at (where it unloads) and posts
// it can (where it loads for kLoadTime seconds, cut short by TakeoffNow); any other flyer lands
// once and lets its AI pilot get out at that post. It shoots at what it sees throughout and never
// finishes by itself. A flyer whose path follower finds it not moving at all is destroyed (the
// controller's release then waits for the end of the AI walk).
//
// States: 1 start, 2 take off (fly 200 m ahead first: something is above), 3 wait on the ground,
// 4 fly to a post, 5 land, 6 landed.

#include "ai/agents/UnitAgent.h"

class BaseHint;
class CommandPost;
class EntityFlyer;

class UnitFlyAgent : public UnitAgent {
 public:
  static constexpr uint32_t rttiHashUnitFlyAgent = VekHash("UnitFlyAgent").Get();
  enum State : int32_t { kStart = 1, kTakeOff = 2, kWaitGround = 3, kFlyToPost = 4, kLand = 5,
                         kLanded = 6 };
  static constexpr float kLoadTime = 10.0f;         // s a transport loads at its own post
  static constexpr float kNoWait = 4.0f;            // mission time: past once the mission runs
  static constexpr float kForward = 200.0f;         // m flown ahead when something is above
  static constexpr float kClearance = 100.0f;       // m that must be free above to fly off
  static constexpr float kPostHeight = 20.0f;       // m above a post's position
  static constexpr float kPostNear = 100.0f;        // m: a nearer post that does not fit is redrawn
  static constexpr int kPostDraws = 10;
  static constexpr float kLandSearchInterval = 3.0f;  // s
  static constexpr int kLandSearchRange = 80;         // m along each axis
  static constexpr float kHintHold = 20.0f;           // s a landing hint stays reserved after
  static constexpr float kVehicleBlock = 15.0f;       // s the pilot keeps out of vehicles
  static constexpr int32_t kRayMask = 0x4E;

  explicit UnitFlyAgent(UnitController* controller);
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashUnitFlyAgent || UnitAgent::IsRtti(hash);
  }
  void EnterState() override;
  void ExitState() override {}
  void UpdateStatePostVision(float dt) override;
  // A waiting flyer takes off at its next update.
  void TakeoffNow() override { mTakeoffTime -= 100.0f; }

  bool WaitSecondaryInterrupt() const override { return true; }
  bool VehicleNearbyInterrupt(const GameObject*) const override { return false; }
  bool HearEnemyInterrupt(const GameObject*) const override { return false; }
  bool DamagedInterrupt(bool, const VekVector3&) const override { return false; }
  bool GrenadeEventInterrupt() const override { return false; }
  bool SeeEnemyInterrupt(const GameObject* enemy) const override;

  bool IsLoaded() const { return mLoaded; }
  float GetTakeoffTime() const { return mTakeoffTime; }
  float GetNextLandSearch() const { return mNextLandSearch; }
  const BaseHint* GetLandHint() const { return mLandHint; }
  // The post of the current flight (null while none could be drawn).
  const CommandPost* GetPost() const { return mPost; }

 private:
  EntityFlyer* Flyer() const;
  bool IsTransport() const;
  VekVector3 Position() const;
  // Whether nothing lies within kClearance above the flyer.
  bool SkyIsClear() const;
  // Draws the post to fly to and heads for it; false (nothing changes) when there is no post.
  bool HeadForPost();
  void StartLanding();
  void Landed();

  const BaseHint* mLandHint = nullptr;
  float mNextLandSearch = -100.0f;
  bool mLoaded = false;
  float mTakeoffTime = 0.0f;
  const CommandPost* mPost = nullptr;
};
