/*
 * Reads mine properties into a definition, builds mines from a fixed pool and runs each one from
 * flight to explosion. Contacts arrive in CollisionCallback, which bounces the mine or fixes it to
 * what it touched through a stick record. Update then follows that record, brings the collision
 * listing into line and tests the reasons to go off in a fixed order. The rest flag ties the two
 * together: Stick sets it, FollowStick renews or clears it, and the listing, the proximity scan
 * and the contact trigger depend on it. Detonate only marks the mine as exploded; Update's return
 * value then decides whether it stays.
 */
#include "props/EntityMine.h"

#include <algorithm>
#include <new>

#include "collision/CollisionManager.h"
#include "collision/CollisionResult.h"
#include "core/VekQuaternion.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/PropertyValue.h"
#include "sound/GameSoundControllable.h"
#include "weapon/ExplosionClass.h"
#include "weapon/StickInfo.h"

namespace {

MemoryPool sPool("EntityMine");

// The name must not be null, since its first character is read. An empty name clears the explosion
// without a registry lookup.
const ExplosionClass* FindExplosion(const char* name) {
  return name[0] == '\0' ? nullptr : ExplosionClass::Find(VekHash(name).Get());
}

// The whole-second part of a life, toward zero; an endless life counts as the largest.
int32_t WholeSeconds(float life) {
  // 2147483520 is the largest float below 2^31. Casting a float outside the int32_t range is
  // undefined, so both ends are cut off first. Inside the range 3.9 gives 3 and -0.5 gives 0.
  if (life >= 2147483520.0f) return INT32_MAX;
  if (life <= -2147483648.0f) return INT32_MIN;
  return int32_t(life);
}

}  // namespace

// --- Definition --------------------------------------------------------------------------------

MemoryPool& EntityMineClass::GetPool() { return sPool; }

EntityMineClass::EntityMineClass(uint32_t typeId) : EntityItemClass(typeId) {}

// A derived definition starts with its base's values, and later properties overwrite them. A new
// field has to be added to this list, or derived mines would silently fall back to its default.
EntityMineClass::EntityMineClass(EntityMineClass* base, uint32_t typeId)
    : EntityItemClass(base, typeId),
      countdownSound(base->countdownSound),
      countdownPitch(base->countdownPitch),
      triggerExplosion(base->triggerExplosion),
      expiryExplosion(base->expiryExplosion),
      destroyedExplosion(base->destroyedExplosion),
      contactTrigger(base->contactTrigger),
      triggerRadius(base->triggerRadius),
      friendRadius(base->friendRadius) {}

EntityClass* EntityMineClass::Derive(uint32_t typeId) {
  return new (std::nothrow) EntityMineClass(this, typeId);
}

Entity* EntityMineClass::Build(const EntityDesc& desc) {
  MemoryPool& pool = GetPool();
  // The default applies only while no count has been set and the pool is not built; the count and
  // block type are settled before the first New.
  if (pool.GetCount() == 0 && !pool.IsBuilt()) pool.SetCount(kDefaultPoolCount);
  if (!pool.IsBuilt()) pool.SetBlockType<EntityMine>();
  // Tested before New, so a full pool refuses the mine instead of leaving New to find a block
  // elsewhere.
  if (pool.GetInUse() >= pool.GetCount()) return nullptr;
  EntityMine* mine = pool.New<EntityMine>(this, desc);
  if (mine == nullptr) return nullptr;
  // The network layer hears of the mine with the network game.
  mine->AddItemToCollisionManager();
  mine->ActivateThread(-1, kThreadTurnMain);
  return mine;
}

