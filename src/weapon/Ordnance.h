#pragma once
// Ordnance: one shot in flight, the base of every ordnance kind. It is a turn task (priority
// -40) that counts down its life, and the collision manager tests it once per turn along the
// segment it moved (CheckCollision); on a hit it makes its impact explosion and sound. The
// kinds move it and deal damage. Instances of every kind come from the one "Ordnance" pool;
// Build refuses a shot when the pool's blocks are all in use. Main thread only.

#include <cstdint>

#include "collision/CollisionOrdnance.h"
#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "core/VekHandle.h"
#include "core/VekHandled.h"
#include "core/VekHash.h"
#include "core/VekVector3.h"
#include "effects/SKEffectClass.h"
#include "sound/FoleyFXCollider.h"
#include "sound/GameSoundControllable.h"
#include "weapon/DamageDesc.h"
#include "weapon/OrdnanceDesc.h"

class CollisionObject;
class GameObject;
class OrdnanceClass;

class Ordnance : public Thread, public CollisionOrdnance, public VekHandled {
 public:
  static constexpr uint32_t rttiHashOrdnance = VekHash("Ordnance").Get();
  static constexpr int kPriority = -40;
  // Every kind in the pool fits a block (each kind's BuildIn checks its own size).
  static constexpr uint32_t kPoolBlockSize = 512;
  // The impact explosion starts this far out along the surface normal.
  static constexpr float kCollisionOffset = 0.2f;
  // Ordnance that falls below this height is gone.
  static constexpr float kFloor = -500.0f;
  // What a shot's ray meets: soldiers, vehicles, type 16, water, leaf patches, shields; with
  // static hits also props, buildings and terrain.
  static constexpr int32_t kRayMask = 0x996;
  static constexpr int32_t kStaticRayMask = 0x48;

  static MemoryPool sMemoryPool;
  // True when a built pool has every block in use: Build then refuses the shot.
  static bool PoolFull();
  static void* operator new(size_t size);
  static void operator delete(void* block) { sMemoryPool.Free(block); }

  // Chooses the charge level of the shot, starts the flight sound and tells the weapon.
  Ordnance(OrdnanceClass* definition, const OrdnanceDesc& desc);
  ~Ordnance() override;

  // Life and sound for one turn; false when the ordnance is to be deleted.
  bool Update(float dt) override;
  virtual bool IsRtti(uint32_t hash) const { return hash == rttiHashOrdnance; }
  virtual const VekVector3& GetPosition() const { return mPosition; }
  virtual const VekVector3& GetOldPosition() const { return mPosition; }
  virtual VekVector3 GetVelocity() const { return VekVector3(0.0f, 0.0f, 0.0f); }
  void KillOrdnance() override { delete this; }
  // The ray from the old to the new position; false when the ordnance hit and is spent.
  bool CheckCollision() override;
  // The hit response at point with the surface normal, on a body of the object; true when the
  // ordnance is used up.
  virtual bool Collide(CollisionObject* object, const VekVector3& point, const VekVector3& normal,
                       int body);

  // The damage of this shot: the level's template with this shot's owner, moved toward the
  // next level by the charge fraction.
  DamageDesc GetDamage() const;
  OrdnanceClass* GetClass() const { return mClass; }
  float GetChargeFraction() const { return mChargeFraction; }
  float GetLifeLeft() const { return mLifeLeft; }
  const DamageOwner& GetDamageOwner() const { return mDamageOwner; }
  const FoleyFXCollider& GetFoleyCollider() const { return mFoleyCollider; }

  // Builds a kind in the pool, activates it and lists it with the collision manager; null when
  // the pool is full. Kinds' Build calls this with their constructor.
  // A kind that casts its own ray passes listed false: it only runs its turn task.
  template <class Kind, class Definition>
  static Kind* BuildIn(Definition* definition, const OrdnanceDesc& desc, bool listed = true) {
    static_assert(sizeof(Kind) <= kPoolBlockSize, "every ordnance kind fits a pool block");
    if (PoolFull()) return nullptr;
    Kind* shot = new Kind(definition, desc);
    if (listed) {
      shot->Register();
    } else {
      shot->ActivateThread(kPriority, kThreadTurn);
    }
    return shot;
  }

 protected:
  // Activates the turn task and lists the shot for the collision test.
  void Register();
  // The collision ray from lead metres behind the old position to lead metres beyond the new
  // one; the hit goes to Collide. False when the ordnance is spent.
  bool TestSegment(float lead);
  // A value of the level in force moved toward the next level's by the charge fraction.
  float Blend(float level, float next) const { return level + mChargeFraction * (next - level); }
  // Turns the trail effect, while it lives, along a direction.
  void OrientTrail(const VekVector3& direction);
  // A shot that every world's copy of this ordnance sets off by itself (a deflected bullet, a
  // beacon's strike). The host world of a network game sends it to the players as the shot's
  // character's own, so his machine is not sent it: the host builds it, and so does the client
  // world of that player's machine; any other client world takes the host's event instead.
  static void SetOff(OrdnanceClass* definition, const OrdnanceDesc& shot);

  OrdnanceClass* mClass;           // the charge level in force
  OrdnanceClass* mRequested;       // the definition the weapon named
  float mChargeFraction = 0.0f;    // between mClass and its next level
  bool mHitStatic = true;
  bool mUseLifeSpan = true;
  float mLifeLeft = 0.0f;          // seconds
  VekVector3 mPosition;
  VekHandle<GameObject> mOwner;
  DamageOwner mDamageOwner;
  // The foley halves, bound to the requested definition's foley data.
  FoleyFXCollider mFoleyCollider;
  FoleyFXCollidee mFoleyCollidee;
  GameSoundControllable mFlightSound;
  SKEffectHandle mTrailEffect;  // follows mPosition; finishes on its own when the shot goes
};
