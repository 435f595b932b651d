/*
 * Keeps a bubble's effect, sounds and collision entry in step with the shield value held by the
 * owner's game object. Update decides on or off from that value and hands over to KeepOn or
 * SwitchOff, which are repeated on later updates and so guard their one-time steps. With limited
 * ammunition the fire state fills the owner's shield, and the next Update finds the value above
 * zero and raises the bubble. PostReadInit has to follow the reading of properties, because the
 * collision body takes its radii and offset from them.
 */
#include "weapon/WeaponShield.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionPrimitive.h"
#include "core/VuvHeapObject.h"
#include "core/VuvMemory.h"
#include "effects/SKEffectClass.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/PropertyValue.h"
#include "vehicle/EntityGorvak.h"

namespace {

enum : uint32_t {
  kMaxShield = 0xDA3491BC, kAddShield = 0xBAD94C15, kShieldRechargeRate = 0x729DFA7A,
  kShieldOffset = 0x1D726313, kShieldRadius = 0x5A9201B6, kShieldEffect = 0xDDB924A1,
  kShieldLoopSound = 0xD85503FF, kShieldOffSound = 0x5DF6C1A4,
};

// Up to three numbers; returns how many were read.
int ReadVector(const char* value, float (&v)[3]) {
  return entity_detail::ReadFloats(value, v, 3);
}

}  // namespace

// --- The definition ----------------------------------------------------------------------------

WeaponShieldClass::WeaponShieldClass(uint32_t typeId) : WeaponClass("WeaponShieldClass", typeId) {
  affiliationMask = 0;
  targetKindMask = 0;
}

WeaponShieldClass::WeaponShieldClass(WeaponShieldClass* base, uint32_t typeId)
    : WeaponClass(base, typeId),
      maxShield(base->maxShield),
      drainRate(base->drainRate),
      rechargeRate(base->rechargeRate),
      offset(base->offset),
      radius(base->radius),
      effectClass(base->effectClass),
      loopSound(base->loopSound),
      offSound(base->offSound) {
  // The base's bubbles collide for this definition too; their owner stays the base.
  for (int i = 0; i < base->collision.GetNumBodies(); ++i) collision.AddBody(base->collision.GetBody(i));
}

WeaponShieldClass::~WeaponShieldClass() {
  // The model also lists bodies of the base definition, so it is emptied without freeing them. The
  // one body made here is then freed from the heap recorded at its creation.
  collision.ClearAll(false);
  VuvDeleteInHeap(mBodyHeap, body);
}

WeaponClass* WeaponShieldClass::Derive(uint32_t typeId) {
  return new (std::nothrow) WeaponShieldClass(this, typeId);
}

Weapon* WeaponShieldClass::Build(const WeaponDesc& desc) {
  if (Weapon::PoolFull()) return nullptr;
  return new WeaponShield(this, desc);
}

void WeaponShieldClass::SetProperty(uint32_t hash, const char* value) {
  float v[3] = {0.0f, 0.0f, 0.0f};
  switch (hash) {
    case kMaxShield: entity_detail::SetFloat(value, maxShield); return;
    case kAddShield: entity_detail::SetFloat(value, drainRate); return;
    case kShieldRechargeRate: entity_detail::SetFloat(value, rechargeRate); return;
    case kShieldOffset:
      // Components that are not given stay at the zeros set above.
      ReadVector(value, v);
      offset = VekVector3(v[0], v[1], v[2]);
      return;
    case kShieldRadius: {
      const int n = ReadVector(value, v);
      // One number makes a sphere: 2 gives (2, 2, 2). Two numbers reuse the first for z: 2 and 3
      // give (2, 3, 2).
      if (n == 1) v[1] = v[2] = v[0];
      if (n == 2) v[2] = v[0];
      radius = VekVector3(v[0], v[1], v[2]);
      return;
    }
    case kShieldEffect: effectClass = SKEffectClass::Find(VekHash(value).Get()); return;
    case kShieldLoopSound: loopSound.SetID(value); return;
    case kShieldOffSound: offSound.SetID(value); return;
    default: WeaponClass::SetProperty(hash, value); return;
  }
}

void WeaponShieldClass::PostReadInit() {
  // The deriving constructor does not copy this pointer, so a derived definition still gets a body
  // from its own radius and offset, while a repeated call changes nothing.
  if (body != nullptr) return;
  CollisionPrimitive bubble;
  bubble.SetBubble(radius.x, radius.y, radius.z);
  VekMatrix local;
  local.Reset();
  local.SetTranslation(offset);
  // The body lives in the definitions' heap: it goes with them at the state's end.
  mBodyHeap = VuvGetCurrentHeap();
  body = VuvNewInHeap<CollisionBodyPrimitive>(mBodyHeap, bubble, "shield", local, 0u);
  // If the model does not take the body, it is freed and the pointer reset. The shield then runs
  // without a collision bubble, since KeepOn checks for null.
  if (!collision.AddBody(body)) {
    VuvDeleteInHeap(mBodyHeap, body);
    body = nullptr;
  }
}

