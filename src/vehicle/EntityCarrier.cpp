/*
 * Hangs cargo on a flyer and moves it along each turn. AttachCargo takes an object out of
 * collision and stores its handle and offset in a slot; Update then poses it from the carrier's
 * matrix until Release, reached through DetachCargo or Kill, puts it back. Both ends recompute the
 * landed height. A second set of handles outlives the release and lets CollisionCallback ignore
 * former cargo.
 */
#include "vehicle/EntityCarrier.h"

#include <algorithm>

#include "entity/GameModel.h"
#include "entity/PositionRules.h"
#include "render/VuvModel.h"
#include "vehicle/VehiclePools.h"

// The slot count is clamped to the array size, so every loop and ValidSlot can rely on it.
EntityCarrier::EntityCarrier(EntityCarrierClass* definition, const EntityDesc& desc)
    : EntityFlyer(definition, desc),
      mCarrierClass(definition),
      mCargoCount(std::clamp(definition->mNumCargoSlots, 0, kMaxCargoSlots)) {
  mEngine.TurnOn(&definition->mVehicleEngineClass, GetMatrix().GetTranslation(), mVelocity, 1.0f);
}

EntityCarrier::~EntityCarrier() {
  // Cargo still hanging goes back to the collision world.
  for (CargoSlot& slot : mCargoSlots) {
    if (GameObject* cargo = slot.mCargo.Get()) {
      if (CollisionObject* body = cargo->GetCollisionObject()) body->AddRigidToCollisionManager();
    }
    slot.mCargo = nullptr;
  }
}

void EntityCarrier::operator delete(void* block) { VehiclePools::Carrier().Free(block); }

GameObject* EntityCarrier::GetCargo(int slot) const {
  return ValidSlot(slot) ? mCargoSlots[slot].mCargo.Get() : nullptr;
}

void EntityCarrier::ActivatePhysics() { ActivateThread(kUpdatePriority, kThreadTurnMain); }

void EntityCarrier::ApplyLandedHeight() {
  // Starts from the definition's height each time, so it shrinks again once low cargo is gone. A
  // slot at y = -2 holding a model whose box reaches down to -1.5 needs 3.5.
  float height = mCarrierClass->mLandedHeight;
  for (int i = 0; i < mCargoCount; ++i) {
    const GameObject* cargo = mCargoSlots[i].mCargo.Get();
    const GameModel* model = cargo ? cargo->GetModel() : nullptr;
    const VuvModel* renderModel = model ? model->GetVuvModel() : nullptr;
    if (!renderModel) continue;
    height = std::max(height, -mCargoSlots[i].mOffset.y - renderModel->GetBoxMin().y);
  }
  mLandedHeight = height;
}

bool EntityCarrier::AttachCargo(int slot, GameObject* cargo) {
  if (!ValidSlot(slot) || !cargo || mCargoSlots[slot].mCargo.Get()) return false;
  // Subtracting the attach offset brings the cargo's attach point, not its origin, onto the slot
  // point.
  mCargoSlots[slot].mOffset = mCarrierClass->mCargoSlotDefs[slot].mOffset - cargo->GetAttachOffset();
  mCargoSlots[slot].mCargo = cargo;
  if (CollisionObject* body = cargo->GetCollisionObject()) body->RemoveFromCollisionManager();
  mCargoCollision[slot] = cargo;
  ApplyLandedHeight();
  const VekVector3 at = GetMatrix().GetTranslation();
  mCarrierClass->mAttachSound.Play(&at, &mVelocity, false, true);
  return true;
}

bool EntityCarrier::DetachCargo(int slot) {
  if (!ValidSlot(slot) || !mCargoSlots[slot].mCargo.Get()) return false;
  Release(slot);
  return true;
}

// Expects a valid slot. mCargoCollision is left set, so contacts with the object just dropped stay
// ignored.
void EntityCarrier::Release(int slot) {
  GameObject* cargo = mCargoSlots[slot].mCargo.Get();
  if (CollisionObject* body = cargo ? cargo->GetCollisionObject() : nullptr) {
    body->AddRigidToCollisionManager();
  }
  mCargoSlots[slot].mCargo = nullptr;
  ApplyLandedHeight();
  const VekVector3 at = GetMatrix().GetTranslation();
  mCarrierClass->mReleaseSound.Play(&at, &mVelocity, false, true);
}

bool EntityCarrier::Update(float dt) {
  // The flyer moves first, so the cargo gets this turn's matrix and velocity.
  if (!EntityFlyer::Update(dt)) return false;
  const VekMatrix& m = GetMatrix();
  for (int i = 0; i < mCargoCount; ++i) {
    GameObject* cargo = mCargoSlots[i].mCargo.Get();
    if (!cargo) continue;
    // The cargo takes the carrier's full orientation at its slot.
    VekMatrix hung = m;
    hung.SetTranslation(m.ApplyTransform(mCargoSlots[i].mOffset));
    cargo->SetMatrix(hung);
    cargo->SetVelocity(mVelocity);
  }
  return true;
}

void EntityCarrier::Kill() {
  entity_detail::LeaveFirstPerson(*this, *this);
  for (int i = 0; i < mCargoCount; ++i) {
    GameObject* cargo = mCargoSlots[i].mCargo.Get();
    if (!cargo) continue;
    if (Controllable* controllable = cargo->GetControllable()) controllable->Kill();
    // The handle is read again because the cargo's own Kill may have destroyed it or emptied the
    // slot.
    if (mCargoSlots[i].mCargo.Get()) Release(i);
  }
  EntityFlyer::Kill();
}

bool EntityCarrier::CollisionCallback(const CollisionResult& result, CollisionObject* other,
                                      Restrictor* restrictor) {
  const GameObject* object = other->GetGameObject();
  for (int i = 0; i < mCargoCount; ++i) {
    // The null test matters: an empty handle would otherwise match a collision object that has no
    // game object.
    if (object && mCargoCollision[i].Get() == object) return false;
  }
  return EntityFlyer::CollisionCallback(result, other, restrictor);
}