void EntityMineClass::SetProperty(uint32_t hash, const char* value) {
  // All of these keys write the same field, so the last one read wins.
  if (std::find(std::begin(kTriggerExplosionKeys), std::end(kTriggerExplosionKeys), hash) !=
      std::end(kTriggerExplosionKeys)) {
    triggerExplosion = FindExplosion(value);
    return;
  }
  switch (hash) {
    case kCountdownSoundKey: countdownSound.SetID(value); return;
    case kCountdownPitchKey: entity_detail::SetFloat(value, countdownPitch); return;
    case kExpiryExplosionKey: expiryExplosion = FindExplosion(value); return;
    case kDestroyedExplosionKey: destroyedExplosion = FindExplosion(value); return;
    case kContactTriggerKey: {
      // An unreadable number counts as 0.
      int number = 0;
      entity_detail::ReadDecimal(value, number);
      contactTrigger = number != 0;
      return;
    }
    case kTriggerRadiusKey: entity_detail::SetFloat(value, triggerRadius); return;
    case kFriendRadiusKey: entity_detail::SetFloat(value, friendRadius); return;
    default: EntityItemClass::SetProperty(hash, value); return;
  }
}

// --- Instance ----------------------------------------------------------------------------------

EntityMine::EntityMine(EntityMineClass* definition, const EntityDesc& desc)
    : EntityItem(definition, desc), mClass(definition) { GameHooks::NetCreated(this); }

EntityMine::~EntityMine() {
  GameHooks::NetDestroyed(this);
  // Only a mine that UpdateListing has marked is taken off the display, and the hook runs while
  // the mine's own members are still intact.
  if (mOnMineDisplay && sMineDisplayHook != nullptr) sMineDisplayHook(this, false);
  if (mStickInfo != nullptr) StickInfo::Give(mStickInfo);
  mStickInfo = nullptr;
}

void EntityMine::operator delete(void* block) { sPool.Free(block); }

DamageOwner EntityMine::Owner() const {
  return DamageOwner{GetOwnerCharacter(), GetTeam(), mClass, nullptr};
}

// The mine counts as exploded even when no explosion is defined for the reason at hand, so it
// still ends, just without a blast.
void EntityMine::Detonate(const ExplosionClass* explosion) {
  if (explosion != nullptr) explosion->CreateExplosion(GetPosition(), Owner(), false);
  mExploded = true;
}

// Nothing explodes here. Update reads the flag after its expiry and destruction tests, so either
// of those wins when it falls in the same update.
void EntityMine::Kill() { mTriggered = true; }

void EntityMine::FollowStick(float dt) {
  if (mStickInfo->IsStale()) {
    // What the mine stuck to is gone: it falls from here and may land again.
    SetIgnoredCollider(nullptr);
    StickInfo::Give(mStickInfo);
    mStickInfo = nullptr;
    // UpdateListing runs straight after this in Update and, seeing the flag cleared, returns the
    // body to the item list.
    SetAtRest(false);
    return;
  }
  // The pose comes first, because the velocity is the distance moved since the last update divided
  // by dt: 0.5 units in 0.1 s gives 5 units per second. Stick stores the first mLastPosition, so
  // the first step is not measured from the origin.
  SetMatrix(mStickInfo->WorldMatrix());
  // Without time the last velocity stands.
  if (dt > 0.0f) SetVelocity((GetPosition() - mLastPosition) * (1.0f / dt));
  mLastPosition = GetPosition();
  SetAtRest(true);
}

void EntityMine::UpdateListing() {
  const CollisionObjectType type = GetCollisionType();
  if (IsAtRest()) {
    // The type test makes the move happen once, not at every update of a resting mine.
    if (type != kCollisionAttached) {
      RemoveFromCollisionManager();
      AddAttachedToCollisionManager();
    }
    // A mine that sticks again keeps its one marker.
    if (!mOnMineDisplay) {
      mOnMineDisplay = true;
      if (sMineDisplayHook != nullptr) sMineDisplayHook(this, true);
    }
  } else if (type == kCollisionItem || type == kCollisionAttached) {
    // An attached body is neither moved nor tested: a falling mine goes back to the items.
    RemoveFromCollisionManager();
    AddItemToCollisionManager();
  }
}

