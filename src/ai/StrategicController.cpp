#include "ai/StrategicController.h"

#include "core/VekNotBuilt.h"

void StrategicController::AssignToCP(Character*, const CommandPost*) {
  VEK_NOT_BUILT("StrategicController::AssignToCP");
}
