/*
 * Moves a ground unit by turning orders into planned paths, straight legs or hops round corners on
 * its controllable. A new movement order drops the pending trip and request before it changes
 * state; the update then polls for planned paths or lays the next leg when the last is used up.
 * The legs of a long trip pass one after another through the controller's path result, so each
 * result is cleared before the next leg is requested. The long request pointer doubles as the mark
 * that more legs are to come, and both arrival and the choice between waiting and stopping depend
 * on it.
 */
#include "ai/helpers/GroundGotoHelper.h"

#include <algorithm>

#include "ai/AIUtil.h"
#include "ai/UnitController.h"
#include "ai/agents/UnitAgent.h"
#include "ai/path/AIPath.h"
#include "ai/path/ConnectivityGraphFollower.h"
#include "ai/path/ConnectivityGraphManager.h"
#include "ai/path/PathFinder.h"
#include "ai/path/Obstacle.h"
#include "ai/path/PathManager.h"
#include "collision/CollisionManager.h"
#include "core/VekHash.h"
#include "ai/detail/AIPool.h"
#include "core/MemoryPool.h"
#include "core/VekRandom.h"
#include "core/VekValues.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"

namespace {

MemoryPool gPool("GroundGotoHelper");
// The pool's blocks hold one helper.
constexpr uint32_t kBlockSize = uint32_t(sizeof(GroundGotoHelper));

constexpr int kValuesSlide = 2;  // value-check stream of the slide legs
constexpr float kPi = 3.14159265f;
constexpr int32_t kSkyMask = 0x4E;  // what a jet jump cannot rise through

}  // namespace

MemoryPool& GroundGotoHelper::Pool() { return gPool; }
uint32_t GroundGotoHelper::PoolBlockSize() { return kBlockSize; }

// The 7 is the stopped state of the ground helper; a subclass that numbers its states otherwise
// has to set its own, as the flyer's helper does.
GotoHelper::GotoHelper(UnitAgent* agent, Controllable* unit) : HelperFsm(1, 7), mAgent(agent) {
  if (unit != nullptr) unit->Initialize();
}

GroundGotoHelper::GroundGotoHelper(UnitAgent* agent, UnitController* controller, Controllable* unit)
    : GotoHelper(agent, unit), mController(controller), mUnit(unit) {}

GroundGotoHelper::~GroundGotoHelper() {
  FreeLongRequest();
  if (mController != nullptr) PathManager::RemovePathRequest(mController);
}

VekVector3 GroundGotoHelper::UnitPosition() const { return mUnit->GetMatrix().GetTranslation(); }

float GroundGotoHelper::Radius() const {
  return AIUtil::GetCollisionRadius(mUnit->GetGameObject());
}

uint32_t GroundGotoHelper::PathClass() const {
  return uint32_t(AIUtil::GetAIType(mUnit->GetGameObject()));
}

// The pointer must go back to null here: HELPERIsAtDest, UpdateState and ReceivePath read a
// non-null value as a trip with legs still to come.
void GroundGotoHelper::FreeLongRequest() {
  if (mLongRequest != nullptr) ConnectivityGraphFollower::Destroy(mLongRequest);
  mLongRequest = nullptr;
}

// Run before a new move so that neither an old trip nor an old request can steer it. The path the
// unit is already on is not touched; the caller replaces it or holds the unit.
void GroundGotoHelper::Discard() {
  FreeLongRequest();
  if (mController != nullptr) PathManager::RemovePathRequest(mController);
}

void GroundGotoHelper::HELPERSetDest(const VekVector3& target) {
  Discard();
  const VekVector3 from = UnitPosition();
  const float radius = Radius();
  const uint32_t cls = PathClass();
  mDestination = target;
  PathFinder::GetClosestValidPoint(from, mDestination, radius, cls);
  mPathFailed = false;
  if (mController != nullptr) mController->ClearPathQueueDepth();
  if (PathManager::GetPathPriority(from, mDestination) != 0 &&
      ConnectivityGraphManager::GetWorldGraph() != nullptr) {
    GenerateLongRequest(from);
  } else if (mController != nullptr) {
    VekVector3 start = from;
    PathFinder::GetClosestValidPoint(mDestination, start, radius, cls);
    PathManager::RequestPath(mController, start, mDestination, radius, cls, 0);
  }
  mUnit->SetDestCurrent();
  SetNextState(kWaitPath);
  FSMChangeState();
}

