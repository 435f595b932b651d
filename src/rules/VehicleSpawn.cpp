#include "rules/VehicleSpawn.h"

std::vector<VehicleSpawn*> VehicleSpawn::sVehicleSpawnList;

void VehicleSpawn::Update(float) {}
void VehicleSpawn::Reset() { sVehicleSpawnList.clear(); }