void EntityMine::TickCountdown() {
  // A tick falls whenever the whole second changes: going from 3.0 to 2.9 changes 3 to 2. The
  // stored second starts at 0, so a life of one second or more ticks at its first update, while an
  // endless life keeps one value and ticks only once.
  const int32_t second = WholeSeconds(GetLifeLeft());
  if (second == mLastWholeSecond) return;
  GameSoundControllable voice;
  voice.Play(mClass->countdownSound, GetPosition(), gVectorZero);
  const float lifetime = mClass->GetLifeTime();
  if (voice.IsPlaying() && lifetime > 0.0f) {
    // The factor runs from 1 at full life to countdownPitch at the end. With a lifetime of 10, 2.5
    // left and countdownPitch 2, the ratio is 0.25 and the factor 0.75 * 2 + 0.25 = 1.75.
    const float ratio = GetLifeLeft() / lifetime;
    voice.SetPitch(((1.0f - ratio) * mClass->countdownPitch + ratio) *
                   mClass->countdownSound.GetPitch());
  }
  // Stored even when the voice did not start, so a failed sound is not retried until the next
  // second.
  mLastWholeSecond = second;
}

bool EntityMine::EnemyNearby() const {
  const EntityMineClass* c = mClass;
  // One query with the larger radius serves both tests; each candidate is then measured against
  // the radius for its own side.
  const float range = std::max(c->triggerRadius, c->friendRadius);
  GameObject* found[kCandidates];
  const int count = CollisionManager::GetObjectsInRange(GetPosition(), range, found, kCandidates,
                                                        this, kCandidateMask);
  bool enemy = false;
  for (int i = 0; i < count; ++i) {
    const GameObject* o = found[i];
    const CollisionObject* body = o->GetCollisionObject();
    if (body == nullptr) continue;
    const VekVector4 sphere = body->GetGridEntry().GetSphere();
    // This points from the mine to the body, so a negative dot product with the body's velocity
    // means that it is approaching.
    const VekVector3 d = VekVector3{sphere.x, sphere.y, sphere.z} - GetPosition();
    if (IsMyEnemy(o)) {
      const float reach = c->triggerRadius + sphere.w;
      // Still or moving away: one running at the mine does not set it off yet.
      if (SquaredLength(d) < reach * reach && DotProduct(o->GetVelocity(), d) >= 0.0f) enemy = true;
    } else if (IsMyFriend(o) && c->friendRadius > 0.0f) {
      // The body's sphere widens the reach: a radius of 3 and a sphere of 1 hold the mine up to a
      // centre distance of 4. One friend overrules any enemy, which is why the loop does not stop
      // at the first enemy found.
      const float reach = c->friendRadius + sphere.w;
      if (SquaredLength(d) < reach * reach) return false;
    }
  }
  return enemy;
}

bool EntityMine::Update(float dt) {
  const bool client = GameHooks::ClientWorld();
  if (mStickInfo != nullptr) FollowStick(dt);
  UpdateListing();
  // A detonated mine waits for the host's removal on a client.
  if (mExploded) return client;
  TickCountdown();
  const EntityMineClass* c = mClass;
  // Compared with dt rather than 0, so the mine goes off in the update that would use up its life:
  // 0.08 s left with a step of 0.1 s expires now.
  if (GetLifeLeft() <= dt) {
    Detonate(c->expiryExplosion);
    return client;
  }
  if (!IsAlive()) {
    Detonate(c->destroyedExplosion);
    return client;
  }
  // A flying mine never scans. A hit falls through to the test below and detonates in this same
  // update.
  if (IsAtRest() && c->triggerExplosion != nullptr && c->triggerRadius > 0.0f && EnemyNearby()) {
    mTriggered = true;
  }
  if (mTriggered) {
    Detonate(c->triggerExplosion);
    return client;
  }
  // A mine lost below the world goes without an explosion, since the false return comes before any
  // update can act on Kill's flag. A client leaves the removal to the host.
  if (!client && GetPosition().y < kWorldFloor) {
    Kill();
    return false;
  }
  return EntityItem::Update(dt);
}

void EntityMine::FirstContact(CollisionObject* other) {
  // Water and leaves set the same flag, so a mine that has already passed through either stays
  // silent when it lands.
  if (mImpactPlayed) return;
  mImpactPlayed = true;
  const VekVector3 position = GetPosition();
  GetFoleyCollider().CollisionCallback(other->GetCollisionType(), &other->GetFoleyCollidee(),
                                       &position);
  PlayImpactEffects(position, GetVelocity());
  PlayHere(mClass->impactSound);
}