void GroundGotoHelper::GenerateLongRequest(const VekVector3& start) {
  const float radius = Radius();
  const uint32_t cls = PathClass();
  mLongRequest = ConnectivityGraphFollower::Create(mController);
  if (mLongRequest == nullptr) return;
  mLongRequest->SetDestination(ConnectivityGraphManager::GetWorldGraph(), start, mDestination, cls);
  // The leg's end may not fit a unit of this radius, in which case another point is drawn for the
  // leg. This comes before the start is fitted and the request is sent, since both use the leg's
  // end.
  if (!PathFinder::IsPointValid(mLongRequest->GetCurrentDestination(), radius, cls)) {
    mLongRequest->GetNewValidRandomPoint(radius);
  }
  VekVector3 from = start;
  PathFinder::GetClosestValidPoint(mLongRequest->GetCurrentDestination(), from, radius, cls);
  PathManager::RequestPath(mController, from, mLongRequest->GetCurrentDestination(), radius, cls, 1,
                           mLongRequest->GetCurrentArc());
}

void GroundGotoHelper::HELPERSetDestDirect(const VekVector3& point) {
  Discard();
  GiveTwoPointPath(UnitPosition(), point);
  SetNextState(kDirect);
  FSMChangeState();
}

void GroundGotoHelper::GiveTwoPointPath(const VekVector3& from, const VekVector3& to) {
  AIPath* path = AIPath::Create();
  // With no path to be had, the unit keeps whatever it was following.
  if (path == nullptr) return;
  path->Append(from);
  path->Append(to);
  mUnit->SetPath(path, true, false);
  path->Release();
}

// Decides which kind of slide a unit gets. A unit without an object counts as a vehicle.
bool GroundGotoHelper::IsInfantry() const {
  const GameObject* object = mUnit->GetGameObject();
  return object != nullptr && (object->IsRtti(VekHash("EntitySoldier").Get()) ||
                               object->IsRtti(VekHash("EntityDroid").Get()));
}

void GroundGotoHelper::HELPERSetSlide(const VekVector3& position) {
  if (IsInfantry()) {
    if (GetCurrentState() == kObjectSlide && position == mDestination) return;
  } else if (position == mDestination) {
    return;
  }
  Discard();
  // The goal must be in place before the state change, because EnterState lays the first leg or
  // picks the first corner from it.
  mDestination = position;
  mSlideDistance = 0.0f;
  SetNextState(IsInfantry() ? kSlide : kVehicleSlide);
  FSMChangeState();
}

void GroundGotoHelper::HELPERSetSlide(const GameObject* object, float distance, bool useLastSeen) {
  mSlideDistance = distance;
  mUseLastSeen = useLastSeen;
  const VekHandle<const GameObject> handle(object);
  // The same object again only updates the distance and the last-seen flag set above; the slide
  // goes on without a restart, so its retarget timer is kept. The serial is compared as well as
  // the pointer, so that a new object at a reused address counts as a different one.
  if (GetCurrentState() == kObjectSlide && mSlideObject.GetRawPointer() == object &&
      mSlideObject.GetSerial() == handle.GetSerial()) {
    return;
  }
  Discard();
  mSlideObject = handle;
  if (IsInfantry()) SetNextState(kObjectSlide);
  FSMChangeState();
}

