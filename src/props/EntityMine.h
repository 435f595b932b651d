#pragma once
// EntityMineClass and EntityMine: an item that a soldier drops with a dispenser. It flies and
// bounces like an item until it touches something it can stick to (the terrain, an object
// without game object, or one of target category 3 or more); there it sticks, rides along with
// the touched body, is listed as an attached body, asks once for a marker on the mine display
// and is armed. It goes off when an enemy stands within its trigger radius without approaching,
// when an enemy touches it (contact trigger), when it is killed (trigger explosion), when its
// life runs out (expiry explosion) or when damage destroys it (destroyed explosion); a friend
// within the friend-safety radius holds it. Every whole second of its life it ticks a countdown
// sound that rises in pitch toward the end.
//
// The root definition is "mine"; instances come from the pool "EntityMine" (Build refuses
// when it is full), stick records from the pool "StickInfo" shared with sticky charges (a full
// one makes the mine bounce). Both worlds run mines; only the host deletes one, a client keeps
// its detonated copy until the removal arrives. Main thread only.

#include <cstdint>

#include "core/MemoryPool.h"
#include "core/VekHash.h"
#include "core/VekVector3.h"
#include "props/EntityItem.h"
#include "sound/GameSound.h"
#include "weapon/DamageDesc.h"

class ExplosionClass;
struct StickInfo;

class EntityMineClass : public EntityItemClass {
 public:
  static constexpr uint32_t rttiHashEntityMineClass = VekHash("EntityMineClass").Get();
  // The pool's size when no script gave one.
  static constexpr uint32_t kDefaultPoolCount = 50;
  static constexpr uint32_t kCountdownSoundKey = 0xACFE0D9B;
  static constexpr uint32_t kCountdownPitchKey = 0x18953967;
  static constexpr uint32_t kTriggerExplosionKeys[3] = {0x9B30E763, 0x02BB1FE0, 0x6A5E371C};
  static constexpr uint32_t kExpiryExplosionKey = 0x2E51081F;
  static constexpr uint32_t kDestroyedExplosionKey = 0xA2723442;
  static constexpr uint32_t kContactTriggerKey = 0xBFB22E35;
  static constexpr uint32_t kTriggerRadiusKey = 0xC461D811;
  static constexpr uint32_t kFriendRadiusKey = 0xCE754894;

  // The item's root defaults, then countdown pitch factor 1, no explosions, no radii.
  explicit EntityMineClass(uint32_t typeId);
  EntityMineClass(EntityMineClass* base, uint32_t typeId);

  EntityClass* Derive(uint32_t typeId) override;
  // A mine from the pool, in the item list and on the turn list; null when the pool is full.
  Entity* Build(const EntityDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityMineClass || EntityItemClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityMineClass; }
  const char* GetDerivedRttiName() const override { return "EntityMineClass"; }
  // The keys above (explosions by name from the explosion registry: an unknown name leaves
  // none); the rest go to the item.
  void SetProperty(uint32_t hash, const char* value) override;

  static MemoryPool& GetPool();

  GameSound countdownSound;
  float countdownPitch = 1.0f;  // pitch factor reached at the end of the life
  const ExplosionClass* triggerExplosion = nullptr;    // proximity, contact and kill
  const ExplosionClass* expiryExplosion = nullptr;     // the life ran out
  const ExplosionClass* destroyedExplosion = nullptr;  // damage destroyed the mine
  bool contactTrigger = false;
  float triggerRadius = 0.0f;  // 0: no proximity detonation
  float friendRadius = 0.0f;   // 0: friends do not hold the mine
};

class EntityMine : public EntityItem {
 public:
  static constexpr uint32_t rttiHashEntityMine = VekHash("EntityMine").Get();
  static constexpr int kEntityType = 8;
  // Candidates of the proximity scan, and their kinds (soldiers, vehicles, attached bodies).
  static constexpr int kCandidates = 64;
  static constexpr int32_t kCandidateMask = kCollisionSoft | kCollisionRigid | kCollisionAttached;
  static constexpr float kThrowerGrace = 0.5f;  // seconds during which it passes its thrower
  static constexpr float kSinkSpeed = 0.2f;     // units per second in water
  static constexpr int kStickCategory = 3;      // lowest target category a mine sticks to

  // Tells the mine display of a mine that settled (true) or goes (false); installed by the
  // interface's set-up, null: nothing.
  static inline void (*sMineDisplayHook)(const EntityMine* mine, bool add) = nullptr;

  EntityMine(EntityMineClass* definition, const EntityDesc& desc);
  // Leaves the mine display and gives the stick record back.
  ~EntityMine() override;
  static void operator delete(void* block);

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityMine || EntityItem::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityMine; }
  const char* GetDerivedRttiName() const override { return "EntityMine"; }
  int GetEntityType() const override { return kEntityType; }

  // Rides the stuck body, keeps the collision list, ticks the countdown and detonates; false
  // (delete) on the host once detonated or lost below the world.
  bool Update(float dt) override;
  // Resting: contact detonation. Flying: water, leaves, the thrower's grace, sticking or a
  // bounce.
  bool CollisionCallback(const CollisionResult& result, CollisionObject* other,
                         Restrictor* restrictor) override;
  // Detonates with the trigger explosion at the next update.
  void Kill() override;

  // The network record: the item's fields, the triggered flag and the owner's character. Every
  // record read clears the exploded flag.
  void WriteObject(NetPktGroup& group, NetObjState* baseline) override;
  void ReadObject(NetPktGroup& group, NetObjState* baseline) override;
  void NetFields(NetFieldIo& io);

  bool IsExploded() const { return mExploded; }
  bool IsTriggered() const { return mTriggered; }
  bool IsOnMineDisplay() const { return mOnMineDisplay; }
  const StickInfo* GetStickInfo() const { return mStickInfo; }
  const EntityMineClass* GetMineClass() const { return mClass; }

 private:
  DamageOwner Owner() const;
  void Detonate(const ExplosionClass* explosion);
  // Moves with the stuck body; gives a stale record back and falls.
  void FollowStick(float dt);
  // Attached while at rest, an item while flying; one mine-display marker.
  void UpdateListing();
  void TickCountdown();
  // Whether an enemy inside the trigger radius does not approach and no friend holds it.
  bool EnemyNearby() const;
  bool Stick(const CollisionResult& result, CollisionObject* other);
  // The first contact's foley, impact effects and impact sound.
  void FirstContact(CollisionObject* other);

  EntityMineClass* mClass;
  bool mExploded = false;
  int32_t mLastWholeSecond = 0;
  StickInfo* mStickInfo = nullptr;  // owned
  VekVector3 mLastPosition{0.0f, 0.0f, 0.0f};
  bool mImpactPlayed = false;
  bool mTriggered = false;
  bool mOnMineDisplay = false;
};
