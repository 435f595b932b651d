#pragma once
// EntityHologramClass: the definition of a hologram: a projected model hovering above a point
// with a beam, a lens flare and omni lights. The root "hologram" is made at every state entry;
// every class derived from it is also filed in the hologram class table by its type id, so
// that buildings and command posts can name one (Find). The table holds 32 classes: a 33rd is
// refused with a warning and cannot be found by name. It only refers to the classes (they
// belong to the entity registry) and is emptied at every state exit (Reset). Main thread only.

#include <cstdint>

#include "core/VekHash.h"
#include "core/VekHashTable.h"
#include "entity/EntityClass.h"

class VuvModel;

class EntityHologramClass : public EntityClass {
 public:
  static constexpr uint32_t rttiHashEntityHologramClass = VekHash("EntityHologramClass").Get();
  static constexpr int kTableClasses = 32;

  enum DisplayMode : int32_t { kDefault = 0, kAligned = 1, kBuild = 2 };

  // Property keys.
  static constexpr uint32_t kModel = 0xb64210d2;
  static constexpr uint32_t kColor = 0x3d7e6258;
  static constexpr uint32_t kVisibleDistance = 0x09f126c2;
  static constexpr uint32_t kHeight = 0xb761134e;
  static constexpr uint32_t kSize = 0x3d60bcc8;
  static constexpr uint32_t kBeamWidth = 0x1de206a6;
  static constexpr uint32_t kBeamAlpha = 0xf31c745f;
  static constexpr uint32_t kLightAlpha = 0xf0ac6de0;
  static constexpr uint32_t kModelAlpha = 0x543722af;
  static constexpr uint32_t kFlareIntensity = 0x4cecac28;
  static constexpr uint32_t kLightRadius = 0x1d7b0711;
  static constexpr uint32_t kSpin = 0xaff1f98c;
  static constexpr uint32_t kGlitchRate = 0x186a4586;
  static constexpr uint32_t kDropoutRate = 0xa0f13d29;
  static constexpr uint32_t kDropoutMin = 0x78fd34b7;
  static constexpr uint32_t kDropoutMax = 0x8710d279;
  static constexpr uint32_t kFadeTime = 0x9fe971e5;
  static constexpr uint32_t kSpareDistance = 0x4bf3f668;
  static constexpr uint32_t kDisplayMode = 0x02565bd1;

  // The root definition under typeId (not filed in the table).
  explicit EntityHologramClass(uint32_t typeId);

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityHologramClass || EntityClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityHologramClass; }
  const char* GetDerivedRttiName() const override { return "EntityHologramClass"; }
  EntityClass* Derive(uint32_t typeId) override;
  // A new hologram at the placement, from the current heap.
  Entity* Build(const EntityDesc& desc) override;
  void SetProperty(uint32_t hash, const char* value) override;

  // The class filed under typeId, or null (also for the root).
  static EntityHologramClass* Find(uint32_t typeId);
  // Empties the table (state exit).
  static void Reset();
  static int GetTableCount() { return int(sHologramClassTable.Count()); }

  const VuvModel* model = nullptr;  // not owned; null: no model drawn
  uint8_t color[4] = {255, 255, 255, 255};
  float visibleDistance = 200.0f;
  float height = 10.0f;
  float size = 2.0f;
  float beamWidth = 1.0f;
  float beamAlpha = 1.0f;
  float lightAlpha = 1.0f;
  float modelAlpha = 0.5f;
  float flareIntensity = 0.0f;
  float lightRadius = 10.0f;
  float spin = 3.14159265f;  // radians per second
  float glitchRate = 0.03f;
  float dropoutRate = 0.2f;
  float dropoutMin = 0.4f;
  float dropoutMax = 0.8f;
  float fadeTime = 2.0f;  // seconds
  float spareDistance = 200.0f;
  int32_t displayMode = kDefault;

 private:
  // A copy of base filed in the table under typeId.
  EntityHologramClass(EntityHologramClass* base, uint32_t typeId);

  // One class per type id; the core table keeps one slot free, so it is twice the classes.
  static VekHashTable<2 * kTableClasses> sHologramClassTable;
};