void GroundGotoHelper::SlideLeg(const VekVector3& target) {
  const float radius = Radius();
  const uint32_t cls = PathClass();
  VekVector3 from = UnitPosition();
  VekValues::Check(kValuesSlide, from.x);
  VekValues::Check(kValuesSlide, target.x);
  PathFinder::GetClosestValidPoint(target, from, radius, cls);
  VekVector3 to = target;
  mBlocked = PathFinder::PushValidPoint(from, to, mPushDirection, radius, cls);
  if (mBlocked) {
    // Stop short of the obstacle: a metre back when there is room, else where the unit stands.
    const float d2 = SquaredLength(to - from);
    to = d2 > 1.0f ? to + Normalize(from - to) : from;
  }
  Discard();
  GiveTwoPointPath(from, to);
}

void GroundGotoHelper::UpdateSlide() {
  // Nothing is decided while a leg is still being walked; the rest runs between legs.
  if (mUnit->HasPath()) return;
  if (mUnit->destination.targetPoint == mDestination) {
    SetNextState(kStopped);
    return;
  }
  // EnterState lays the first leg with the count at 0, counts 1 to 5 lay five more, and the sixth
  // count stops the slide, which makes six legs at most.
  if (++mSlideAttempts >= kSlideGiveUp) {
    SetNextState(kStopped);
    return;
  }
  // After a leg that ran free but ended elsewhere, such as a detour, the unit heads straight for
  // the goal again. A detour that was itself blocked leads to another detour, taken from the new
  // push direction.
  if (!mBlocked) {
    SlideLeg(mDestination);
    return;
  }
  // A detour: 10 to 20 m off the blocked side, 45 to 90 degrees either way.
  const float distance = float(AIUtil::GetRandomInt(10, 20));
  const float angle = AIUtil::GetRandomFloat(kPi / 4.0f, kPi / 2.0f);
  const float sign = AIUtil::GetRandomInt(0, 1) == 0 ? 1.0f : -1.0f;
  SlideLeg(UnitPosition() + RotateY(mPushDirection, sign * angle) * distance);
}

void GroundGotoHelper::UpdateVehicleSlide() {
  // Twice the collision radius is used for the start point, the obstacle test and the corners
  // alike, so that the vehicle passes with room to spare.
  const float r = 2.0f * Radius();
  const uint32_t cls = PathClass();
  VekVector3 from = UnitPosition();
  PathFinder::GetClosestValidPoint(mVehicleSubTarget, from, r, cls);
  const GameObject* object = mUnit->GetGameObject();
  const float speed = object != nullptr ? object->GetMaxSpeed() : 0.0f;
  // The look-ahead grows with speed within limits: a top speed of 10 gives 15 m, 25 would give
  // 37.5 and is cut to 30, and a unit with no speed or no object still looks 1 m ahead.
  const float step = std::min(std::max(1.5f * speed, 1.0f), 30.0f);
  // Each round tests the way to the current sub-target and, if an obstacle cuts it, moves the
  // sub-target to one of that obstacle's corners, which the next round tests in turn. The loop
  // ends at the first clear probe; after the last round the corner is taken untested.
  for (int round = 0; round < kCornerRounds; ++round) {
    VekVector3 probe = mVehicleSubTarget;
    const VekVector3 toward{probe.x - from.x, 0.0f, probe.z - from.z};
    // Only the probe is shortened, not the sub-target: with a 15 m step and a goal 40 m off, an
    // obstacle beyond 15 m is left for a later update.
    if (SquaredLengthXZ(toward) > step * step) probe = from + AIUtil::GetSafeNormalXZ(toward) * step;
    const Obstacle* obstacle = nullptr;
    float cut = 0.0f;
    if (!PathFinder::FindClosestObstacleIntersection(from, probe, r, cls, &obstacle, &cut) ||
        obstacle == nullptr) {
      break;
    }
    VekVector3 corners[2] = {mVehicleSubTarget, mVehicleSubTarget};
    obstacle->FindCorners(from, probe, r, &corners[0], &corners[1]);
    // Zero means no side chosen yet. The nearer corner decides once, and the choice holds for
    // later obstacles until the state is entered again; choosing afresh each time could make the
    // vehicle swing between the two sides.
    if (mCornerSide == 0) {
      mCornerSide = SquaredLengthXZ(corners[0] - from) < SquaredLengthXZ(corners[1] - from) ? 1 : 2;
    }
    mVehicleSubTarget = corners[mCornerSide - 1];
  }
  // A new path is given only when the sub-target has changed, so a vehicle on its way to a corner
  // is not restarted at every update.
  if (mVehicleSubTarget != mLastIssuedTarget) {
    Discard();
    GiveTwoPointPath(from, mVehicleSubTarget);
    mLastIssuedTarget = mVehicleSubTarget;
  }
}

