#pragma once
// FoleyFXCollider and FoleyFXCollidee: the two foley halves every collision object embeds. The
// collider remembers the foley record of the last material it touched (looked up by its class's
// foley class id in that material's group); soldiers, walkers and ordnance take their contact
// sounds from it (GetFoleyFX). The collidee says which material the object is. Neither owns
// anything: records and groups belong to the state's foley data.

#include <cstdint>

#include "core/VekVector3.h"
#include "sound/FoleyFX.h"
#include "sound/FoleyFXColliderClass.h"

class FoleyFXCollidee {
 public:
  explicit FoleyFXCollidee(const FoleyFXCollideeClass* cls) : mClass(cls) {}
  const FoleyFXCollideeClass* GetClass() const { return mClass; }
  const FoleyFXCollideeClass* GetFoleyFXCollideeClass() const { return mClass; }

 private:
  const FoleyFXCollideeClass* mClass;
};

class FoleyFXCollider {
 public:
  // Collision types the collider tells apart.
  static constexpr int32_t kTypeTerrain = 64, kTypeWater = 128;

  // Binds the class; with a terrain group loaded and a class id, starts on the terrain's record.
  explicit FoleyFXCollider(const FoleyFXColliderClass* cls);
  const FoleyFXColliderClass* GetClass() const { return mClass; }
  const FoleyFXColliderClass* GetFoleyFXColliderClass() const { return mClass; }

  // Picks the record for a contact with a partner of the collision type (its collidee may be
  // null) at the point: below the water surface the water group's, on the terrain the terrain
  // group's, else the partner's group's. False for a collision type foley does not know.
  bool CollisionCallback(int32_t otherType, const FoleyFXCollidee* other, const VekVector3* point);
  // The current record when typeHash is 0 or its run-time type; null otherwise.
  const FoleyFX* GetFoleyFX(uint32_t typeHash) const;
  template <class T>
  const T* GetFoleyFX() const {
    return static_cast<const T*>(GetFoleyFX(T::kTypeHash));
  }
  const FoleyFXGroup* GetCurrentGroup() const { return mGroup; }

 private:
  const FoleyFXColliderClass* mClass;
  const FoleyFX* mCurrent = nullptr;
  const FoleyFXGroup* mGroup = nullptr;
};
