/*
 * Runs a grappling hook as a small state machine on top of a bullet. Collide latches the hook onto
 * static or rigid objects and sends it back from others. Update waits out the latch delay, changes
 * to pulling, and ends the hook once the owner is close or the trigger value turns negative. While
 * pulling, the hook's velocity is the soldier's: Update aims it along the cable and MoveSoldier
 * applies it. Latching takes the soldier out of collision and Release puts it back. Render draws
 * the cable from the hook to the hand.
 */
#include "weapon/OrdnanceGrapplingHook.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "collision/CollisionManager.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionObject.h"
#include "core/VekMath.h"
#include "entity/EntitySoldier.h"
#include "entity/GameObject.h"
#include "weapon/Aimer.h"
#include "weapon/CableRibbon.h"

namespace {

enum : uint32_t { kSoldierAnimation = 0x5F0CE10D };

constexpr uint8_t kCableColor[3] = {204, 204, 204};  // light grey; the alpha is the fade
constexpr float kTwoPi = 6.28318530717959f;
constexpr float kPi = 3.14159265358979f;
constexpr int kMinSegments = 2;
constexpr int kMaxSegments = 80;

// Accepts null, so callers can pass an owner that may be gone.
bool IsSoldier(const GameObject* object) {
  return object != nullptr && object->IsRtti(EntitySoldier::rttiHashEntitySoldier);
}

}  // namespace

// ---- definition ---------------------------------------------------------------------------

OrdnanceGrapplingHookClass::OrdnanceGrapplingHookClass(uint32_t typeId) : OrdnanceBulletClass(typeId) {}

OrdnanceGrapplingHookClass::OrdnanceGrapplingHookClass(OrdnanceGrapplingHookClass* base, uint32_t typeId)
    : OrdnanceBulletClass(base, typeId) {}

OrdnanceClass* OrdnanceGrapplingHookClass::Derive(uint32_t typeId) {
  return new (std::nothrow) OrdnanceGrapplingHookClass(this, typeId);
}

Ordnance* OrdnanceGrapplingHookClass::Build(const OrdnanceDesc& desc) {
  return Ordnance::BuildIn<OrdnanceGrapplingHook>(this, desc);
}

void OrdnanceGrapplingHookClass::SetProperty(uint32_t hash, const char* value) {
  if (hash == kSoldierAnimation) {
    pilotAnimation = VekTEMPHash(value);
    return;
  }
  OrdnanceBulletClass::SetProperty(hash, value);
}

// ---- the hook -------------------------------------------------------------------------------

pcVuvShader* OrdnanceGrapplingHook::sShader = nullptr;
uint32_t OrdnanceGrapplingHook::sTextureHash = 0;
// Calls into the soldier code. Each entry may be null and is tested before use.
OrdnanceGrapplingHook::SoldierCalls OrdnanceGrapplingHook::sSoldier;

OrdnanceGrapplingHook::OrdnanceGrapplingHook(OrdnanceGrapplingHookClass* definition, const OrdnanceDesc& desc)
    : OrdnanceBullet(definition, desc) {
  // Only a hook launcher with a trigger holds a hook; any other weapon's hook has no launcher.
  if (desc.weapon != nullptr && desc.weapon->IsRtti(WeaponGrapplingHook::rttiHashWeaponGrapplingHook) &&
      desc.weapon->GetTrigger() != nullptr) {
    mWeapon = static_cast<WeaponGrapplingHook*>(desc.weapon);
  }
  GameObject* owner = mOwner.Get();
  if (mWeapon != nullptr && owner != nullptr) {
    // Kept in the owner's space so that Render can find the hand again after the owner has moved
    // or turned.
    mLocalFirePoint = owner->GetMatrix().GetInverse().ApplyTransform(FirePoint());
  }
  if (mWeapon == nullptr) mState = kReeling;  // nothing to pull: it goes back and ends
  if (IsSoldier(owner) && sSoldier.setGrapplingHook != nullptr) sSoldier.setGrapplingHook(owner, this);
}

