#pragma once
// VehiclePostCollision: the task every vehicle kind runs after the collision step (priority -15,
// after the collision manager's -10): its owner's PostCollisionUpdate, whose answer keeps the
// task in the turn list.

#include "core/Thread.h"

template <class Vehicle>
class VehiclePostCollision : public Thread {
 public:
  explicit VehiclePostCollision(Vehicle* vehicle) : mVehicle(vehicle) {}
  bool Update(float dt) override { return mVehicle->PostCollisionUpdate(dt); }

 private:
  Vehicle* mVehicle;
};