bool EntityMine::Stick(const CollisionResult& result, CollisionObject* other) {
  StickInfo* record = StickInfo::Take();
  // Nothing has been changed yet, so the caller can still bounce the mine.
  if (record == nullptr) return false;
  // The surface's own normal where the contact lies, when a ray finds it.
  VekVector3 n = result.normal;
  // Starting 0.5 out along the normal and running back for 1, the ray covers half a unit on either
  // side of the mine's position.
  other->RayHit(GetPosition() + n * 0.5f, -n, 1.0f, &n, nullptr, false);
  VekMatrix frame = SurfaceFrame(GetMatrix(), n, GetPosition());
  record->mObject = other->GetGameObject();
  record->mCollision = other;
  record->mBody = -1;
  if (other->GetCollisionModel() != nullptr) {
    record->mBody = result.otherBody;
    // Multiplying by the inverse turns the world frame into one relative to the body. BodyMatrix
    // takes no arguments, so the record's object, collision and body are filled in before it is
    // called.
    frame = frame * record->BodyMatrix().GetInverseFast();
  }
  record->mLocalPosition = VekVector3(frame.GetTranslation());
  // The translation is cleared only after it has been stored, leaving a pure rotation for the
  // quaternion.
  frame.SetTranslation(gVectorZero);
  record->mLocalRotation = VekQuaternion(frame);
  mStickInfo = record;
  SetIgnoredCollider(other);
  SetVelocity(gVectorZero);
  mLastPosition = GetPosition();
  FirstContact(other);
  SetAtRest(true);
  return true;
}

bool EntityMine::CollisionCallback(const CollisionResult& result, CollisionObject* other,
                                   Restrictor* restrictor) {
  const EntityMineClass* c = mClass;
  GameObject* touched = other->GetGameObject();
  if (IsAtRest()) {
    if (mStickInfo != nullptr && other == mStickInfo->mCollision) return true;
    if (!c->contactTrigger || c->triggerExplosion == nullptr || touched == nullptr) return false;
    const VekVector3 position = GetPosition();
    GetFoleyCollider().CollisionCallback(other->GetCollisionType(), &other->GetFoleyCollidee(),
                                         &position);
    PlayImpactEffects(position, GetVelocity());
    // Anything with a game object gets the touch effects above, but only an enemy sets the mine
    // off.
    if (!IsMyEnemy(touched)) return false;
    // Gone off: the update deletes it (host) without a second explosion.
    Detonate(c->triggerExplosion);
    InstantDeath(Owner(), true);
    return true;
  }

  // This calls the CollisionObject version directly, bypassing any handling in EntityItem. Its
  // answer is what the solid contacts below return.
  const bool responded = CollisionObject::CollisionCallback(result, other, restrictor);
  const CollisionObjectType type = other->GetCollisionType();
  if (type == kCollisionWater) {
    if (!mImpactPlayed) PlayHere(c->waterSound);
    mImpactPlayed = true;
    SetVelocity(VekVector3{0.0f, -kSinkSpeed, 0.0f});
    return false;
  }
  if (type == kCollisionLeafPatch) {
    if (!mImpactPlayed) PlayHere(c->foliageSound);
    mImpactPlayed = true;
    return false;
  }
  // In its first half second a mine passes through its thrower.
  if (GetLifeLeft() > c->GetLifeTime() - kThrowerGrace && GetOwnerCharacter() != nullptr &&
      touched != nullptr && touched->GetControllable() != nullptr &&
      touched->GetControllable()->GetCharacter() == GetOwnerCharacter()) {
    // With a lifetime of 30 this holds until 29.5 is left; the contact ends before the mine can
    // stick or bounce.
    return responded;
  }
  const bool sticks = touched == nullptr || touched->GetTargetCategory() >= kStickCategory;
  if (sticks && !StickInfo::PoolFull() && Stick(result, other)) return responded;
  // A mine never comes to rest without sticking: it bounces at any speed.
  const float d = DotProduct(GetVelocity(), result.normal);
  // The mine is already leaving the surface or sliding along it, so there is no inward speed to
  // reflect.
  if (d >= 0.0f) return responded;
  Bounce(result.normal, d);
  FirstContact(other);
  return responded;
}