OrdnanceGrapplingHook::~OrdnanceGrapplingHook() {
  GameObject* owner = mOwner.Get();
  if (owner != nullptr && mWeapon != nullptr) {
    if (IsSoldier(owner)) {
      if (sSoldier.setStateTime != nullptr) sSoldier.setStateTime(owner, -1.0f);
      if (sSoldier.setGrapplingHook != nullptr) sSoldier.setGrapplingHook(owner, nullptr);
    }
    mWeapon->SetOrdnance(nullptr);
    mWeapon = nullptr;
  }
}

GameObject* OrdnanceGrapplingHook::GetTarget() const { return mTarget.Get(); }

// Null for an owner that is not a soldier as well as for no owner, so Collide and Release leave
// other owners' collision alone.
GameObject* OrdnanceGrapplingHook::Soldier() const {
  GameObject* owner = mOwner.Get();
  return IsSoldier(owner) ? owner : nullptr;
}

// Falls back from the aimer to the owner's position, then to the hook itself, where the cable has
// no length.
VekVector3 OrdnanceGrapplingHook::FirePoint() const {
  if (mWeapon != nullptr && mWeapon->GetAimer() != nullptr) return mWeapon->GetAimer()->GetFirePos();
  GameObject* owner = mOwner.Get();
  return owner != nullptr ? owner->GetMatrix().GetTranslation() : mPosition;
}

// A missing launcher or trigger reads as 0. Update ends the hook only on negative values, so their
// absence does not count as letting go.
int OrdnanceGrapplingHook::TriggerValue() const {
  const int8_t* trigger = mWeapon != nullptr ? mWeapon->GetTrigger() : nullptr;
  return trigger != nullptr ? *trigger : 0;
}

bool OrdnanceGrapplingHook::Collide(CollisionObject* object, const VekVector3& point, const VekVector3&,
                                    int body) {
  const CollisionObjectType type = object->GetCollisionType();
  if (type == kCollisionStatic || type == kCollisionRigid) {
    mState = kLatched;
    mPosition = point;  // the hook holds where it struck
    // Cleared first, so that a surface without a game object or model leaves mTargetBody at -1.
    // Update then keeps the hook where it struck and does not try to follow a body.
    mTarget = nullptr;
    mTargetBody = -1;
    GameObject* target = object->GetGameObject();
    const CollisionModel* model = object->GetCollisionModel();
    // A target without a collision model is held like one without a game object: the hook
    // stays where it struck.
    if (target != nullptr && model != nullptr) {
      mTarget = target;
      mTargetBody = body;
      const VekMatrix w = model->GetWorldMatrix(body, target->GetMatrix(), object->GetPose());
      // The strike point is stored in the body's own space. Update multiplies it by the body's
      // current matrix, so the hook follows a target that moves, turns or changes pose.
      mLocalHitPoint = w.GetInverse().ApplyTransform(point);
    }
    CollisionManager::RemoveOrdnance(this);
    ClearDying();
    mUseLifeSpan = false;
    mLifeLeft = kHeldLife;
    // The pull runs at half the flight speed: a hook that flew at 40 pulls at 20. Update keeps
    // this length when it turns the velocity.
    SetVelocity(GetVelocity() * 0.5f);
    if (GameObject* soldier = Soldier()) {
      CollisionObject* collision = soldier->GetCollisionObject();
      // The soldier leaves the collision list for the length of the pull; Release adds it again.
      if (collision != nullptr && collision->IsInCollisionList()) collision->RemoveFromCollisionManager();
    }
    return false;
  }
  // ReelBack reverses the velocity, so a second call during the return would send the hook outward
  // again.
  if (mState != kReeling) ReelBack();
  return false;
}

// Starts the way home: the same speed in the opposite direction, with the life span switched off
// so that the flight's remaining time no longer counts.
void OrdnanceGrapplingHook::ReelBack() {
  mState = kReeling;
  CollisionManager::RemoveOrdnance(this);
  SetVelocity(-GetVelocity());
  ClearDying();
  mUseLifeSpan = false;
  mLifeLeft = kHeldLife;
}

void OrdnanceGrapplingHook::Release() {
  GameObject* soldier = Soldier();
  if (soldier == nullptr) return;
  if (CollisionObject* collision = soldier->GetCollisionObject()) {
    // Release may find the soldier still listed, so it is removed before the soft add to avoid a
    // second entry.
    if (collision->IsInCollisionList()) collision->RemoveFromCollisionManager();
    collision->AddSoftToCollisionManager();
  }
  soldier->SetVelocity(gVectorZero);
  // Soldier() has already checked the type, which makes this cast valid.
  static_cast<EntitySoldier*>(soldier)->Stand(false);
}