// --- The shield --------------------------------------------------------------------------------

WeaponShield::WeaponShield(WeaponShieldClass* definition, const WeaponDesc& desc)
    : Weapon(definition, desc), CollisionObject(kCollisionShield, &definition->collision) {
  if (GameHooks::ClientWorld()) ActivatePhysics();
  const VekVector3& r = definition->radius;
  // The grid needs one radius that encloses the whole ellipsoid, so the largest is used: (2, 3, 2)
  // gives 3.
  if (r.x > 0.0f) GetGridEntry().SetCollisionRadius(std::max({r.x, r.y, r.z}));
  GameObject* owner = OwnerObject();
  if (owner == nullptr) return;
  mOwnerCollision = owner->GetCollisionObject();
  if (mOwnerCollision != nullptr) {
    // The link is set on both sides, so neither object tests against the other whichever one
    // starts the query. Without it the owner would sit in constant contact with its own bubble.
    mOwnerCollision->SetIgnoredCollider(this);
    SetIgnoredCollider(mOwnerCollision);
  }
  owner->SetMaxShield(definition->maxShield);
  owner->SetCurShield(Unlimited() ? definition->maxShield : 0.0f);
  owner->SetAddShield(definition->rechargeRate);
  owner->SetShieldActive(false);
}

WeaponShield::~WeaponShield() {
  // The effect holds the address of the matrix it rides on, so it has to be finished while the
  // shield and its owner still exist.
  FinishEffect();
  mSlots[kSlotMain].Stop();
  RemoveFromCollisionManager();
  // The owner's link is cleared just when it still names this shield, so a link set later by
  // something else survives.
  if (mOwnerCollision != nullptr && mOwnerCollision->GetIgnoredCollider() == this) {
    mOwnerCollision->SetIgnoredCollider(nullptr);
  }
}

GameObject* WeaponShield::OwnerObject() const { return mOwner != nullptr ? mOwner->GetGameObject() : nullptr; }

const VekVector3& WeaponShield::GetPosition() const {
  if (mOwnerCollision != nullptr) return mOwnerCollision->GetPosition();
  return GetMatrix().GetTranslation();
}

// Falls back from the owner's collision object to the owner, then to identity. It must return a
// reference to lasting storage, never to a local, because KeepOn gives the address to the effect.
const VekMatrix& WeaponShield::GetMatrix() const {
  if (mOwnerCollision != nullptr) return mOwnerCollision->GetMatrix();
  if (mOwner != nullptr) return mOwner->GetMatrix();
  return gMatrixIdentity;
}

bool WeaponShield::CollisionCallback(const CollisionResult& result, CollisionObject* other,
                                     Restrictor* restrictor) {
  // Contacts are passed on with the result unchanged. Without an owner collision object there is
  // nobody to respond, and the answer is false.
  return mOwnerCollision != nullptr && mOwnerCollision->CollisionCallback(result, other, restrictor);
}

bool WeaponShield::Update(float dt) {
  GameObject* owner = OwnerObject();
  if (owner == nullptr) return Weapon::Update(dt);
  // Starts from the owner's current flag, which matters for unlimited ammunition: the state holds
  // until the trigger flips it. A shield that ran empty therefore stays off while it recharges and
  // needs a new press.
  bool on = owner->IsShieldActive();
  if (owner->GetCurShield() > 0.0f) {
    // A Gorvak's shield stays down while it folds, rolls or unfolds.
    if (!owner->IsAlive() || (owner->IsRtti(EntityGorvak::rttiHashEntityGorvak) &&
                              static_cast<const EntityGorvak*>(owner)->IsFolded())) {
      on = false;
    } else if (Unlimited()) {
      if (Trigger() == 1) on = !on;
    } else {
      // With limited ammunition any strength left means on, so there is no way to lower the shield
      // early.
      on = true;
    }
  } else {
    on = false;
  }
  if (on) {
    KeepOn(*owner);
  } else {
    SwitchOff(*owner);
  }
  owner->SetShieldActive(on);
  // The state machine runs last, so a shot that fills the shield here gets its effect and
  // collision bubble in the next Update.
  return Weapon::Update(dt);
}

