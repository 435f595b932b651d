#include "ai/UnitController.h"

#include "core/VekNotBuilt.h"

void UnitController::SetDamaged(Character*, bool, const VekVector3&) {
  VEK_NOT_BUILT("UnitController::SetDamaged");
}