// Returns false to end the hook. The hook's position and velocity are brought up to date before
// the state is examined, so the distance tests below use where the held body is now.
bool OrdnanceGrapplingHook::Update(float dt) {
  GameObject* owner = mOwner.Get();
  if (owner == nullptr) return false;
  // Render needs this step to place the hand ahead by one pull.
  mLastTime = dt;
  GameObject* target = mTarget.Get();
  if (mTargetBody >= 0 && target != nullptr) {
    // The hook rides on the body it holds; the pull keeps its speed, re-aimed along the cable.
    const CollisionObject* collision = target->GetCollisionObject();
    const CollisionModel* model = collision != nullptr ? collision->GetCollisionModel() : nullptr;
    if (model != nullptr) {
      mPosition = model->GetWorldMatrix(mTargetBody, target->GetMatrix(), collision->GetPose())
                      .ApplyTransform(mLocalHitPoint);
    }
    SetVelocity(Length(GetVelocity()) * Normalize(mPosition - FirePoint()));
  }
  if (IsSoldier(owner) && sSoldier.setStateTime != nullptr) sSoldier.setStateTime(owner, 1.0f);
  switch (mState) {
    // This state returns without the bullet's Update: the hook stays on its hold and the soldier
    // moves instead.
    case kPulling: {
      if (TriggerValue() >= 0) {
        const CollisionObject* collision = owner->GetCollisionObject();
        const VekVector3 c = collision != nullptr ? collision->GetGridEntry().GetCollisionCenter()
                                                  : owner->GetMatrix().GetTranslation();
        const float r = collision != nullptr ? collision->GetGridEntry().GetCollisionRadius() : 0.0f;
        // Height is ignored, so a hook straight overhead counts as reached. With a collision
        // radius of 0.5 the pull ends inside 1 m.
        if (LengthXZ(mPosition - c) >= 2.0f * r) return true;
      }
      Release();
      return false;
    }
    case kReeling:
      // The hook is home when this turn's travel would cover the remaining distance: at speed 40
      // and a step of 0.05 that is under 2 m. Testing before the move keeps it from flying past
      // the hand.
      if (mWeapon == nullptr || Length(FirePoint() - mPosition) < dt * Length(GetVelocity())) return false;
      break;
    case kLatched:
      mLatchDelay -= dt;
      // The turn that uses up the delay still returns here, so pulling begins with the next
      // Update.
      if (mLatchDelay < 0.0f) mState = kPulling;
      return true;
    default: break;
  }
  if (mTargetBody >= 0 && target == nullptr) return false;
  if (TriggerValue() < 0) return false;
  const bool flying = OrdnanceBullet::Update(dt);
  // A bullet that runs out in flight turns back here and does not end. While reeling the result is
  // ignored, and the arrival test above ends the hook.
  if (!flying && mState == kFlying) ReelBack();
  // A negative value marks the life as not yet taken. It is recorded once, after the first bullet
  // update, and Render divides by it to flatten the wave.
  if (mInitialLife < 0.0f) mInitialLife = mLifeLeft;
  return true;
}

void OrdnanceGrapplingHook::MoveSoldier(GameObject* soldier, float dt) {
  if (soldier == nullptr) return;
  if (mState == kPulling) {
    VekMatrix m = soldier->GetMatrix();
    // At a pull speed of 20 and a step of 0.05 the soldier moves 1 m.
    m.SetTranslation(m.GetTranslation() + GetVelocity() * dt);
    if (sSoldier.setPosition != nullptr) sSoldier.setPosition(soldier, m.GetTranslation());
    if (Controllable* seat = soldier->GetControllable()) {
      // The seat gets the same moved matrix as the soldier, so the pilot's pose and the soldier's
      // position agree.
      seat->SetPilotInfo(m, gVectorZero, Hook()->pilotAnimation, true, -1.0f, -1.0f, -1.0f, dt);
    }
  }
  // Cleared in every state, not just while pulling, so the soldier's own velocity does not add to
  // the hook's movement.
  soldier->SetVelocity(gVectorZero);
}

