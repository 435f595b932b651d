#pragma once
// FoleyFXCollider and FoleyFXCollidee: the two foley halves every collision object embeds,
// the one that makes collision sounds and the one that says what the object sounds like when
// hit. Placeholder until sound is built: no effect is ever chosen.

#include <cstdint>

#include "core/VekVector3.h"

class FoleyFXColliderClass;
class FoleyFXCollideeClass;
class GameSound;

// A foley effect; the impact effect carries the sound played on an impact.
class FoleyFXImpact {
 public:
  static constexpr uint32_t kTypeHash = 0;  // run-time type key, fixed once sound is built
  const GameSound* GetSound() const { return nullptr; }
};

class FoleyFXCollidee {
 public:
  explicit FoleyFXCollidee(const FoleyFXCollideeClass* cls) : mClass(cls) {}
  const FoleyFXCollideeClass* GetClass() const { return mClass; }

 private:
  const FoleyFXCollideeClass* mClass;
};

class FoleyFXCollider {
 public:
  explicit FoleyFXCollider(const FoleyFXColliderClass* cls) : mClass(cls) {}
  const FoleyFXColliderClass* GetClass() const { return mClass; }

  // Picks the effect for a contact with a partner of the collision type (its collidee may be
  // null) at the position.
  void CollisionCallback(int32_t otherType, const FoleyFXCollidee* other,
                         const VekVector3* position);
  // The current effect when it is of the run-time type; null otherwise.
  const FoleyFXImpact* GetFoleyFX(uint32_t typeHash) const;

 private:
  const FoleyFXColliderClass* mClass;
};