bool GroundGotoHelper::ObjectSlideTarget(VekVector3* target) const {
  VekHandle<const GameObject> handle = mSlideObject;
  const GameObject* object = AIUtil::GetAlivePtr(handle, true);
  if (object == nullptr) return false;
  // The place where the attack helper last saw its target, while this object is that target:
  // the unit goes to that very place.
  if (mUseLastSeen) {
    if (mAgent == nullptr || mAgent->GetAttackHelper().GetTarget() != object) return false;
    *target = mAgent->GetAttackHelper().GetLastSeenTargetPos();
    return true;
  }
  // The goal lies on the line from the object to the unit, at the slide distance from the object.
  // With the object at x 0, the unit at x 10 and a distance of 3, it is x 3; a unit at x 1 gets
  // the same point and so backs away.
  const VekVector3 at = object->GetMatrix().GetTranslation();
  *target = at + AIUtil::GetSafeNormalXZ(UnitPosition() - at) * mSlideDistance;
  return true;
}

bool GroundGotoHelper::UpdateObjectSlide() {
  VekVector3 target;
  if (!ObjectSlideTarget(&target)) return false;
  // Touching the object holds the unit but keeps the slide alive, so it moves on once the contact
  // ends.
  if (mUnit->GetCurrentCollision() == mSlideObject.Get()) {
    mUnit->SetDestCurrent();
    return true;
  }
  const float now = GameHooks::MissionTime();
  const float wait = SquaredLengthXZ(target - UnitPosition()) > 25.0f ? kRetargetFar : kRetargetNear;
  // Both conditions must hold, which keeps a jittering target from causing a new leg at every
  // update. The wait is the longer one when the goal is more than 5 m away (25 squared).
  if (SquaredLengthXZ(target - mLastObjectTarget) > kRetargetMove * kRetargetMove &&
      now - mLastRetargetTime > wait) {
    mLastRetargetTime = now;
    // Aim where a target in sight will be a second from now.
    VekVector3 led = target;
    if (mAgent != nullptr) {
      if (const GameObject* visible = mAgent->GetAttackHelper().GetVisibleTarget()) {
        led = led + visible->GetVelocity() * kLeadTime;
      }
    }
    SlideLeg(led);
    // The led point is stored, not the real one, so later movement is measured from the
    // prediction. A target at x 0 doing 4 m/s is stored as x 4; just over 1.5 s later it is past x
    // 6, more than 1 m off, and a near unit retargets.
    mLastObjectTarget = led;
  }
  return true;
}

bool GroundGotoHelper::OpenSkyOver(const VekVector3& point) const {
  const GameObject* self[1] = {mUnit->GetGameObject()};
  return !CollisionManager::RayTest(point, point + VekVector3{0.0f, kJetJumpHeadroom, 0.0f}, self,
                                    1, kSkyMask);
}

void GroundGotoHelper::TryJetJump() {
  const GameObject* object = mUnit->GetGameObject();
  if (object == nullptr || !object->IsRtti(VekHash("EntitySoldier").Get())) return;
  const float now = GameHooks::MissionTime();
  if (!AIUtil::HasJetEnergy(object)) {
    // This is drawn again at every moving update while the energy is short, so the delay in effect
    // counts from the last such update.
    mNextJetJump = now + kJetJumpInterval + 10.0f * VekRandom::GetGlobalFloat();
    return;
  }
  // A jump of the jump control still in progress, or too soon.
  if (mUnit->aiRequests.soldierFlags[0] || !(now > mNextJetJump)) return;
  // Onto the stored time: a try long overdue comes again at the next update.
  mNextJetJump += kJetJumpInterval;
  if ((VekRandom::_Global.GetUInt32() & 1u) == 0) return;
  const VekVector3 at = UnitPosition();
  const VekVector3 goal = HELPERGetDest();
  if (SquaredLength(goal - at) <= kJetJumpMinGoal * kJetJumpMinGoal) return;
  if (!OpenSkyOver(at)) return;
  // Bound for the destination, it lands at the waypoint it steers for.
  const VekVector3 landing =
      SquaredLength(goal - mDestination) < 0.0001f ? mUnit->destination.targetPoint : goal;
  // In an object slide the goal is worked out from the object and need not match mDestination; the
  // sky is then tested over the goal itself instead of the next waypoint.
  if (!OpenSkyOver(landing)) return;
  HELPERDoJetJump(VekVector3{});
}

