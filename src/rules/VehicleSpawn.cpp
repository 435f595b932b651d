#include "rules/VehicleSpawn.h"

void VehicleSpawn::Reset() {}
