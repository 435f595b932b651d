/*
 * Moves an AI flyer by turning orders into paths on its controllable. A planned move fits the
 * destination to a valid point and sends a request through the controller; the update then polls
 * for the answer, hands the path to the unit and watches for arrival. A slide skips the planner
 * and builds its path on entering its state. Orders store the shared destination before they force
 * the state change, because the entered state reads it. The controller may be null, the unit may
 * not.
 */
#include "ai/helpers/FlyGotoHelper.h"


#include "ai/AIUtil.h"
#include "ai/UnitController.h"
#include "ai/detail/AIPool.h"
#include "ai/path/AIPath.h"
#include "ai/path/PathFinder.h"
#include "ai/path/PathManager.h"
#include "core/MemoryPool.h"
#include "entity/Controllable.h"
#include "entity/GameObject.h"
#include "vehicle/EntityFlyer.h"

namespace {

MemoryPool gPool("FlyGotoHelper");

}  // namespace

MemoryPool& FlyGotoHelper::Pool() { return gPool; }
uint32_t FlyGotoHelper::PoolBlockSize() {
  static_assert(alignof(FlyGotoHelper) <= MemoryPool::kMaxAlignment, "pool blocks are at most 16-byte aligned");
  return uint32_t(sizeof(FlyGotoHelper));
}

FlyGotoHelper* FlyGotoHelper::Create(UnitAgent* agent, UnitController* controller,
                                     Controllable* unit) {
  return new FlyGotoHelper(agent, controller, unit);
}

FlyGotoHelper::FlyGotoHelper(UnitAgent* agent, UnitController* controller, Controllable* unit)
    : GotoHelper(agent, unit), mController(controller), mUnit(unit) {
  // The base is constructed with 1 and 7, and 7 is no state of this class, so both values are set
  // again with this class's own stopped state, 5, as the next one.
  mCurrentState = kStart;
  mNextState = kStopped;
}

VekVector3 FlyGotoHelper::UnitPosition() const { return mUnit->GetMatrix().GetTranslation(); }

// Null when the unit has no object or the object is not a flyer, so callers must test the result;
// the type check is what makes the static cast valid.
EntityFlyer* FlyGotoHelper::Flyer() const {
  GameObject* object = mUnit->GetGameObject();
  return object != nullptr && object->IsRtti(EntityFlyer::rttiHashEntityFlyer)
             ? static_cast<EntityFlyer*>(object)
             : nullptr;
}

void FlyGotoHelper::HELPERSetDest(const VekVector3& target) {
  const GameObject* object = mUnit->GetGameObject();
  const float radius = AIUtil::GetCollisionRadius(object);
  const uint32_t cls = uint32_t(AIUtil::GetAIType(object));
  const VekVector3 from = UnitPosition();
  mDestination = target;
  // The destination is fitted first, since the start point below is then fitted with the corrected
  // destination as its reference.
  PathFinder::GetClosestValidPoint(from, mDestination, radius, cls);
  mPathFailed = false;
  if (mController != nullptr) {
    mController->ClearPathQueueDepth();
    VekVector3 start = from;
    PathFinder::GetClosestValidPoint(mDestination, start, radius, cls);
    PathManager::RequestPath(mController, start, mDestination, radius, cls, 0);
  }
  mUnit->SetDestCurrent();
  SetNextState(kWaitPath);
  FSMChangeState();
}

void FlyGotoHelper::HELPERSetPath(AIPath* path, bool flag0, bool flag1) {
  mUnit->SetPath(path, flag0, flag1);
  SetNextState(kFollow);
  FSMChangeState();
}

void FlyGotoHelper::HELPERSetSlide(const VekVector3& position) {
  if (mController != nullptr) PathManager::RemovePathRequest(mController);
  // This has to be stored before the state change, as EnterState builds the two-point path from
  // it.
  mDestination = position;
  SetNextState(kStraight);
  FSMChangeState();
}

void FlyGotoHelper::HELPERStop() {
  SetNextState(kStopped);
  FSMChangeState();
}

void FlyGotoHelper::HELPERSetHeading(const VekVector3& point) {
  mUnit->SetHeading(point);
  FSMChangeState();
}

void FlyGotoHelper::HELPERSetHeading(const GameObject* object) {
  mUnit->SetHeading(object);
  FSMChangeState();
}

void FlyGotoHelper::HELPERLandAtDest() {
  mUnit->aiRequests.landAtDestination = true;
  FSMChangeState();
}

VekVector3 FlyGotoHelper::GetDest(bool stopped) const {
  return stopped ? UnitPosition() : mDestination;
}

bool FlyGotoHelper::HELPERIsAtDest() const {
  switch (GetCurrentState()) {
    case kWaitPath:
      return false;
    case kStraight:
      // Arrival counts only if the unit is steering for this very point: had no path been created
      // on entry, the unit would still have its older target. A followed path gets no such test,
      // because HELPERSetPath does not update mDestination.
      return mUnit->IsAtDest() && mUnit->destination.targetPoint == mDestination;
    case kStopped:
      return true;
    default:
      return mUnit->IsAtDest();
  }
}

void FlyGotoHelper::EnterState() {
  switch (GetCurrentState()) {
    case kWaitPath:
    case kStopped:
      mUnit->SetDestCurrent();
      break;
    case kStraight: {
      AIPath* path = AIPath::Create();
      if (path == nullptr) break;
      path->Append(UnitPosition());
      path->Append(mDestination);
      mUnit->SetPath(path, false, false);
      path->Release();
      break;
    }
    default:
      break;
  }
}

void FlyGotoHelper::UpdateState(float) {
  switch (GetCurrentState()) {
    case kWaitPath: {
      if (mController == nullptr || !mController->IsPathResult()) {
        mUnit->SetDestCurrent();  // hold in place until the answer comes
        break;
      }
      AIPath* path = mController->GetPath();
      if (path != nullptr) mUnit->SetPath(path, true, false);
      // The answer is cleared once used, so that a later wait does not take it for its own.
      mController->SetPathResult(nullptr, false);
      SetNextState(path != nullptr ? kFollow : kStopped);
      break;
    }
    case kStraight:
    case kFollow:
      // Arrival first: a flyer at the end of a landing path is already landing, and a take-off
      // call would send it back into the air.
      if (HELPERIsAtDest()) {
        SetNextState(kStopped);
        break;
      }
      if (EntityFlyer* flyer = Flyer(); flyer != nullptr &&
                                        flyer->GetFlightState() != EntityFlyer::kFlying) {
        flyer->TakeOff();
      }
      break;
    case kStopped:
      mUnit->SetDestCurrent();
      break;
    default:
      break;
  }
}