void GroundGotoHelper::HELPERStop() {
  Discard();
  SetNextState(kStopped);
  FSMChangeState();
}

void GroundGotoHelper::HELPERSetHeadingDefault() {
  mUnit->SetHeadingDefault();
  FSMChangeState();
}

void GroundGotoHelper::HELPERSetHeading(const VekVector3& point) {
  mUnit->SetHeading(point);
  FSMChangeState();
}

void GroundGotoHelper::HELPERSetHeading(const GameObject* object) {
  mUnit->SetHeading(object);
  FSMChangeState();
}

void GroundGotoHelper::HELPERDoRollLeft() { mUnit->aiRequests.rollLeft = true; }
void GroundGotoHelper::HELPERDoRollRight() { mUnit->aiRequests.rollRight = true; }

void GroundGotoHelper::HELPERDoJetJump(const VekVector3& direction) {
  mUnit->aiRequests.jetJump = true;
  mUnit->aiRequests.jetJumpVector = direction;
}

void GroundGotoHelper::HELPERSetCombat() { mUnit->aiRequests.combat = true; }

void GroundGotoHelper::HELPERSetHeight(int height) {
  mUnit->SetHeight(height);
  FSMChangeState();
}

VekVector3 GroundGotoHelper::GetDest(bool stopped) const {
  if (stopped) return UnitPosition();
  // An object slide never writes mDestination, so its goal is worked out afresh; with the object
  // lost, the unit's own position stands in.
  if (GetCurrentState() == kObjectSlide) {
    VekVector3 target;
    return ObjectSlideTarget(&target) ? target : UnitPosition();
  }
  return mDestination;
}

bool GroundGotoHelper::HELPERIsAtDest() const {
  switch (GetCurrentState()) {
    case kWaitPath:
    // The goal of an object slide can keep moving, so the slide never reports arrival, even while
    // the unit is held against the object.
    case kObjectSlide:
      return false;
    case kStopped:
      return true;
    case kSlide:
    case kVehicleSlide:
      // Short legs and detours also end with the unit at its destination, so the target point must
      // be the real goal too.
      return mUnit->IsAtDest() && mUnit->destination.targetPoint == mDestination;
    default:
      // While a long trip is open, reaching the end of a leg is not arrival unless that leg ends
      // at the final destination.
      if (mLongRequest != nullptr) {
        return mUnit->IsAtDest() && mLongRequest->GetCurrentDestination() == mDestination;
      }
      return mUnit->IsAtDest();
  }
}

void GroundGotoHelper::EnterState() {
  switch (GetCurrentState()) {
    case kWaitPath:
    case kStopped:
      mUnit->SetDestCurrent();
      break;
    case kSlide:
      mSlideAttempts = 0;
      mBlocked = false;
      SlideLeg(mDestination);
      break;
    case kObjectSlide:
      mSlideAttempts = 0;
      mBlocked = false;
      // These two values let the first retarget through at once: the time is long past and the
      // stored point is farther than any real goal.
      mLastRetargetTime = -100.0f;
      mLastObjectTarget = VekVector3{-3.4028235e38f, 0.0f, -3.4028235e38f};
      if (!UpdateObjectSlide()) SetNextState(kStopped);
      break;
    case kVehicleSlide:
      mCornerSide = 0;
      mVehicleSubTarget = mDestination;
      mLastIssuedTarget = VekVector3{};
      UpdateVehicleSlide();
      break;
    default:
      break;
  }
}

