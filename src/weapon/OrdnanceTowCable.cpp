/*
 * Simulates and draws a cable shot from a launcher at a walker. The shot flies as a bullet until
 * Collide either latches it to a permitted body or makes it fail; once attached, Update tests the
 * curve from the last attach point to the launcher for length and for new contacts, adding a point
 * per wrap. Filling all points trips the walker, while a bad contact, excess length or a lost
 * owner or walker makes the cable fall and fade. Points run from the first hold toward the
 * launcher; those on a body are kept in body space, with world copies for the moment the walker
 * goes.
 */
#include "weapon/OrdnanceTowCable.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "collision/CollisionManager.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionObject.h"
#include "core/VekRandom.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/PropertyValue.h"
#include "vehicle/EntityFlyer.h"
#include "vehicle/EntityWalker.h"
#include "weapon/Aimer.h"
#include "weapon/CableRibbon.h"
#include "weapon/WeaponTowCable.h"
#include "weapon/detail/PoolBlock.h"

namespace {

enum : uint32_t { kCableLength = 0xD9B746B2, kWrappedCableLength = 0xE4C659B4 };

constexpr uint8_t kCableColor[3] = {0, 0, 0};  // black; the alpha is the fade
constexpr float kLauncherTangent = -15.0f;     // times the aim direction
constexpr float kGravity = 9.8f;
constexpr float kFloorRayRise = 20.0f;
constexpr float kFloorRayLength = 512.0f;
constexpr float kNoFloor = -512.0f;
constexpr int32_t kFloorMask = 0x48;  // props, buildings and terrain
constexpr int kMinSamples = 2;
constexpr int kMaxSamples = 25;

// The world matrix of a walker's body; the walker's own without a collision model.
VekMatrix BodyWorld(GameObject* walker, int body) {
  const CollisionObject* collision = walker->GetCollisionObject();
  const CollisionModel* model = collision != nullptr ? collision->GetCollisionModel() : nullptr;
  if (model == nullptr) return walker->GetMatrix();
  return model->GetWorldMatrix(body, walker->GetMatrix(), collision->GetPose());
}

// The world position of a point; false for a body point without a walker.
bool WorldPoint(const TowCableAttachPoint& p, GameObject* walker, VekVector3& out) {
  if (p.mBody < 0) {
    out = p.mPoint;
    return true;
  }
  if (walker == nullptr) return false;
  out = BodyWorld(walker, p.mBody).ApplyTransform(p.mPoint);
  return true;
}

// Bit body of a 32-bit body mask; bodies outside 0..31 are never in it.
bool InMask(uint32_t mask, int body) { return body >= 0 && body < 32 && ((mask >> body) & 1u) != 0; }

uint32_t TowCableMask(const CollisionObject* collision) {
  // An object without a collision model yields an empty mask, so no body of it can hold a cable.
  const CollisionModel* model = collision != nullptr ? collision->GetCollisionModel() : nullptr;
  return model != nullptr ? model->GetCollisionMask(kCollisionTowCable).Get() : 0u;
}

EntityWalker* AsWalker(GameObject* object) {
  return object != nullptr && object->IsRtti(EntityWalker::rttiHashEntityWalker)
             ? static_cast<EntityWalker*>(object)
             : nullptr;
}

// Tells the owner, when it is a flyer, which walker its cable holds.
void TellFlyer(GameObject* owner, GameObject* walker) {
  if (owner != nullptr && owner->IsRtti(EntityFlyer::rttiHashEntityFlyer)) {
    static_cast<EntityFlyer*>(owner)->SetTowCableWalker(walker);
  }
}

// v moved toward target by at most step (target itself when nearer).
VekVector3 MoveToward(const VekVector3& v, const VekVector3& target, float step) {
  const VekVector3 d = target - v;
  // The length test also covers v equal to target, where the division below would be by zero.
  const float length = Length(d);
  return length <= step ? target : v + d * (step / length);
}

// v shortened by step, zero when no longer than step.
VekVector3 Shrink(const VekVector3& v, float step) {
  const float length = Length(v);
  return length <= step ? gVectorZero : v * ((length - step) / length);
}

// A tangent grown toward the fall tangent by dt (per second of length).
VekVector3 GrowToward(const VekVector3& v, const VekVector3& fall, float dt) {
  // Adds a piece of length dt along the fall tangent: with a fall length of 10 and dt 0.1, that is
  // a hundredth of it. The fall tangent itself is returned once v is long enough. A zero fall
  // tangent is returned there too for a positive dt, before the division.
  const float target = Length(fall);
  if (Length(v) + dt > target) return fall;
  return v + fall * (dt / target);
}

// True on the hosting side of a network game; the connect and destroy events are sent under this
// test, so play without a network sends none.
bool IsHostWorld() { return GameHooks::NetworkPlay() && !GameHooks::ClientWorld(); }

}  // namespace

