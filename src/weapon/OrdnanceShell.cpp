/*
 * Flies a bullet under gravity, or under drag while its position is below a water surface. The
 * definition reads gravity from its properties and hands it on to derived types; the shell settles
 * its own value once, at construction. Each update changes the velocity first, then leaves the
 * rest of the flight to the bullet.
 */
#include "weapon/OrdnanceShell.h"

#include <new>

#include "entity/PropertyValue.h"
#include "world/VuvWater.h"

namespace {

enum : uint32_t { kGravity = 0xD209FF45, kLifeSpan = 0x7C7C544B };

}  // namespace

OrdnanceShellClass::OrdnanceShellClass(uint32_t typeId) : OrdnanceBulletClass(typeId) {
  OrdnanceClass::SetProperty(kLifeSpan, "3.0");
  velocity = 35.0f;
  predictStaticHit = false;
}

OrdnanceShellClass::OrdnanceShellClass(OrdnanceShellClass* base, uint32_t typeId)
    : OrdnanceBulletClass(base, typeId), gravity(base->gravity) {}

OrdnanceClass* OrdnanceShellClass::Derive(uint32_t typeId) {
  return new (std::nothrow) OrdnanceShellClass(this, typeId);
}

Ordnance* OrdnanceShellClass::Build(const OrdnanceDesc& desc) {
  return Ordnance::BuildIn<OrdnanceShell>(this, desc);
}

void OrdnanceShellClass::SetProperty(uint32_t hash, const char* value) {
  if (hash != kGravity) {
    OrdnanceBulletClass::SetProperty(hash, value);
    return;
  }
  float g = 0.0f;
  // A value of 2 gives -19.6, and a negative one makes the shell rise. Text that ReadFloat rejects
  // leaves the inherited gravity in place.
  if (entity_detail::ReadFloat(value, g)) gravity = g * kNormalGravity;
}

OrdnanceShell::OrdnanceShell(OrdnanceShellClass* definition, const OrdnanceDesc& desc)
    : OrdnanceBullet(definition, desc) {
  const auto* level = static_cast<const OrdnanceShellClass*>(mClass);
  mGravity = Blend(level->gravity, static_cast<const OrdnanceShellClass*>(level->GetNextCharge())->gravity);
}

bool OrdnanceShell::Update(float dt) {
  float surface = 0.0f;
  if (VuvWater::GetWaterHeight(mPosition, surface) && mPosition.y < surface) {
    // Slowed toward sinking at kSinkSpeed; gravity does not act under water.
    const float k = kWaterDrag * dt / (1.0f + kWaterDrag * dt);
    // The factor k stays below 1 however long the step, so the velocity cannot overshoot the
    // sinking speed: dt 0.1 gives 0.07 / 1.07, about 0.065.
    mVelocity = mVelocity - VekVector3(mVelocity.x, mVelocity.y + kSinkSpeed, mVelocity.z) * k;
  } else {
    mVelocity.y += mGravity * dt;
  }
  return OrdnanceBullet::Update(dt);
}
