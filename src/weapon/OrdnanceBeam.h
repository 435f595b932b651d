#pragma once
// OrdnanceBeam: a ray of fixed range cast every turn from the firing point. While the weapon
// that fired it keeps firing it follows that weapon's fire point; it damages what the ray
// touches, spread over its life (a beam of life 0 deals its whole damage in the one turn it
// lives). It casts its own ray and is not in the collision manager's ordnance list.
// It is drawn as streaks through the particle renderer (its scene-object part comes with the
// scene objects). OrdnanceBeamClass is its definition, made for the base name "beam".

#include <cstdint>

#include "core/VekHash.h"
#include "core/VekVector3.h"
#include "render/VuvSceneObject.h"
#include "weapon/Ordnance.h"
#include "weapon/OrdnanceClass.h"

class Aimer;
class SKEffectClass;

class OrdnanceBeamClass : public OrdnanceClass {
 public:
  static constexpr uint32_t rttiHashOrdnanceBeamClass = VekHash("OrdnanceBeamClass").Get();

  // The root "beam" definition: range 150, life 0.
  explicit OrdnanceBeamClass(uint32_t typeId);
  OrdnanceBeamClass(OrdnanceBeamClass* base, uint32_t typeId);

  OrdnanceClass* Derive(uint32_t typeId) override;
  Ordnance* Build(const OrdnanceDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashOrdnanceBeamClass || OrdnanceClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashOrdnanceBeamClass; }
  const char* GetDerivedRttiName() const override { return "OrdnanceBeamClass"; }
  void SetProperty(uint32_t hash, const char* value) override;
  float GetRange() const override { return range; }

  float range = 150.0f;     // metres
  float laserWidth = 0.0f;  // of the drawn core
  uint32_t laserTexture = 0;
  uint8_t laserGlowColor[4] = {255, 255, 255, 255};  // R, G, B, A
  SKEffectClass* impactEffect = nullptr;
};

// A beam is a scene object without level-of-detail data (drawn in the sorted pass): its render
// sphere covers this turn's ray.
class OrdnanceBeam : public Ordnance, public VuvSceneObject {
 public:
  static constexpr uint32_t rttiHashOrdnanceBeam = VekHash("OrdnanceBeam").Get();
  // What the beam's ray meets when no mask is given.
  static constexpr int32_t kBeamRayMask = 0;

  OrdnanceBeam(OrdnanceBeamClass* definition, const OrdnanceDesc& desc);

  // Follows the aimer, casts, damages; false one turn after the life ran out.
  bool Update(float dt) override;
  bool IsRtti(uint32_t hash) const override { return hash == rttiHashOrdnanceBeam || Ordnance::IsRtti(hash); }
  // A core and a glow streak from the start to the end of this turn's ray.
  void Render(uint8_t phase, float fade, uint32_t flags) override;

  const VekVector3& GetStart() const { return mStart; }
  const VekVector3& GetDirection() const { return mDirection; }
  float GetLength() const { return mLength; }
  const Aimer* GetAimer() const { return mAimer; }

 private:
  const OrdnanceBeamClass* Beam() const { return static_cast<const OrdnanceBeamClass*>(mClass); }

  VekVector3 mStart;
  VekVector3 mDirection;  // unit
  float mLength = 0.0f;   // up to the first hit this turn
  Aimer* mAimer = nullptr;
  bool mFinished = false;
  float mLifeSpan;  // the level's life, blended by the charge
};
