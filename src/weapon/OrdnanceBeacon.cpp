/*
 * Adds two endings to the sticky charge. The beacon holds a count of shots to call in, and each
 * one called adds an interval to its life, so the fuse runs out only after the salvo. The haywire
 * charge lets the sticky update run first and acts when that reports the end. Both definitions
 * take their own keys and pass the rest to the sticky definition.
 */
#include "weapon/OrdnanceBeacon.h"

#include <new>

#include "core/VekMatrix.h"
#include "core/VekRandom.h"
#include "entity/GameObject.h"
#include "entity/PropertyValue.h"
#include "weapon/StickInfo.h"
#include "weapon/WeaponCannon.h"

namespace {

enum : uint32_t {
  kStrikeYaw = 0x3186FBFE, kStrikePitch = 0x8339FB35, kStrikeDistance = 0xECDB9D1D, kSalvoCount = 0x9260EA63,
  kSalvoDelay = 0xD76F37DB, kStrikeScatter = 0xEBD81A5E, kOrdnance = 0x399BF05D, kOrdnanceName = 0xF8899C5E,
  kDisableTime = 0x1C1694FA,
};

constexpr float kDegToRad = 0.017453292f;

void SetDegrees(const char* value, float& radians) {
  float degrees = 0.0f;
  // Text that does not read as a number leaves the inherited or default angle in place.
  if (entity_detail::ReadFloat(value, degrees)) radians = degrees * kDegToRad;
}

}  // namespace

// A derived definition starts from its base's values; a field left out of this list would fall
// back to its default in every derived definition.
OrdnanceBeaconClass::OrdnanceBeaconClass(OrdnanceBeaconClass* base, uint32_t typeId)
    : OrdnanceStickyClass(base, typeId),
      dropYaw(base->dropYaw),
      dropPitch(base->dropPitch),
      dropHeight(base->dropHeight),
      dropCount(base->dropCount),
      dropInterval(base->dropInterval),
      dropSpread(base->dropSpread),
      dropOrdnance(base->dropOrdnance) {}

OrdnanceClass* OrdnanceBeaconClass::Derive(uint32_t typeId) {
  // Gives null when memory runs out, so the caller has to test the result.
  return new (std::nothrow) OrdnanceBeaconClass(this, typeId);
}

Ordnance* OrdnanceBeaconClass::Build(const OrdnanceDesc& desc) {
  return Ordnance::BuildIn<OrdnanceBeacon>(this, desc);
}

void OrdnanceBeaconClass::SetProperty(uint32_t hash, const char* value) {
  switch (hash) {
    case kStrikeYaw: SetDegrees(value, dropYaw); return;
    case kStrikePitch: SetDegrees(value, dropPitch); return;
    case kStrikeDistance: entity_detail::SetFloat(value, dropHeight); return;
    case kSalvoCount: WeaponCannonClass::SetSalvoCount(value, dropCount); return;
    case kSalvoDelay: entity_detail::SetFloat(value, dropInterval); return;
    case kStrikeScatter: entity_detail::SetFloat(value, dropSpread); return;
    case kOrdnance:
    case kOrdnanceName: dropOrdnance = OrdnanceClass::Find(VekHash(value).Get()); return;
    default: OrdnanceStickyClass::SetProperty(hash, value); return;
  }
}

OrdnanceBeacon::OrdnanceBeacon(OrdnanceBeaconClass* definition, const OrdnanceDesc& desc)
    : OrdnanceSticky(definition, desc),
      mRemaining(definition->dropOrdnance != nullptr ? definition->dropCount : 0) {}

void OrdnanceBeacon::CallIn() {
  const OrdnanceBeaconClass* c = Beacon();
  VekMatrix frame;
  frame.SetRotateX(-c->dropPitch);
  frame.RotateY(c->dropYaw);
  const float a = VekRandom::_Sim.GetFloat();
  const float b = VekRandom::_Sim.GetFloat();
  const float cc = VekRandom::_Sim.GetFloat();
  const float d = VekRandom::_Sim.GetFloat();
  OrdnanceDesc shot;
  // The frame's Z points from the beacon out to the start of the shot, and the shot flies back
  // along it. The scatter goes sideways along X and Y: a spread of 8 with b = 0.75 and a = 0.25
  // shifts the start by 4 metres.
  shot.position = mPosition + VekVector3(frame.GetZAxis()) * c->dropHeight +
                  VekVector3(frame.GetXAxis()) * (c->dropSpread * (b - a)) +
                  VekVector3(frame.GetYAxis()) * (c->dropSpread * (d - cc));
  shot.direction = VekVector3(frame.GetZAxis()) * -1.0f;
  shot.charge = 1.0f;
  shot.ownerObject = mOwner.Get();
  shot.character = mDamageOwner.character;
  shot.team = mDamageOwner.team;
  shot.ownerClass = mDamageOwner.objectClass;
  shot.weaponClass = mDamageOwner.weaponClass;
  shot.target = StuckObject();
  // A body of -1 goes with a beacon that has no stick record.
  shot.targetBody = mStickInfo != nullptr ? mStickInfo->mBody : -1;
  // Every world simulates its own beacon; the owner's machine calls his shots in itself.
  SetOff(c->dropOrdnance, shot);
}

bool OrdnanceBeacon::Update(float dt) {
  // This runs before the sticky update so that the added interval counts before the life is tested
  // there. With 0.1 seconds left, dt = 0.2 and an interval of 0.5, one shot is called and the life
  // becomes 0.6, which ends the loop. A zero interval calls in the whole salvo in one turn.
  while (mRemaining > 0 && mLifeLeft < dt) {
    CallIn();
    mRemaining -= 1;
    mLifeLeft += Beacon()->dropInterval;
  }
  return OrdnanceSticky::Update(dt);
}

OrdnanceClass* OrdnanceHaywireClass::Derive(uint32_t typeId) {
  return new (std::nothrow) OrdnanceHaywireClass(this, typeId);
}

Ordnance* OrdnanceHaywireClass::Build(const OrdnanceDesc& desc) {
  return Ordnance::BuildIn<OrdnanceHaywire>(this, desc);
}

void OrdnanceHaywireClass::SetProperty(uint32_t hash, const char* value) {
  if (hash == kDisableTime) {
    entity_detail::SetFloat(value, disableTime);
    return;
  }
  OrdnanceStickyClass::SetProperty(hash, value);
}

bool OrdnanceHaywire::Update(float dt) {
  if (OrdnanceSticky::Update(dt)) return true;
  if (GameObject* target = StuckObject()) {
    // The cast needs every charge level of the chain to be a haywire definition, since the base
    // constructor may have moved mClass to another level.
    target->SetDisableTime(static_cast<const OrdnanceHaywireClass*>(mClass)->disableTime);
  }
  return false;
}