// ---- definition ---------------------------------------------------------------------------

OrdnanceTowCableClass::OrdnanceTowCableClass(uint32_t typeId) : OrdnanceBulletClass(typeId) {}

OrdnanceTowCableClass::OrdnanceTowCableClass(OrdnanceTowCableClass* base, uint32_t typeId)
    : OrdnanceBulletClass(base, typeId),
      cableLength(base->cableLength),
      wrappedCableLength(base->wrappedCableLength) {}

OrdnanceClass* OrdnanceTowCableClass::Derive(uint32_t typeId) {
  return new (std::nothrow) OrdnanceTowCableClass(this, typeId);
}

Ordnance* OrdnanceTowCableClass::Build(const OrdnanceDesc& desc) { return OrdnanceTowCable::Create(this, desc); }

void OrdnanceTowCableClass::SetProperty(uint32_t hash, const char* value) {
  switch (hash) {
    case kCableLength: entity_detail::SetFloat(value, cableLength); return;
    case kWrappedCableLength: entity_detail::SetFloat(value, wrappedCableLength); return;
    default: OrdnanceBulletClass::SetProperty(hash, value); return;
  }
}

// ---- attach points ------------------------------------------------------------------------

void TowCableRenderObject::AddAttachPoint(int body, const VekVector3& point, const VekVector3& tangent) {
  // Takes the first free slot, which keeps the active points in one run from index 0, in order
  // from the first hold toward the launcher. When all slots are taken the call does nothing.
  for (TowCableAttachPoint& p : mPoints) {
    if (p.mActive) continue;
    p.mActive = true;
    p.mBody = body;
    p.mPoint = p.mAnchor = point;
    p.mTangentIn = p.mTangentOut = tangent;
    VekVector3 flat(tangent.x, 0.0f, tangent.z);
    const float length = Length(flat);
    // The tangent the point relaxes to when the cable falls: the horizontal part at length 10. For
    // example (3, 5, 4) becomes (6, 0, 8), and a vertical tangent becomes zero.
    p.mFallTangent = length > 0.0f ? flat * (10.0f / length) : flat;
    p.mFloor = p.mFallSpeed = 0.0f;
    return;
  }
}

int TowCableRenderObject::ActiveCount() const {
  // Stops at the first inactive slot. This equals the number of points because slots are filled
  // from the front and cleared all together.
  int n = 0;
  while (n < kMaxPoints && mPoints[n].mActive) ++n;
  return n;
}

void TowCableRenderObject::Clear() {
  for (TowCableAttachPoint& p : mPoints) p = TowCableAttachPoint();
}