// ---- drawing --------------------------------------------------------------------------------

void OrdnanceGrapplingHook::Render(unsigned char, float fade, unsigned int) {
  GameObject* owner = mOwner.Get();
  if (owner == nullptr) return;
  const VekVector3 x = CableRibbon::CameraX();
  const VekVector3 h = mPosition;
  VekVector3 k = owner->GetMatrix().ApplyTransform(mLocalFirePoint);
  if (mState == kPulling) k = k + GetVelocity() * mLastTime;  // where the pull takes the hand
  VekVector3 d = k - h;
  // The double cross product keeps the part of world up that is at right angles to the cable, so
  // the wave swings in the cable's vertical plane.
  const VekVector3 side = Normalize(CrossProduct(CrossProduct(d, gVectorUnitY), d));
  const float length = Length(d);
  if (length < 0.0001f) return;
  d = d * (1.0f / length);
  // Eight segments per metre give eight steps per wave. The cap is reached at 10 m; a 20 m cable
  // gets four steps per wave. A very short cable still gets two segments.
  const int n = std::clamp(int(8.0f * length), kMinSegments, kMaxSegments);
  // Nothing is drawn until Update has recorded the initial life, which also keeps the division
  // below away from zero.
  if (mInitialLife < 0.0001f) return;
  const VekVector3 widen(1.0f, 1.0f, 1.0f);
  // The margin of 1 m on each side keeps a level cable's box from being flat and leaves room for
  // the wave.
  const VekBox box(VekVector3(std::min(h.x, k.x), std::min(h.y, k.y), std::min(h.z, k.z)) - widen,
                   VekVector3(std::max(h.x, k.x), std::max(h.y, k.y), std::max(h.z, k.z)) + widen);
  CableRibbon ribbon;
  ribbon.Begin(box);
  const uint8_t alpha = uint8_t(std::clamp(int(fade * 255.0f), 0, 255));
  const bool wobble = mState == kFlying;
  const float step = length / float(n);
  for (int i = 0; i <= n; ++i) {
    const float along = float(i) * step;
    // The last point is the hand itself, so rounding in the steps cannot leave a gap there.
    VekVector3 p = i == n ? k : h + along * d;
    if (wobble) {
      // A wave of 1 m along the cable, zero at both ends, flattening as the hook's life runs out.
      p = p + side * ((mLifeLeft / mInitialLife) * VekMath::Sin(kTwoPi * along) *
                      VekMath::Sin(kPi * float(i) / float(n)));
    }
    // Even points take texture coordinates 0 and 1, odd points 2 and 3, so the texture alternates
    // from one segment to the next.
    const CableRibbon::TexCoord* uv = &CableRibbon::kTexCoords[(i & 1) * 2];
    // The two vertices are moved apart along the camera's X, which gives the ribbon its width on
    // screen.
    ribbon.Add(p + sCableThickness * x, uv[0], kCableColor, alpha);
    ribbon.Add(p - sCableThickness * x, uv[1], kCableColor, alpha);
  }
  CableRibbon::Submit(ribbon, sShader);
}

void OrdnanceGrapplingHook::PlatformInit() {
  CableRibbon::ReleaseShader(sShader);  // a second set-up replaces the shader
  sShader = CableRibbon::CreateShader(&sTextureHash);
}

void OrdnanceGrapplingHook::PlatformCleanup() { CableRibbon::ReleaseShader(sShader); }

// ---- launcher -------------------------------------------------------------------------------

WeaponClass* WeaponGrapplingHookClass::Derive(uint32_t typeId) {
  // Returns null when memory runs out, so the caller has to test the result.
  return new (std::nothrow) WeaponGrapplingHookClass(this, typeId);
}

Weapon* WeaponGrapplingHookClass::Build(const WeaponDesc& desc) {
  // Checked at compile time: a field that makes the launcher larger than a pool block stops the
  // build.
  static_assert(sizeof(WeaponGrapplingHook) <= Weapon::kPoolBlockSize, "a hook launcher fits a weapon block");
  return new WeaponGrapplingHook(this, desc);
}
