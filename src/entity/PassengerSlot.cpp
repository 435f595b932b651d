/*
 * Runs a passenger seat that has no controls of its own over the vehicle. Each turn first deals
 * with the pilot's view, his wish to leave and his squad orders, then moves the seat to the
 * vehicle's current matrix, and last resupplies and animates whoever is still seated. The matrix,
 * eye point and forward vector set by the placing step are what the camera functions read
 * afterwards.
 */
#include "entity/PassengerSlot.h"

#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/PassengerSlotClass.h"
#include "entity/PositionRules.h"
#include "weapon/Aimer.h"
#include "weapon/PowerupUtility.h"

using entity_detail::kExitButton;

MemoryPool PassengerSlot::sMemoryPool("PassengerSlot");

void* PassengerSlot::operator new(size_t size) {
  const auto blockSize = static_cast<uint32_t>(sizeof(PassengerSlot));
  return entity_detail::PositionBlock(sMemoryPool, blockSize, size);
}

PassengerSlot::PassengerSlot(GameObject* owner, PassengerSlotClass* definition, VuvPose*)
    : EntityEx(definition),
      Controllable(definition ? &definition->controllable : nullptr, -1),
      mOwner(owner),
      mClass(definition) {
  // Placed at once, so that a camera or matrix query before the first turn finds the seat on its
  // vehicle.
  Place();
}

PassengerSlot::~PassengerSlot() = default;

const ControllableClass* PassengerSlot::GetControllableClass() const {
  return mClass ? &mClass->controllable : nullptr;
}

ControllableClass* PassengerSlot::GetControllableClass() {
  return mClass ? &mClass->controllable : nullptr;
}

// On false the caller's matrix is left untouched.
bool PassengerSlot::GetPilotPlace(VekMatrix& place) const {
  if (mClass == nullptr || mOwner == nullptr) return false;
  place = mClass->controllable.PilotPlace(nullptr, mOwner->GetMatrix());
  return true;
}

const CameraTrackSetting* PassengerSlot::GetCameraTrackSettings() const {
  return mClass ? &mClass->camera : nullptr;
}

int PassengerSlot::GetFirstPersonMode() const {
  return mClass ? mClass->controllable.integer1 : 0;
}

void PassengerSlot::SetupController() { entity_detail::SetupPositionController(*this, *this); }

bool PassengerSlot::UpdateIndirect(float dt) {
  Controllable::UpdateIndirect(dt);
  return true;
}

void PassengerSlot::Place() {
  if (mOwner == nullptr) return;
  // The attachment is relative to the vehicle, so it is multiplied by the vehicle's matrix on
  // every call. The eye point and forward vector derive from the result and must follow it.
  mMatrix = mClass ? mClass->attachMatrix * mOwner->GetMatrix() : mOwner->GetMatrix();
  mEyePoint = mClass ? mClass->camera.CalcEyePoint(mMatrix) : VekVector3(mMatrix.GetTranslation());
  mForward = mMatrix.GetZAxis();
}

bool PassengerSlot::Update(float dt) {
  if (GetPilot() != nullptr) {
    entity_detail::ToggleFirstPerson(*this, *this);
    // A client leaves the exit decision to the host; a disabled vehicle puts its passenger out
    // without a button press.
    if (!GameHooks::ClientWorld()) {
      const bool disabled = mOwner != nullptr && mOwner->GetDisableTime() > 0.0f;
      entity_detail::PilotExitOrCycle(*this,
                                      entity_detail::Pressed(*this, kExitButton) || disabled);
    }
  }
  entity_detail::ShoutSquadOrder(*this);
  Place();
  if (mClass != nullptr) {
    // The remainder carries over, so no supply is lost to the turn length.
    mSupplyTimer += dt;
    // With an interval of 1, a timer of 0.95 and a turn of 0.1 give 1.05: one supply, and 0.05
    // stays. At most one interval is paid per turn. The timer also runs while the seat is empty,
    // so a new passenger may get his first supply early.
    if (mSupplyTimer >= mClass->supplyInterval) {
      mSupplyTimer -= mClass->supplyInterval;
      // The pilot is asked for again, since he may have left earlier in this turn.
      GameObject* pilotObject = GetPilot() ? GetPilot()->GetGameObject() : nullptr;
      if (pilotObject != nullptr) {
        PowerupUtility::ApplyAmmo(pilotObject, mClass->supplyAmmo, false);
        PowerupUtility::ApplyHealth(pilotObject, mClass->supplyHealth, nullptr);
      }
    }
    if (GetPilot() != nullptr && mOwner != nullptr) {
      mClass->controllable.UpdatePilotAnimation(GetPilot(), nullptr, mOwner->GetMatrix(),
                                                mOwner->GetVelocity(), dt, -1.0f, -1.0f,
                                                -1.0f);
    }
  }
  return true;
}

void PassengerSlot::Kill() {
  entity_detail::LeaveFirstPerson(*this, *this);
  Controllable::Kill();
}

void PassengerSlot::SetupCameraTrackMatrix(VekMatrix& out, float) const {
  // The direction is reversed because the camera looks against its z axis: a seat facing (0,0,1)
  // gives a z axis of (0,0,-1).
  out = Aimer::DirectionMatrix(-mForward, mMatrix.GetYAxis(), mEyePoint);
}

void PassengerSlot::SetupCameraFOV(float& fov) const { fov = ControllableClass::kDefaultFOV; }