void TowCableRenderObject::UpdateAttachPoints(float dt, GameObject* walker) {
  if (mState == kFailed) {
    // The cable drops from the launcher end: a point falls once the next one toward the
    // launcher falls faster than 4 m/s.
    float last = -5.0f;
    for (int i = kMaxPoints - 1; i >= 0; --i) {
      TowCableAttachPoint& p = mPoints[i];
      // Inactive slots leave last at its starting -5, so the active point nearest the launcher
      // falls at once. Each further point waits until the one before it has passed 4 m/s, which
      // takes about 0.41 s at 9.8 m/s per second.
      if (!p.mActive || last >= -4.0f) continue;
      p.mFallSpeed -= kGravity * dt;
      last = p.mFallSpeed;
      // The anchor falls freely and the point takes its height, but no lower than the floor. Once
      // the point is down, the anchor is set back to the point's height, so that it does not run
      // on far below the ground.
      p.mAnchor.y += dt * p.mFallSpeed;
      if (p.mPoint.y > p.mFloor) {
        p.mPoint.y = std::max(p.mAnchor.y, p.mFloor);
      } else {
        p.mAnchor.y = p.mPoint.y;
      }
      p.mTangentIn = GrowToward(p.mTangentIn, p.mFallTangent, dt);
      p.mTangentOut = GrowToward(p.mTangentOut, p.mFallTangent, dt);
      const bool onFloor = p.mPoint.y <= p.mFloor;
      // Sideways the point drifts back to its anchor at one unit per second; the two part while
      // the cable is attached, when the point slides over the body and the anchor stays.
      p.mPoint = MoveToward(p.mPoint, p.mAnchor, dt);
      // A point that reached its floor stays there: the pull toward the anchor, which falls
      // on below it, must not sink it into the ground.
      if (onFloor || p.mPoint.y < p.mFloor) p.mPoint.y = std::max(p.mPoint.y, p.mFloor);
    }
    return;
  }
  const EntityWalker* w = AsWalker(walker);
  if ((mState != kAttached && mState != kTripped) || w == nullptr) return;
  const float step = 30.0f * dt;
  // Starts at 1, so the first hold does not slide. For each later point the two tangents of the
  // segment leading to it shrink to zero, which pulls that segment straight.
  for (int i = 1; i < kMaxPoints && mPoints[i].mActive; ++i) {
    TowCableAttachPoint& p = mPoints[i];
    p.mTangentIn = Shrink(p.mTangentIn, step);
    mPoints[i - 1].mTangentOut = Shrink(mPoints[i - 1].mTangentOut, step);
    VekVector3 target = w->GetTowCableCollisionOffset(p.mBody);
    // Keeps the point's own height in body space, so the slide toward the walker's offset is
    // sideways only.
    target.y = p.mPoint.y;
    p.mPoint = MoveToward(p.mPoint, target, step);
  }
}

void TowCableRenderObject::Render(GameObject* walker, unsigned char, float fade, unsigned int) const {
  VekVector3 previous;
  if (!mPoints[0].mActive || !WorldPoint(mPoints[0], walker, previous)) return;
  for (int i = 1; i < kMaxPoints && mPoints[i].mActive; ++i) {
    VekVector3 point;
    if (!WorldPoint(mPoints[i], walker, point)) return;
    // A segment leaves the earlier point by its outgoing tangent and enters the later one by its
    // incoming tangent; the launcher curve takes over from the last point.
    const VekHermiteVector3 h(previous, point, mPoints[i - 1].mTangentOut, mPoints[i].mTangentIn, 1.0f);
    OrdnanceTowCable::RenderHermiteSegment(h, fade);
    previous = point;
  }
}

// ---- the cable ------------------------------------------------------------------------------

MemoryPool OrdnanceTowCable::sMemoryPool("OrdnanceTowCable");
pcVuvShader* OrdnanceTowCable::sShader = nullptr;
uint32_t OrdnanceTowCable::sTextureHash = 0;

void* OrdnanceTowCable::operator new(size_t size) {
  return weapon_detail::PoolBlock(sMemoryPool, uint32_t(sizeof(OrdnanceTowCable)), size);
}

OrdnanceTowCable* OrdnanceTowCable::Create(OrdnanceTowCableClass* definition, const OrdnanceDesc& desc) {
  // A full pool gives null, tested before anything is constructed, so callers must expect a shot
  // without a cable.
  if (sMemoryPool.GetInUse() >= sMemoryPool.GetCount()) return nullptr;
  auto* cable = new OrdnanceTowCable(definition, desc);
  cable->Register();
  return cable;
}