void GroundGotoHelper::UpdateState(float) {
  switch (GetCurrentState()) {
    case kSlide:
    case kVehicleSlide:
    case kObjectSlide:
    case kFollow:
    case kDirect:
      TryJetJump();
      break;
    default:
      break;
  }
  switch (GetCurrentState()) {
    case kWaitPath:
      ReceivePath(false);
      break;
    case kSlide:
      UpdateSlide();
      break;
    case kVehicleSlide:
      // The path has run out at a corner, not at the goal, so the search starts over from the
      // goal. While a path is running, the sub-target stays at its corner and is only tested again
      // for new obstacles.
      if (!mUnit->HasPath()) {
        if (mUnit->destination.targetPoint == mDestination) {
          SetNextState(kStopped);
          break;
        }
        mVehicleSubTarget = mDestination;
      }
      UpdateVehicleSlide();
      break;
    case kObjectSlide:
      if (!UpdateObjectSlide()) SetNextState(kStopped);
      break;
    case kFollow:
      if (mUnit->IsAtDest()) {
        // The unit has caught up with its path before the next leg arrived, so it waits in place
        // for it; without a trip this is the real end.
        SetNextState(mLongRequest != nullptr ? kWaitPath : kStopped);
      } else {
        ReceivePath(true);
      }
      break;
    case kStopped:
      mUnit->SetDestCurrent();
      break;
    case kDirect:
      if (mUnit->IsAtDest()) SetNextState(kStopped);
      break;
    default:
      break;
  }
}

// Takes the controller's answer in two situations: waiting, where the path replaces what the unit
// has, and following, where the next leg is appended so that the unit does not halt between legs.
void GroundGotoHelper::ReceivePath(bool following) {
  if (mController == nullptr || !mController->IsPathResult()) {
    if (!following) mUnit->SetDestCurrent();  // wait in place
    return;
  }
  AIPath* path = mController->GetPath();
  if (path == nullptr) {
    // The flag stays up until the next HELPERSetDest. A unit already following finishes the legs
    // it has, since only the rest of the trip is dropped.
    mPathFailed = true;
    FreeLongRequest();
    mController->SetPathResult(nullptr, false);
    if (!following) SetNextState(kFollow);
    return;
  }
  if (following) {
    mUnit->AppendPath(path);
  } else {
    mUnit->SetPath(path, true, false);
  }
  // Cleared before the next leg is requested; left in place, the same path would be appended again
  // at the next update.
  mController->SetPathResult(nullptr, false);
  if (mLongRequest != nullptr) {
    if (mLongRequest->GetCurrentDestination() == mDestination) {
      FreeLongRequest();  // the last leg is on its way
    } else {
      // Copied before GotoNextLeg moves the trip on, because the next leg has to begin where this
      // one ends and not where the unit is now.
      const VekVector3 legStart = mLongRequest->GetCurrentDestination();
      if (!mLongRequest->GotoNextLeg()) {
        FreeLongRequest();
        SetNextState(kStopped);
        return;
      }
      const float radius = Radius();
      const uint32_t cls = PathClass();
      if (!PathFinder::IsPointValid(mLongRequest->GetCurrentDestination(), radius, cls) &&
          !mLongRequest->GetNewValidRandomPoint(radius)) {
        // No usable point for the next leg ends the trip here, but the unit still follows the path
        // it has just been given.
        FreeLongRequest();
        if (!following) SetNextState(kFollow);
        return;
      }
      // The next leg is requested as soon as the previous one is delivered, which gives the
      // planner the walking time of that leg. On a trip of three legs, the first delivery requests
      // the second, the second requests the third, and the third closes the trip above.
      PathManager::RequestPath(mController, legStart, mLongRequest->GetCurrentDestination(), radius,
                               cls, 1, mLongRequest->GetCurrentArc());
    }
  }
  if (!following) SetNextState(kFollow);
}
