#pragma once
// OrdnanceClass: the definition of one ordnance type, in the ordnance registry. The spine
// constructs the root definitions at state entry; "ordc" class chunks derive the rest. A
// definition holds what every kind shares: the damage template, the life span, the impact and
// expiry explosions, the trail effect, the flight and impact sounds, and a chain of charge
// levels (each a derived copy under the same type id; the last points to itself). The kinds
// add their own keys and instances; this level builds nothing. Main thread only.

#include <cstdint>

#include "core/VekHash.h"
#include "entity/Factory.h"
#include "sound/FoleyFXColliderClass.h"
#include "sound/GameSound.h"
#include "weapon/DamageDesc.h"
#include "weapon/OrdnanceDesc.h"

class ExplosionClass;
class Ordnance;
class SKEffectClass;
class VekFileChunk;
class VekMemChunk;

class OrdnanceClass : public Factory<Ordnance, OrdnanceClass, OrdnanceDesc> {
 public:
  static constexpr uint32_t rttiHashOrdnanceClass = VekHash("OrdnanceClass").Get();
  static constexpr float kUnlimitedLife = 3.4028235e+38f;
  // The create-ordnance event names a definition by an 8-bit index.
  static constexpr int kNetworkIndexLimit = 256;

  // A root definition: kindName is the definition class it stands for (static text).
  OrdnanceClass(const char* kindName, uint32_t typeId);
  // A copy of base under typeId; the charge chain and the foley start empty.
  OrdnanceClass(OrdnanceClass* base, uint32_t typeId);

  // Reads one "ordc" chunk.
  static void Read(VekFileChunk& chunk);
  static void Read(VekMemChunk& chunk);

  OrdnanceClass* Derive(uint32_t typeId) override;
  Ordnance* Build(const OrdnanceDesc& desc) override;
  virtual bool IsRtti(uint32_t hash) const { return hash == rttiHashOrdnanceClass; }
  virtual uint32_t GetDerivedRtti() const { return rttiHashOrdnanceClass; }
  virtual const char* GetDerivedRttiName() const { return mKindName; }
  // One property: its key hash and its value text. Unknown keys are ignored.
  virtual void SetProperty(uint32_t hash, const char* value);
  // Metres per second, metres per second squared, metres; the kinds that fly give them.
  virtual float GetVelocity() const { return 0.0f; }
  virtual float GetGravity() const { return 0.0f; }
  virtual float GetRange() const { return 0.0f; }

  // The charge-level chain: the next level (the last points to itself) and the charge fraction
  // above which that level takes over.
  OrdnanceClass* GetNextCharge() const { return mNextCharge; }
  float GetChargeThreshold() const { return mChargeThreshold; }
  float GetLifeSpan() const { return mLifeSpan; }  // seconds
  ExplosionClass* GetExplosionExpire() const { return mExplosionExpire; }
  ExplosionClass* GetExplosionImpact() const { return mExplosionImpact; }
  const DamageDesc& GetDamageTemplate() const { return mDamage; }
  SKEffectClass* GetTrailEffect() const { return mTrailEffect; }
  const GameSound& GetOrdnanceSound() const { return mOrdnanceSound; }
  const GameSound& GetCollisionSound() const { return mCollisionSound; }
  const FoleyFXColliderClass* GetFoleyColliderClass() const { return &mFoleyCollider; }
  const FoleyFXCollideeClass* GetFoleyCollideeClass() const { return &mFoleyCollidee; }

 private:
  template <class Chunk>
  static void ReadChunk(Chunk& chunk);
  void WarnAtNetworkLimit() const;

  const char* mKindName;
  float mChargeThreshold = 0.0f;
  OrdnanceClass* mNextCharge;
  float mLifeSpan = kUnlimitedLife;
  ExplosionClass* mExplosionExpire = nullptr;
  ExplosionClass* mExplosionImpact = nullptr;
  DamageDesc mDamage;
  SKEffectClass* mTrailEffect = nullptr;
  GameSound mOrdnanceSound;
  GameSound mCollisionSound;
  // The shot's foley class and material; a derived definition starts without either.
  FoleyFXColliderClass mFoleyCollider;
  FoleyFXCollideeClass mFoleyCollidee;
};