OrdnanceTowCable::OrdnanceTowCable(OrdnanceTowCableClass* definition, const OrdnanceDesc& desc)
    : OrdnanceBullet(definition, desc), mLaunchPoint(desc.position), mLaunchDirection(desc.direction) {
  if (desc.weapon != nullptr && desc.weapon->IsRtti(WeaponTowCable::rttiHashWeaponTowCable)) {
    mWeapon = static_cast<WeaponTowCable*>(desc.weapon);
  }
  // A cable is fired from the launcher's aimer; one fired without an aimer starts at the shot.
  if (mWeapon != nullptr && mWeapon->GetAimer() != nullptr) {
    mLaunchPoint = mWeapon->GetAimer()->GetFirePos();
    mLaunchDirection = mWeapon->GetAimer()->GetDir();
  }
}

OrdnanceTowCable::~OrdnanceTowCable() {
  GameObject* owner = mOwner.Get();
  // The weapon is a plain pointer, so it is touched only while its owner still exists. A cable
  // that has freed its launcher on failing or tripping has no weapon here, and sends no destroy
  // event.
  if (mWeapon != nullptr && owner != nullptr) {
    if (IsHostWorld() && sDestroyEvent != nullptr) sDestroyEvent(owner, mWeapon, kAllPlayers);
    WeaponTowCable* weapon = mWeapon;
    mWeapon = nullptr;
    weapon->SetOrdnance(nullptr);
  }
  mRenderObject.Clear();
}

GameObject* OrdnanceTowCable::GetOwnerObject() const { return mOwner.Get(); }
GameObject* OrdnanceTowCable::GetWalker() const { return mWalker.Get(); }

// The curve runs from the last attach point, or from the flying tip when there is none, to the
// launch point. Its end tangent points against the aim, because the cable is followed toward the
// launcher. WorldPoint writes nothing when it fails, so start then remains the tip.
VekHermiteVector3 OrdnanceTowCable::LauncherCurve() const {
  const int n = mRenderObject.ActiveCount();
  GameObject* walker = mWalker.Get();
  VekVector3 start = mPosition;
  VekVector3 tangent = gVectorZero;
  if (n > 0 && WorldPoint(mRenderObject.mPoints[n - 1], walker, start)) {
    tangent = mRenderObject.mPoints[n - 1].mTangentOut;
  }
  return VekHermiteVector3(start, mLaunchPoint, tangent, kLauncherTangent * mLaunchDirection, 1.0f);
}

// Adds up ten straight chords, which can come out slightly shorter than the true curve but never
// longer, apart from rounding.
float OrdnanceTowCable::CurveLength(const VekHermiteVector3& h) {
  float length = 0.0f;
  VekVector3 a = h.Evaluate(0.0f);
  for (int k = 0; k < 10; ++k) {
    const VekVector3 b = h.Evaluate(float(k + 1) / 10.0f);
    length += Length(b - a);
    a = b;
  }
  return length;
}

bool OrdnanceTowCable::PointInWorld(int i, VekVector3& out) const {
  return WorldPoint(mRenderObject.mPoints[i], mWalker.Get(), out);
}

bool OrdnanceTowCable::Collide(CollisionObject* object, const VekVector3& point, const VekVector3&, int body) {
  if (mClientShot) {
    // A client's own cable never latches: the host's connect event brings the one it shows.
    mDiscard = true;
    return false;
  }
  GameObject* walker = nullptr;
  if (InMask(TowCableMask(object), body)) {
    Entity* entity = object->GetEntity();
    if (entity != nullptr && entity->IsRtti(EntityWalker::rttiHashEntityWalker)) {
      walker = static_cast<EntityWalker*>(entity);
    }
  }
  if (walker == nullptr) {
    // The tip must become a point before the failure, which adds the launcher end after it:
    // together they form the two-point cable that falls.
    mRenderObject.AddAttachPoint(-1, mPosition, gVectorZero);
    TowCableFailure();
    CollisionManager::RemoveOrdnance(this);
    return false;
  }
  mRenderObject.mState = TowCableRenderObject::kAttached;
  mWalker = walker;
  mRenderObject.Clear();
  // Stored in body space, so the hold follows the body as the walker moves.
  const VekVector3 local = BodyWorld(walker, body).GetInverse().ApplyTransform(point);
  mRenderObject.AddAttachPoint(body, local, gVectorZero);
  // Known in the world from the latch on, so that a walker removed before the next turn leaves
  // the point where the cable took hold.
  CalculateWorldSpacePoints();
  CollisionManager::RemoveOrdnance(this);
  GameObject* owner = mOwner.Get();
  TellFlyer(owner, walker);
  if (IsHostWorld() && sConnectEvent != nullptr) {
    sConnectEvent(owner, mWeapon, Normalize(GetVelocity()), point, body, walker, kAllPlayers);
  }
  return false;
}

