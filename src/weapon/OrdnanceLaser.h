#pragma once
// OrdnanceLaser: a bullet drawn as a bolt of light. Its drawn length grows from the muzzle at
// the definition's speed up to its longest set length, and after a hit it leaves the collision
// test and fades out over its fade-out time instead of vanishing. OrdnanceLaserClass is its
// definition, made for the base names "laser" and "bolt".

#include <cstdint>

#include "core/VekHash.h"
#include "weapon/OrdnanceBullet.h"

class OrdnanceLaserClass : public OrdnanceBulletClass {
 public:
  static constexpr uint32_t rttiHashOrdnanceLaserClass = VekHash("OrdnanceLaserClass").Get();
  static constexpr float kMaxLength = 128.0f;

  explicit OrdnanceLaserClass(uint32_t typeId) : OrdnanceBulletClass(typeId) {}
  OrdnanceLaserClass(OrdnanceLaserClass* base, uint32_t typeId);

  OrdnanceClass* Derive(uint32_t typeId) override;
  Ordnance* Build(const OrdnanceDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashOrdnanceLaserClass || OrdnanceBulletClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashOrdnanceLaserClass; }
  const char* GetDerivedRttiName() const override { return "OrdnanceLaserClass"; }
  void SetProperty(uint32_t hash, const char* value) override;

  float laserWidth = 0.0f;
  float laserLength = 0.0f;  // longest drawn core
  uint32_t laserTexture = 0;
  uint8_t laserGlowColor[4] = {255, 255, 255, 255};  // R, G, B, A
  float glowLength = 0.0f;  // longest drawn glow
  float cullLength = 0.0f;  // longest extent for growth and culling
  float fadeRate = 0.0f;    // 1 / fade-out seconds; 0: no fade

 private:
  // The glow and cull lengths that follow a core length.
  void SetLaserLength(float length);
};

class OrdnanceLaser : public OrdnanceBullet {
 public:
  static constexpr uint32_t rttiHashOrdnanceLaser = VekHash("OrdnanceLaser").Get();

  OrdnanceLaser(OrdnanceLaserClass* definition, const OrdnanceDesc& desc);

  // Flies as a bullet; once killed, fades and ends when the fade reaches 0.
  bool Update(float dt) override;
  bool IsRtti(uint32_t hash) const override { return hash == rttiHashOrdnanceLaser || OrdnanceBullet::IsRtti(hash); }
  // After a hit: leaves the collision test and starts fading; the bolt is not deleted here.
  void KillOrdnance() override;
  // A core and a glow streak back from the head along the flight, fading with the bolt.
  void Render(uint8_t phase, float fade, uint32_t flags) override;

  float GetDrawnLength() const { return mDrawnLength; }
  // The drawn core and glow lengths.
  float GetCoreLength() const;
  float GetGlowLength() const;
  float GetFade() const { return mFade; }
  bool IsKilled() const { return mKilled; }

 private:
  const OrdnanceLaserClass* Laser() const { return static_cast<const OrdnanceLaserClass*>(mClass); }
  const OrdnanceLaserClass* NextLaser() const { return static_cast<const OrdnanceLaserClass*>(mClass->GetNextCharge()); }

  VekVector3 mLaunchPosition;
  float mDrawnLength = 0.0f;
  float mFade = 1.0f;
  bool mKilled = false;
  float mMaxLength;
};
