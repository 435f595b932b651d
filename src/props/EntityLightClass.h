#pragma once
// EntityLightClass: the definition of a placed or attached light (omni light, beam or halo,
// lens flare and colour animation). The root "light" is made at every state entry; every
// class derived from it is also filed in the light class table by its type id, so that code
// can build a light from a class name alone (Build(typeId)). The table holds 32 classes: a
// 33rd is refused with a warning and simply cannot be built by name. It only refers to the
// classes (they belong to the entity registry) and is emptied at every state exit (Reset).
//
// Instances come from the memory pool "EntityLight" (sized from EntityLight; a dry pool falls
// back to the current heap). Main thread only.

#include <cstdint>

#include "core/MemoryPool.h"
#include "core/VekHash.h"
#include "core/VekHashTable.h"
#include "entity/EntityClass.h"

class EntityLight;

class EntityLightClass : public EntityClass {
 public:
  static constexpr uint32_t rttiHashEntityLightClass = VekHash("EntityLightClass").Get();
  static constexpr int kTableClasses = 32;

  // Flags.
  static constexpr uint32_t kStatic = 0x1;  // the omni light is hidden in renderer view 0

  // Animation modes.
  enum Animation : int32_t {
    kNone = 0,
    kBlink = 1,
    kRandomBlink = 2,
    kFlashFade = 3,
    kPulse = 4,
    kFlicker = 5,
  };

  // Property keys.
  static constexpr uint32_t kColor = 0x3d7e6258;
  static constexpr uint32_t kBeamLength = 0x9342844e;
  static constexpr uint32_t kBeamFinalWidth = 0x6f7f1016;
  static constexpr uint32_t kHaloRadius = 0x663a891d;
  static constexpr uint32_t kBeamInitialWidth = 0x9cbb54e2;
  static constexpr uint32_t kBeamInnerAlpha = 0x857435a7;
  static constexpr uint32_t kHaloInnerAlpha = 0x8807a05a;
  static constexpr uint32_t kBeamFadeFraction = 0x2c52f680;
  static constexpr uint32_t kHaloFadeFraction = 0xc35d99b9;
  static constexpr uint32_t kFlareIntensity = 0x633ed9d4;
  static constexpr uint32_t kHaloIntensity = 0x75096fab;
  static constexpr uint32_t kStaticKey = 0xd290c23b;
  static constexpr uint32_t kAnimationKey = 0x3685bb77;
  static constexpr uint32_t kAnimationPeriod = 0xd92ea25e;
  static constexpr uint32_t kOmniRadius = 0xc2c1813a;

  // The root definition under typeId (not filed in the table).
  explicit EntityLightClass(uint32_t typeId);

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityLightClass || EntityClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityLightClass; }
  const char* GetDerivedRttiName() const override { return "EntityLightClass"; }
  EntityClass* Derive(uint32_t typeId) override;
  // A light of this class at the placement, from the pool "EntityLight".
  Entity* Build(const EntityDesc& desc) override;
  void SetProperty(uint32_t hash, const char* value) override;

  // A light of the class filed under typeId, at the identity; null when none is filed.
  static EntityLight* Build(uint32_t typeId);
  // The class filed under typeId, or null.
  static EntityLightClass* FindInTable(uint32_t typeId);
  // Empties the table (state exit).
  static void Reset();
  static int GetTableCount() { return int(sLightClassTable.Count()); }
  static MemoryPool& GetPool();

  // Colour: red, green, blue, alpha.
  uint8_t color[4] = {255, 255, 255, 255};
  float beamLength = 0.0f;
  float beamFinalWidth[2] = {0.0f, 0.0f};    // width, height at the far end (or halo size)
  float beamInitialWidth[2] = {0.0f, 0.0f};  // width, height at the light
  float innerAlphaFactor = 0.2f;             // 0..1
  float fadeFraction = -1.0f;                // 0..1; below 0: not set
  float flareIntensity = 0.0f;               // 0..1
  float haloIntensity = 1.0f;                // 0..1
  uint32_t flags = 0;
  int32_t animation = kNone;
  float animationPeriod = 0.0f;  // seconds
  float omniRadius = 10.0f;

 private:
  // A copy of base filed in the table under typeId.
  EntityLightClass(EntityLightClass* base, uint32_t typeId);

  // One class per type id; the core table keeps one slot free, so it is twice the classes.
  static VekHashTable<2 * kTableClasses> sLightClassTable;
};