// Needs a weapon: callers test mWeapon first. The pointer is cleared before the weapon is told, so
// nothing reached from that call finds it still held here.
void OrdnanceTowCable::FreeLauncher() {
  WeaponTowCable* weapon = mWeapon;
  mWeapon = nullptr;
  weapon->SetOrdnance(nullptr);
}

bool OrdnanceTowCable::Update(float dt) {
  if (mDiscard) return false;
  TowCableRenderObject& ro = mRenderObject;
  GameObject* owner = mOwner.Get();
  if (owner == nullptr) {
    // A tripped cable is left alone when its owner goes, so that it can still bring the walker
    // down.
    if (ro.mState != TowCableRenderObject::kTripped) TowCableFailure();
  } else if (mWeapon != nullptr && mWeapon->GetAimer() != nullptr) {
    mLaunchPoint = mWeapon->GetAimer()->GetFirePos();
    mLaunchDirection = mWeapon->GetAimer()->GetDir();
  }
  if (ro.mState == TowCableRenderObject::kFlying) {
    const bool flying = OrdnanceBullet::Update(dt);
    // A predicted static hit is made inside the bullet's update: the cable then fails and
    // falls rather than vanish with the spent bullet.
    if (ro.mState != TowCableRenderObject::kFlying) return true;
    RecalculateCenterAndRadius();
    // In flight the straight distance to the launcher is measured. A shot that goes beyond the
    // cable length is simply spent, without the falling cable of a failure.
    if (Length(mLaunchPoint - mPosition) > Cable()->cableLength) return false;
    return flying;
  }
  RecalculateCenterAndRadius();
  GameObject* walker = mWalker.Get();
  if (walker == nullptr) {
    TowCableFailure();
  } else {
    // Kept every turn, so that a walker removed while alive leaves its points where they were.
    CalculateWorldSpacePoints();
  }
  const int n = ro.ActiveCount();
  ro.UpdateAttachPoints(dt, walker);
  // Runs on each turn in which the cable is tripped and the walker exists, starting the turn after
  // the trip, since the trip below returns at once.
  if (ro.mState == TowCableRenderObject::kTripped && walker != nullptr && n > 0) ApplyTripDamage(walker, n);
  if (ro.mState == TowCableRenderObject::kFailed) {
    mFailTime += dt;
    if (mFailTime > kFailLife) return false;
  }
  if (owner == nullptr || walker == nullptr || ro.mState != TowCableRenderObject::kAttached) return true;
  // All points in use means the cable is wound round far enough. The flyer and the weapon are
  // released here, but the cable itself lives on to deal the damage.
  if (n >= TowCableRenderObject::kMaxPoints) {
    ro.mState = TowCableRenderObject::kTripped;
    TellFlyer(owner, nullptr);
    if (mWeapon != nullptr) FreeLauncher();
    return true;
  }
  // A single point means latched but not yet wrapped, which has its own length limit.
  const float limit = n == 1 ? Cable()->cableLength : Cable()->wrappedCableLength;
  if (CurveLength(LauncherCurve()) > limit) {
    TowCableFailure();
    return true;
  }
  TestWraps(walker, n);
  return true;
}

