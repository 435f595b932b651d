#pragma once
// OrdnanceGrenade: a shell that bounces with restitution and friction instead of ending at a
// hit. Its fuse (the life) starts at the first impact unless the definition says otherwise; it
// comes to rest after four slow bounces or in water, damages only what it touches first, warns
// the AI units nearby once it has landed, and explodes when its life runs out (the expiry
// explosion). OrdnanceGrenadeClass is its definition, made for the base name "grenade".

#include <cstdint>

#include "core/VekHash.h"
#include "sound/GameSound.h"
#include "weapon/OrdnanceShell.h"

class OrdnanceGrenadeClass : public OrdnanceShellClass {
 public:
  static constexpr uint32_t rttiHashOrdnanceGrenadeClass = VekHash("OrdnanceGrenadeClass").Get();

  explicit OrdnanceGrenadeClass(uint32_t typeId) : OrdnanceShellClass(typeId) {}
  OrdnanceGrenadeClass(OrdnanceGrenadeClass* base, uint32_t typeId);

  OrdnanceClass* Derive(uint32_t typeId) override;
  Ordnance* Build(const OrdnanceDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashOrdnanceGrenadeClass || OrdnanceShellClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashOrdnanceGrenadeClass; }
  const char* GetDerivedRttiName() const override { return "OrdnanceGrenadeClass"; }
  void SetProperty(uint32_t hash, const char* value) override;

  float bounciness = 0.5f;  // restitution of the normal speed
  float friction = 0.2f;
  GameSound waterImpactSound;
  GameSound foliageImpactSound;
  GameSound bounceImpactSound;
  uint32_t waterEffect = 0;  // splash effect name hash
  bool fuseStartsOnImpact = true;
  bool keepUpright = true;  // drawn unrotated
};

class OrdnanceGrenade : public OrdnanceShell {
 public:
  static constexpr uint32_t rttiHashOrdnanceGrenade = VekHash("OrdnanceGrenade").Get();
  // Slow bounces (below 1 m/s after the bounce) that bring a grenade to rest.
  static constexpr int kRestBounces = 4;
  static constexpr float kNoAlert = 3.4028235e+38f;
  static constexpr float kSinkSpeed = 0.2f;

  OrdnanceGrenade(OrdnanceGrenadeClass* definition, const OrdnanceDesc& desc);

  // The AI warning once the mission time has passed the next alert time, then the shell flight.
  bool Update(float dt) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashOrdnanceGrenade || OrdnanceShell::IsRtti(hash);
  }
  // A ray from 0.1 behind the old position, 0.2 longer than the step.
  bool CheckCollision() override;
  // Bounces, sinks or passes through leaves; never used up by a hit (false).
  bool Collide(CollisionObject* object, const VekVector3& point, const VekVector3& normal,
               int body) override;
  // Warns the AI units around the grenade.
  virtual void SoundEvent();
  // An upright grenade's model, white and unrotated at its position; otherwise the bullet's
  // drawing along the flight.
  void Render(uint8_t phase, float fade, uint32_t flags) override;

  int GetSlowBounces() const { return mSlowBounces; }
  bool IsFuseRunning() const { return mUseLifeSpan; }

 private:
  const OrdnanceGrenadeClass* Grenade() const { return static_cast<const OrdnanceGrenadeClass*>(mClass); }

  int mSlowBounces = 0;
  bool mHasHit = false;             // only the first impact damages
  float mNextAlertTime = kNoAlert;  // mission time of the next AI warning
  float mAlertState = -1.0f;        // kept by the AI
};
