#include "ai/UnitController.h"

#include "ai/path/AIPath.h"
#include "ai/path/PathManager.h"
#include "core/VekNotBuilt.h"

UnitController::~UnitController() {
  PathManager::RemovePathRequest(this);  // also lets the path result go
}

void UnitController::SetDamaged(Character*, bool, const VekVector3&) {
  VEK_NOT_BUILT("UnitController::SetDamaged");
}

void UnitController::SetPathResult(AIPath* path, bool answered) {
  if (path) path->AddRef();
  if (mPathResult) mPathResult->Release();
  mPathResult = path;
  mPathAnswered = answered;
}

void UnitController::DecPathQueueDepth() {
  if (mPathQueueDepth > 0) --mPathQueueDepth;
  PathManager::LowerRequestPriority(this);
}