void OrdnanceTowCable::ApplyTripDamage(GameObject* walker, int n) {
  // The damage point comes from the simulation generator, so that every machine picks the
  // same body and so the same damage multiplier.
  const int k = int(float(n - 1) * VekRandom::_Sim.GetFloat());
  const TowCableAttachPoint& p = mRenderObject.mPoints[k];
  DamageDesc damage = GetDamage();
  damage.damage = walker->GetMaxHealth();
  const VekVector3 direction =
      Normalize(p.mBody >= 0 ? BodyWorld(walker, p.mBody).ApplyRotation(p.mPoint) : p.mPoint);
  VekVector3 at;
  WorldPoint(p, walker, at);
  // The team damage scale is shared by all damage, so it is set to 1 for this one call and then
  // restored; otherwise the change would leak into later hits.
  const float saved = Damageable::GetTeamDamageScale();
  Damageable::SetTeamDamageScale(1.0f);
  walker->ApplyDamage(damage, direction, at, p.mBody, Damageable::kDamageAll);
  Damageable::SetTeamDamageScale(saved);
}

void OrdnanceTowCable::TestWraps(GameObject* walker, int n) {
  const EntityWalker* w = AsWalker(walker);
  const CollisionObject* collision = walker->GetCollisionObject();
  if (w == nullptr || collision == nullptr) return;
  const uint32_t mask = TowCableMask(collision);
  const VekHermiteVector3 h = LauncherCurve();
  const int lastBody = mRenderObject.mPoints[n - 1].mBody;
  const int beforeLast = n > 2 ? mRenderObject.mPoints[n - 2].mBody : -1;
  // Walks the curve from the last attach point toward the launcher in chords of a tenth. The first
  // contact that adds a point or fails the cable ends the test, so at most one wrap is added per
  // turn.
  for (float u = 0.0f; u < 1.0f; u += 0.1f) {
    const VekVector3 a = h.Evaluate(u);
    const VekVector3 b = h.Evaluate(u + 0.1f);
    const float length = Length(b - a);
    // Skips a chord without length, which would give no ray direction.
    if (!(length > 0.0f)) continue;
    VekVector3 normal;
    int body = -1;
    const float f = collision->RayHit(a, (b - a) * (1.0f / length), length, &normal, &body, false);
    if (!(f < 1.0f)) continue;
    // Touching a body outside the cable mask breaks the cable, even if a later chord would have
    // met a permitted one.
    if (!InMask(mask, body)) {
      TowCableFailure();
      return;
    }
    // The cable starts on this body, so meeting it again is no new wrap.
    if (body == lastBody) continue;
    // The walker judges the step from the last body to this one: positive adds a point, negative
    // fails the cable, and zero ignores the contact and tries the next chord.
    const int verdict = w->IsTowCableCollisionValid(body, lastBody, beforeLast);
    if (verdict > 0) {
      const VekVector3 contact = a + f * (b - a);
      const VekVector3 local = BodyWorld(walker, body).GetInverse().ApplyTransform(contact);
      // f is the fraction along the chord, so the curve parameter of the contact is u + 0.1 * f: u
      // 0.3 and f 0.5 give 0.35. Half the slope there becomes the new point's tangent.
      mRenderObject.AddAttachPoint(body, local, 0.5f * h.Derivative(u + 0.1f * f));
      return;
    }
    if (verdict < 0) {
      TowCableFailure();
      return;
    }
  }
}

