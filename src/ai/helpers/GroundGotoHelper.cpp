#include "ai/helpers/GroundGotoHelper.h"

#include "ai/AIUtil.h"
#include "ai/UnitController.h"
#include "ai/path/AIPath.h"
#include "ai/path/ConnectivityGraphFollower.h"
#include "ai/path/ConnectivityGraphManager.h"
#include "ai/path/PathFinder.h"
#include "ai/path/PathManager.h"
#include "entity/Controllable.h"
#include "entity/GameObject.h"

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

void GroundGotoHelper::FreeLongRequest() {
  if (mLongRequest != nullptr) ConnectivityGraphFollower::Destroy(mLongRequest);
  mLongRequest = nullptr;
}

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
  GiveTwoPointPath(point);
  SetNextState(kDirect);
  FSMChangeState();
}

void GroundGotoHelper::GiveTwoPointPath(const VekVector3& to) {
  AIPath* path = AIPath::Create();
  if (path == nullptr) return;
  path->Append(UnitPosition());
  path->Append(to);
  mUnit->SetPath(path, true, false);
  path->Release();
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

void GroundGotoHelper::HELPERSetHeight(int height) {
  mUnit->SetHeight(height);
  FSMChangeState();
}

VekVector3 GroundGotoHelper::GetDest(bool stopped) const {
  return stopped ? UnitPosition() : mDestination;
}

bool GroundGotoHelper::HELPERIsAtDest() const {
  switch (GetCurrentState()) {
    case kWaitPath:
      return false;
    case kStopped:
      return true;
    default:
      if (mLongRequest != nullptr) {
        return mUnit->IsAtDest() && mLongRequest->GetCurrentDestination() == mDestination;
      }
      return mUnit->IsAtDest();
  }
}

void GroundGotoHelper::EnterState() {
  const int32_t state = GetCurrentState();
  if (state == kWaitPath || state == kStopped) mUnit->SetDestCurrent();
}

void GroundGotoHelper::UpdateState(float) {
  switch (GetCurrentState()) {
    case kWaitPath:
      ReceivePath(false);
      break;
    case kFollow:
      if (mUnit->IsAtDest()) {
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

void GroundGotoHelper::ReceivePath(bool following) {
  if (mController == nullptr || !mController->IsPathResult()) {
    if (!following) mUnit->SetDestCurrent();  // wait in place
    return;
  }
  AIPath* path = mController->GetPath();
  if (path == nullptr) {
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
  mController->SetPathResult(nullptr, false);
  if (mLongRequest != nullptr) {
    if (mLongRequest->GetCurrentDestination() == mDestination) {
      FreeLongRequest();  // the last leg is on its way
    } else {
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
        FreeLongRequest();
        if (!following) SetNextState(kFollow);
        return;
      }
      PathManager::RequestPath(mController, legStart, mLongRequest->GetCurrentDestination(), radius,
                               cls, 1, mLongRequest->GetCurrentArc());
    }
  }
  if (!following) SetNextState(kFollow);
}