void WeaponShield::FinishEffect() {
  if (SKEffectObject* effect = mEffect.Get()) effect->StopAndFinish();
  mEffect.Clear();
  // Reset so that the next switch-on plays the shot sound and the loop again.
  mSoundsStarted = false;
}

void WeaponShield::SwitchOff(GameObject& owner) {
  const WeaponShieldClass* c = Shield();
  owner.SetAddShield(c->rechargeRate);
  FinishEffect();
  // This method runs on each update while the shield is off. A playing loop marks the moment of
  // switching off, so the off sound is heard once and not repeated.
  if (mSlots[kSlotMain].IsPlaying()) {
    mSlots[kSlotMain].Stop();
    const VekVector3 position(owner.GetMatrix().GetTranslation());
    c->offSound.Play(&position, &owner.GetVelocity(), false, false);
  }
  if (IsInCollisionList()) RemoveFromCollisionManager();
}

void WeaponShield::KeepOn(GameObject& owner) {
  const WeaponShieldClass* c = Shield();
  owner.SetAddShield(c->drainRate);
  // The look is built whenever the shield is on without one: one that ended, or that found no
  // free instance, comes back. The sounds start once a switch-on: a new look does not replay
  // the shot sound nor restart the loop.
  if (mEffect.Get() == nullptr && c->effectClass != nullptr) {
    if (!mSoundsStarted) {
      mSoundsStarted = true;
      // The shot sound first: the loop keeps the main slot.
      PlayFireSound(false);
      PlayInSlot(kSlotMain, c->loopSound);
    }
    SKEffectObject* effect = c->effectClass->BuildEffect();
    mEffect = effect;
    if (effect != nullptr) {
      // The look rides on the bubble: the body's place on the shield's matrix, every frame
      // (the effect is finished before the shield and its owner go).
      const VekMatrix offset = c->body != nullptr ? c->body->GetMatrix() : gMatrixIdentity;
      effect->AttachEffectToMatrix(&GetMatrix(), offset, true);
      effect->ActivateEffect();
    }
  }
  GameSoundControllable& loop = mSlots[kSlotMain];
  if (loop.IsPlaying()) loop.Update(VekVector3(owner.GetMatrix().GetTranslation()), owner.GetVelocity());
  // The loop fades as strength is spent, slowly at first: with f the spent part, half strength
  // gives 1 - 0.25 = 0.75 of the sound's gain, and a tenth gives 0.19. A maximum of 0 counts as
  // fully spent and avoids the division.
  const float f = owner.GetMaxShield() > 0.0f ? 1.0f - owner.GetCurShield() / owner.GetMaxShield() : 1.0f;
  loop.SetGain((1.0f - f * f) * c->loopSound.GetGain());
  if (c->radius.x > 0.0f && c->body != nullptr) {
    // The centre and bounds are brought up to the owner's new place before the shield is added, so
    // it does not enter the collision list with stale bounds. An entry already in the list is
    // moved the same way.
    GetGridEntry().SetCollisionCenter(GetMatrix().ApplyTransform(VekVector3(c->body->GetMatrix().GetTranslation())));
    RecalculateAABB();
    if (!IsInCollisionList()) AddShieldToCollisionManager();
  }
}

void WeaponShield::EnterFire() {
  Weapon::EnterFire();
  mStateTimer = 0.0f;
  // Filling takes no time, so the limit is tiny and an ordinary frame passes it in one step.
  mStateTimeLimit = 0.0001f;
}

bool WeaponShield::UpdateFire(float dt) {
  // A timer still at 0 marks the first update of this shot. Adding dt below moves it on, so the
  // fill and its cost are not repeated while the trigger is held.
  if (mStateTimer == 0.0f) {
    if (GameObject* owner = OwnerObject()) {
      owner->SetMaxShield(Shield()->maxShield);
      owner->SetCurShield(Shield()->maxShield);
      owner->SetAddShield(Shield()->drainRate);
      owner->SetShieldActive(true);
    }
    mClipFill -= mCurClass->clipPerShot;
    mHeat += mCurClass->heatPerShot;
  }
  mStateTimer += dt;
  return Weapon::UpdateFire(dt);
}

bool WeaponShield::CheckFire() {
  // Unlimited shields do not use the fire state at all: Update reads their trigger as a toggle,
  // and no clip or heat is charged for it.
  if (mTrigger == nullptr || mOverheated || Unlimited()) return false;
  return TriggerAsksFire();
}

bool WeaponShield::FireDone() {
  return mStateTimer >= mStateTimeLimit && FireMayEnd();
}

static_assert(sizeof(WeaponShield) <= Weapon::kPoolBlockSize, "a shield fits a weapon pool block");