void OrdnanceTowCable::TowCableFailure() {
  TowCableRenderObject& ro = mRenderObject;
  // Several paths may report a failure in the same turn; the first one does the work, and
  // repeating it would add another launcher end and free the weapon again.
  if (ro.mState == TowCableRenderObject::kFailed) return;
  CollisionManager::RemoveOrdnance(this);
  GameObject* owner = mOwner.Get();
  if (owner != nullptr && mWeapon != nullptr) {
    FreeLauncher();
    TellFlyer(owner, nullptr);
  }
  // The launcher end becomes a free point in world space. It is added before the world copies are
  // refreshed, and it is dropped if all slots are in use.
  ro.AddAttachPoint(-1, mLaunchPoint, kLauncherTangent * mLaunchDirection);
  if (mWalker.Get() != nullptr) CalculateWorldSpacePoints();
  for (TowCableAttachPoint& p : ro.mPoints) {
    if (!p.mActive) continue;
    if (p.mBody >= 0) {
      p.mBody = -1;
      // Lets go of the body. With the walker gone, the world copies are those of its last turn, so
      // the cable falls from where it hung.
      p.mPoint = p.mWorldPoint;
      p.mAnchor = p.mWorldAnchor;
    }
    CollisionObject* hit = nullptr;
    const float f = CollisionManager::RayHit(p.mPoint + VekVector3(0.0f, kFloorRayRise, 0.0f), -gVectorUnitY,
                                             kFloorRayLength, hit, nullptr, nullptr, 0, kFloorMask, true);
    // The ray starts 20 above the point and f is a fraction of 512. For a point at height 30 and f
    // 0.0625 the hit lies 32 below 50, so the floor is 18 plus the cable thickness. Without a hit
    // the point can fall to kNoFloor.
    p.mFloor =
        hit != nullptr && f < 1.0f ? p.mPoint.y + kFloorRayRise - kFloorRayLength * f + sCableThickness : kNoFloor;
  }
  ro.mState = TowCableRenderObject::kFailed;
}

// Refreshes the world copies from the body matrices; without a walker it returns early and the
// last copies stand, which the failure relies on.
void OrdnanceTowCable::CalculateWorldSpacePoints() {
  GameObject* walker = mWalker.Get();
  if (walker == nullptr) return;
  for (TowCableAttachPoint& p : mRenderObject.mPoints) {
    if (!p.mActive) continue;
    if (p.mBody < 0) {
      p.mWorldPoint = p.mPoint;
      p.mWorldAnchor = p.mAnchor;
      continue;
    }
    const VekMatrix world = BodyWorld(walker, p.mBody);
    p.mWorldPoint = world.ApplyTransform(p.mPoint);
    p.mWorldAnchor = world.ApplyTransform(p.mAnchor);
  }
}

void OrdnanceTowCable::RecalculateCenterAndRadius() {
  GameObject* owner = mOwner.Get();
  const int state = mRenderObject.mState;
  // In the other states the last sphere is kept.
  if (owner == nullptr || (state != TowCableRenderObject::kFlying && state != TowCableRenderObject::kAttached)) {
    return;
  }
  const CollisionObject* own = owner->GetCollisionObject();
  const VekVector3 cA =
      own != nullptr ? own->GetGridEntry().GetCollisionCenter() : owner->GetMatrix().GetTranslation();
  const float rA = own != nullptr ? own->GetGridEntry().GetCollisionRadius() : 0.0f;
  VekVector3 cB = mPosition;
  float rB = GetRenderRadius();
  GameObject* walker = mWalker.Get();
  if (const CollisionObject* wc = walker != nullptr ? walker->GetCollisionObject() : nullptr) {
    cB = wc->GetGridEntry().GetCollisionCenter();
    rB = wc->GetGridEntry().GetCollisionRadius();
  }
  const VekVector3 d = Normalize(cA - cB);
  if (SquaredLength(d) >= 0.0001f) {
    // Spans the far sides of both spheres. With centres at 0 and -10 on one axis and radii 2 and
    // 1, the ends are 2 and -11, giving radius 6.5 and centre -4.5.
    const VekVector3 e1 = cA + rA * d;
    const VekVector3 e2 = cB - rB * d;
    SetRenderRadius(Length(e1 - e2) / 2.0f);
    SetRenderPos((e1 + e2) * 0.5f);
  } else {
    // Centres that coincide give no direction, so the larger of the two spheres is used.
    SetRenderRadius(std::max(rA, rB));
    SetRenderPos(cA);
  }
}

// ---- drawing --------------------------------------------------------------------------------

