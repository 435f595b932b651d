/*
 * Brings a unit to a vehicle and aboard it, and in a second agent gets a unit out of one. Entering
 * the run state claims a seat and sets the destination; later passes recheck the vehicle and renew
 * the claim before steering, and closeness of the two collision spheres leads to the state that
 * asks to board. In both agents the interrupt helper goes first, and a command it issues ends the
 * pass there.
 */
#include "ai/agents/UnitBoardAgent.h"

#include "ai/AIUtil.h"
#include "ai/ReserveManager.h"
#include "ai/helpers/GotoHelper.h"
#include "collision/CollisionObject.h"
#include "entity/Controllable.h"
#include "entity/GameObject.h"

namespace {

// The centre and radius of the object's collision bounding sphere; false without a body.
bool Sphere(const GameObject* object, VekVector3* centre, float* radius) {
  const CollisionObject* body = object != nullptr ? object->GetCollisionObject() : nullptr;
  if (body == nullptr) return false;
  *centre = body->GetGridEntry().GetCollisionCenter();
  *radius = body->GetGridEntry().GetCollisionRadius();
  return true;
}

}  // namespace

UnitBoardAgent::UnitBoardAgent(UnitController* controller, VekHandle<GameObject> vehicle)
    : UnitAgent(controller), mVehicle(vehicle) {
  mCurrentState = kStart;
  mNextState = kRun;
}

GameObject* UnitBoardAgent::GetVehicle() const {
  VekHandle<GameObject> handle = mVehicle;
  return AIUtil::GetAlivePtr(handle, false);
}

// Also false once the vehicle is gone, so damage and grenades interrupt again and the base rules
// decide about enemies.
bool UnitBoardAgent::RunClear() const {
  const GameObject* vehicle = GetVehicle();
  return vehicle != nullptr && RunForVehicle(vehicle);
}

bool UnitBoardAgent::HearEnemyInterrupt(const GameObject* enemy) const {
  return RunClear() ? false : UnitAgent::HearEnemyInterrupt(enemy);
}

bool UnitBoardAgent::SeeEnemyInterrupt(const GameObject* enemy) const {
  return RunClear() ? false : UnitAgent::SeeEnemyInterrupt(enemy);
}

void UnitBoardAgent::EnterState() {
  Controllable* me = GetMe();
  switch (GetCurrentState()) {
    case kRun: {
      GameObject* vehicle = GetVehicle();
      const GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
      if (vehicle == nullptr || self == nullptr) {
        SetNextState(kDone);
        return;
      }
      // A seat the unit already holds counts even when none is open: in a full vehicle the open
      // count can be 0 because this unit has one of the seats.
      if (!ReserveManager::IsReservedBy(vehicle, self, ReserveManager::kVehicleSeat) &&
          ReserveManager::GetOpenReservableSlots(vehicle, self->GetTeam(),
                                                 ReserveManager::kVehicleSeat) < 1) {
        SetNextState(kDone);
        return;
      }
      // A claim the unit already holds (from the nearby-vehicle notice, or an earlier order for
      // the same vehicle) is renewed too: the next renewal comes with the unit's next decision
      // pass, which may lie further off than what is left of the old claim.
      ReserveManager::Reserve(vehicle, self, ReserveManager::kVehicleSeat);
      if (mGotoHelper != nullptr) mGotoHelper->HELPERSetDest(vehicle->GetMatrix().GetTranslation());
      break;
    }
    case kBoard:
      if (mGotoHelper != nullptr) mGotoHelper->HELPERStop();
      break;
    default:
      break;
  }
}

bool UnitBoardAgent::MayGoOn(GameObject* vehicle) {
  Controllable* me = GetMe();
  const GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
  if (vehicle == nullptr || self == nullptr || !me->CanEnterVehicle(vehicle)) return false;
  // The claim is tested before it is renewed. Renewing first would take a lost seat anew, and this
  // test could no longer fail.
  if (!ReserveManager::IsReservedBy(vehicle, self, ReserveManager::kVehicleSeat)) return false;
  ReserveManager::Reserve(vehicle, self, ReserveManager::kVehicleSeat);
  // Squares are compared, so the limit is 4: a vehicle at 1.5 m/s gives 2.25 and passes, one at
  // exactly 2 m/s does not.
  return SquaredLength(vehicle->GetVelocity()) < kMaxSpeed * kMaxSpeed;
}

void UnitBoardAgent::UpdateStatePostVision(float dt) {
  if (GetCurrentState() == kDone) return;
  if (RunInterruptHelper()) return;
  GetAttackHelper().Update();
  GameObject* vehicle = GetVehicle();
  // A missing vehicle or controllable fails here too, which is why the code below uses both
  // pointers unchecked.
  if (!MayGoOn(vehicle)) {
    SetNextState(kDone);
    return;
  }
  Controllable* me = GetMe();
  if (GetCurrentState() == kBoard) {
    me->SetBoardVehicle(mVehicle);
    if (mGotoHelper != nullptr) mGotoHelper->HELPERSetHeading(vehicle);
  }
  if (GetCurrentState() == kRun) {
    VekVector3 a{}, b{};
    float ra = 0.0f, rb = 0.0f;
    // With radii of 1 m and 3 m, boarding starts once the centres are less than 4.5 m apart. If
    // either object has no collision body, the unit stays in kRun.
    if (Sphere(me->GetGameObject(), &a, &ra) && Sphere(vehicle, &b, &rb) &&
        Length(a - b) < ra + rb + kReach) {
      SetNextState(kBoard);
    }
    FaceTarget(0);
  }
  if (mGotoHelper != nullptr) mGotoHelper->FSMUpdate(dt, false);
}

UnitUnBoardAgent::UnitUnBoardAgent(UnitController* controller) : UnitAgent(controller) {
  mCurrentState = kGetOut;
  mNextState = kGetOut;
}

void UnitUnBoardAgent::EnterState() {
  // The request to leave is made on entry to kGetOut, not repeated by the update.
  if (GetCurrentState() != kGetOut) return;
  if (Controllable* me = GetMe()) me->SetExitVehicle(nullptr);
}

void UnitUnBoardAgent::UpdateStatePostVision(float) {
  if (GetCurrentState() == kDone) return;
  if (!RunInterruptHelper()) GetAttackHelper().Update();
}
