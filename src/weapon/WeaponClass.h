#pragma once
// WeaponClass: the weapon definitions, in their own registry. Placeholder until weapons are built: the
// root definitions register in the spine's order under their kind's name, derive copies of
// themselves and build nothing; "wpnc" chunks are passed over. The values the AI's firing asks
// of a definition answer the base definition's defaults; the kinds' own values (charge and
// throw times, maximum charge) are 0 until the kinds are built.

#include <cstdint>

#include "core/VekHash.h"
#include "entity/Factory.h"
#include "weapon/WeaponDesc.h"

class Weapon;
class VekFileChunk;

class WeaponClass : public Factory<Weapon, WeaponClass, WeaponDesc> {
 public:
  static constexpr uint32_t rttiHashWeaponClass = VekHash("WeaponClass").Get();

  // A root definition: kindName is the definition class it stands for (static text).
  WeaponClass(const char* kindName, uint32_t typeId);
  WeaponClass(WeaponClass* base, uint32_t typeId);

  // Reads a "wpnc" chunk.
  static void Read(VekFileChunk& chunk);

  WeaponClass* Derive(uint32_t typeId) override;
  Weapon* Build(const WeaponDesc& desc) override;
  const char* GetDerivedRttiName() const { return mKindName; }
  virtual bool IsRtti(uint32_t hash) const { return hash == rttiHashWeaponClass; }

  // Read by the AI's firing.
  virtual float GetHeatPerSalvo() const { return 0.0f; }
  virtual float GetShotsPerSalvo() const { return 1.0f; }
  virtual int GetBarrageMin() const { return 3; }
  virtual int GetBarrageMax() const { return 6; }
  float GetBarrageDelay() const { return mBarrageDelay; }  // seconds
  bool IsSingleShot() const { return mSingleShot; }
  // The cannon's charge time and the grenade's throw charge (0 for other kinds), and the
  // largest charge of a charged shot.
  virtual float GetChargeTime() const { return 0.0f; }
  virtual float GetThrowCharge() const { return 0.0f; }
  virtual float GetMaxCharge() const { return 0.0f; }

 protected:
  float mBarrageDelay = 2.0f;
  bool mSingleShot = true;

 private:
  const char* mKindName;
};