void OrdnanceTowCable::Render(unsigned char phase, float fade, unsigned int flags) {
  GameObject* owner = mOwner.Get();
  GameObject* walker = mWalker.Get();
  const int state = mRenderObject.mState;
  if (owner != nullptr && (state == TowCableRenderObject::kFlying || state == TowCableRenderObject::kAttached)) {
    // The launch point rides with the flyer's drawn (smoothed) position.
    const VekVector3 p1 =
        owner->GetSmoothedMatrix().ApplyTransform(owner->GetMatrix().GetInverse().ApplyTransform(mLaunchPoint));
    VekHermiteVector3 h;
    if (walker == nullptr) {
      h.Set(mPosition, p1, gVectorZero, kLauncherTangent * mLaunchDirection, 1.0f);
    } else {
      const int n = mRenderObject.ActiveCount();
      if (n >= TowCableRenderObject::kMaxPoints || n == 0) return;  // about to trip
      VekVector3 start;
      if (!PointInWorld(n - 1, start)) return;
      h.Set(start, p1, mRenderObject.mPoints[n - 1].mTangentOut, kLauncherTangent * mLaunchDirection, 1.0f);
    }
    RenderHermiteSegment(h, fade);
  }
  if (state != TowCableRenderObject::kFlying) {
    // Falls linearly to zero at kFailLife; one second before the end the factor is 0.5.
    const float alpha = mFailTime > kFadeStart ? fade * (kFailLife - mFailTime) * 0.5f : fade;
    mRenderObject.Render(walker, phase, alpha, flags);
  }
}

void OrdnanceTowCable::RenderHermiteSegment(const VekHermiteVector3& h, float fade) {
  // One sample for every two units of length, so a length of 20 gives 10. The lower bound of 2
  // keeps n - 1 from being zero, and the upper one matches the arrays below.
  const int n = std::clamp(int(CurveLength(h) * 0.5f), kMinSamples, kMaxSamples);
  const float step = 1.0f / float(n - 1);
  VekVector3 points[kMaxSamples];
  VekVector3 tangents[kMaxSamples];
  VekBox box(3.4028235e38f, 3.4028235e38f, 3.4028235e38f, -3.4028235e38f, -3.4028235e38f, -3.4028235e38f);
  int count = 0;
  // The half step of margin keeps rounding in u from dropping the last sample, and the count test
  // keeps it from writing past the arrays.
  for (float u = 0.0f; u < 1.0f + step / 2.0f && count < n; u += step) {
    const VekVector3 p = h.Evaluate(u);
    points[count] = p;
    tangents[count] = h.Derivative(u);
    box.min = VekVector3(std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z));
    box.max = VekVector3(std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z));
    ++count;
  }
  const VekVector3 widen(sCableThickness, sCableThickness, sCableThickness);
  box.min = box.min - widen;
  box.max = box.max + widen;

  CableRibbon ribbon;
  ribbon.Begin(box);
  const VekVector3 view = CableRibbon::ViewDirection();
  // Clamped before narrowing: a fade of 1.2 gives 306, which would otherwise wrap to 50.
  const uint8_t alpha = uint8_t(std::clamp(int(fade * 255.0f), 0, 255));
  for (int k = 0; k < count; ++k) {
    // Perpendicular to both the view and the cable, so the flat ribbon faces the camera. Where the
    // cable runs along the view the product vanishes, and the camera's Y axis stands in.
    VekVector3 side = CrossProduct(view, tangents[k]);
    const float length = Length(side);
    side = length < 0.0001f ? CableRibbon::CameraY() : side * (1.0f / length);
    // Even samples use the first pair of texture coordinates and odd ones the second, so the
    // texture alternates along the cable.
    const CableRibbon::TexCoord* uv = &CableRibbon::kTexCoords[(k & 1) * 2];
    ribbon.Add(points[k] + sCableThickness * side, uv[0], kCableColor, alpha);
    ribbon.Add(points[k] - sCableThickness * side, uv[1], kCableColor, alpha);
  }
  CableRibbon::Submit(ribbon, sShader);
}

void OrdnanceTowCable::PlatformInit() {
  // Kept in a static because the shader is created from its address, not from a local copy.
  sTextureHash = VekHash("white").Get();
  CableRibbon::ReleaseShader(sShader);  // a second set-up replaces the shader
  sShader = CableRibbon::CreateShader(&sTextureHash);
}

void OrdnanceTowCable::PlatformCleanup() { CableRibbon::ReleaseShader(sShader); }
