/*
 * Runs a charge through three conditions: flight, rest and riding on a body. Collide sorts each
 * contact by collision type and hands solid ones to Stick or Bounce; both may end by taking the
 * charge off the collision list and starting its fuse. The stick record is the shared state: while
 * it is held, Update and Render place the charge from the body, and without it the charge moves as
 * a shell. Records come from a limited pool, so each one must be given back, by the destructor or
 * when it has gone stale.
 */
#include "weapon/OrdnanceSticky.h"

#include <algorithm>
#include <new>

#include "ai/AIUtil.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionObject.h"
#include "collision/CollisionObjectType.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/PropertyValue.h"
#include "render/VuvModel.h"
#include "weapon/StickInfo.h"

namespace {

enum : uint32_t {
  kStickAll = 0xD3913CC2, kFuseOnContact = 0x0D0CDE2B, kUprightInFlight = 0xDB873344, kWaterSound = 0x2297E47D,
  kFoliageSound = 0xB8C524F1, kContactSound = 0xEDC6251A,
};

// Pairs the hash of a property name with the bit it switches in stickMask.
struct StickBit {
  uint32_t key;
  uint32_t bit;
};
const StickBit kStickBits[] = {
    {0x01E9CAEA, 1u << 0},  // StickPerson
    {0xD1B49B73, 1u << 1},  // StickAnimal
    {0x3B3F45B7, 1u << 2},  // StickDroid
    {0x9B4AF9ED, 1u << 3},  // StickVehicle
    {0x7449C0B3, 1u << 4},  // StickBuilding
    {0xAD9C5FA5, 1u << 5},  // StickBuildingDead
    {0xA8A2AFF4, 1u << 6},  // StickBuildingUnbuilt
    {0x95706D30, OrdnanceStickyClass::kStickTerrain},  // StickTerrain
};

constexpr float kRayLead = 0.1f;
constexpr float kWaterSinkSpeed = 0.2f;
// A bounce: friction against the impact speed, and the rebound.
constexpr float kBounceFriction = 1.15f * 1.37f;
constexpr float kRebound = 0.37f;

}  // namespace

OrdnanceStickyClass::OrdnanceStickyClass(OrdnanceStickyClass* base, uint32_t typeId)
    : OrdnanceShellClass(base, typeId),
      waterSound(base->waterSound),
      foliageSound(base->foliageSound),
      contactSound(base->contactSound),
      fuseOnContact(base->fuseOnContact),
      uprightInFlight(base->uprightInFlight),
      stickMask(base->stickMask) {}

OrdnanceClass* OrdnanceStickyClass::Derive(uint32_t typeId) {
  return new (std::nothrow) OrdnanceStickyClass(this, typeId);
}

Ordnance* OrdnanceStickyClass::Build(const OrdnanceDesc& desc) {
  return Ordnance::BuildIn<OrdnanceSticky>(this, desc);
}

void OrdnanceStickyClass::SetProperty(uint32_t hash, const char* value) {
  for (const StickBit& b : kStickBits) {
    if (b.key != hash) continue;
    // Starts as false, so a value that SetFlag does not act on clears the bit.
    bool on = false;
    entity_detail::SetFlag(value, on);
    stickMask = on ? (stickMask | b.bit) : (stickMask & ~b.bit);
    return;
  }
  switch (hash) {
    case kStickAll: {
      bool on = false;
      entity_detail::SetFlag(value, on);
      // Replaces the whole mask, terrain bit included. Property order therefore matters: a single
      // stick key set earlier is lost, while one set later adjusts the result.
      stickMask = on ? 0xFFFFFFFFu : 0u;
      return;
    }
    case kFuseOnContact: entity_detail::SetFlag(value, fuseOnContact); return;
    case kUprightInFlight: entity_detail::SetFlag(value, uprightInFlight); return;
    case kWaterSound: waterSound.SetID(value); return;
    case kFoliageSound: foliageSound.SetID(value); return;
    case kContactSound: contactSound.SetID(value); return;
    default: OrdnanceShellClass::SetProperty(hash, value); return;
  }
}

OrdnanceSticky::OrdnanceSticky(OrdnanceStickyClass* definition, const OrdnanceDesc& desc)
    : OrdnanceShell(definition, desc) {
  // With fuseOnContact the life span does not count at launch. Water, coming to rest and sticking
  // switch it on; a bounce that leaves the charge moving does not.
  mUseLifeSpan = !Sticky()->fuseOnContact;
}

OrdnanceSticky::~OrdnanceSticky() { StickInfo::Give(mStickInfo); }

void OrdnanceSticky::Unlist() {
  // A link without an owner means the charge is not listed, so repeated calls do nothing.
  if (mCollisionLink.GetOwner() != nullptr) CollisionManager::RemoveOrdnance(this);
}

GameObject* OrdnanceSticky::StuckObject() {
  if (mStickInfo == nullptr) return nullptr;
  if (mStickInfo->IsStale()) {
    StickInfo::Give(mStickInfo);
    mStickInfo = nullptr;
    return nullptr;
  }
  return mStickInfo->mObject.Get();
}

void OrdnanceSticky::SoundEvent() {
  AIUtil::GrenadeAlert(mPosition, mOwner.Get(), &mContactTime, &mLastAlertTime);
}

bool OrdnanceSticky::CheckCollision() { return TestSegment(kRayLead); }

bool OrdnanceSticky::Collide(CollisionObject* object, const VekVector3& point, const VekVector3& normal,
                             int body) {
  const OrdnanceStickyClass* c = Sticky();
  // Keeps the earliest time: the field starts at kNoContact, and later contacts have a larger
  // mission time.
  mContactTime = std::min(mContactTime, GameHooks::MissionTime());
  const CollisionObjectType type = object->GetCollisionType();
  if (type == kCollisionWater) {
    mVelocity = VekVector3(0.0f, -kWaterSinkSpeed, 0.0f);
    c->waterSound.Play(&point, nullptr, false, true);
    mUseLifeSpan = true;
    return false;
  }
  // Leaves count as a contact for the AI warnings, but they neither start the fuse nor alter the
  // flight.
  if (type == kCollisionLeafPatch) {
    c->foliageSound.Play(&point, nullptr, false, true);
    return false;
  }
  c->contactSound.Play(&point, nullptr, false, true);
  bool allowed = false;
  if (type == kCollisionTerrain) {
    allowed = (c->stickMask & OrdnanceStickyClass::kStickTerrain) != 0;
  } else if (GameObject* target = object->GetGameObject()) {
    const int category = target->GetTargetCategory();
    // The range is tested before the shift, because shifting by a negative count or by 32 and more
    // is undefined.
    allowed = category >= 0 && category < 32 && (c->stickMask & (1u << category)) != 0;
    const float speed = Length(mVelocity);
    const VekVector3 d = speed > 0.0f ? mVelocity * (1.0f / speed) : VekVector3(0.0f, 0.0f, 1.0f);
    target->ApplyDamage(GetDamage(), d, point, body, Damageable::kDamageAll);
  }
  if (!allowed || StickInfo::PoolFull()) {
    Bounce(point, normal);
  } else {
    Stick(object, point, normal, body);
  }
  return false;
}

void OrdnanceSticky::Bounce(const VekVector3& point, const VekVector3& normal) {
  if (mBounceCount < kRestBounces) {
    // d is the speed along the normal, negative when moving in. Velocity (10, -4, 0) on a floor
    // gives d = -4 and a slide of 10; s is 4 * 1.5755 / 10 = 0.63, so 3.7 of the slide remains,
    // and the rebound adds 0.37 * 4 = 1.48 upward.
    const float d = DotProduct(mVelocity, normal);
    if (d >= 0.0f) {
      mBounceCount = kRestBounces;  // moving away from the surface
    } else {
      mPosition = point + normal * 0.1f;
      mVelocity = mVelocity - normal * d;
      const float slide = Length(mVelocity);
      const float s = slide > 0.0f ? std::min(1.0f, -d * kBounceFriction / slide) : 1.0f;
      mVelocity = mVelocity - mVelocity * s;
      mVelocity = mVelocity - normal * (kRebound * d);
      // Only bounces that end slower than 1 are counted, so a fast charge may bounce more than
      // kRestBounces times before it rests.
      if (SquaredLength(mVelocity) < 1.0f) ++mBounceCount;
    }
  }
  if (mBounceCount >= kRestBounces) {
    Unlist();
    mGravity = 0.0f;
    mVelocity = VekVector3(0.0f, 0.0f, 0.0f);
    mUseLifeSpan = true;
  }
}

void OrdnanceSticky::Stick(CollisionObject* object, const VekVector3& point, const VekVector3& normal, int body) {
  StickInfo* record = StickInfo::Take();
  if (record == nullptr) {
    Bounce(point, normal);
    return;
  }
  // The contact frame: the normal as its third axis; a floor or ceiling takes Z as reference.
  const VekVector3 n = Normalize(normal);
  const VekVector3 reference =
      SquaredLength(CrossProduct(normal, gVectorUnitY)) < 0.0001f ? gVectorUnitZ : gVectorUnitY;
  const VekVector3 x = Normalize(CrossProduct(reference, normal));
  const VekVector3 y = CrossProduct(n, x);
  VekMatrix frame(x, y, n, point);
  mStickInfo = record;
  record->mObject = object->GetGameObject();
  record->mCollision = object;
  if (object->GetCollisionModel() != nullptr) {
    record->mBody = body;
    // Moves the contact frame from world into body space, so that the stored position and rotation
    // stay fixed while the body moves. Without a collision model the frame is kept as built.
    frame = frame * record->BodyMatrix().GetInverseFast();
  }
  record->mLocalPosition = VekVector3(frame.GetTranslation());
  frame.SetTranslation(VekVector3(0.0f, 0.0f, 0.0f));
  record->mLocalRotation = VekQuaternion(frame);
  mPosition = point + normal * 0.01f;
  mVelocity = VekVector3(0.0f, 0.0f, 0.0f);
  Unlist();
  mUseLifeSpan = true;
}

bool OrdnanceSticky::Update(float dt) {
  // False until a contact has been noted, and also at the very mission time of that contact, so
  // warnings begin on a later turn.
  if (GameHooks::MissionTime() > mContactTime) SoundEvent();
  StuckObject();  // a record whose object has gone is given back: the charge falls
  if (mStickInfo == nullptr) return OrdnanceShell::Update(dt);
  mOldPosition = mPosition;
  mPosition = mStickInfo->BodyMatrix().ApplyTransform(mStickInfo->mLocalPosition);
  SetRenderPos(mPosition);
  // Without time the last velocity stands.
  if (dt > 0.0f) mVelocity = (mPosition - mOldPosition) * (1.0f / dt);
  // Calls the base update directly, so that gravity, drag and the bullet's flight do not move a
  // charge whose place comes from the body.
  return Ordnance::Update(dt);
}

void OrdnanceSticky::Render(uint8_t, float, uint32_t flags) {
  VekMatrix at;
  if (mStickInfo != nullptr) {
    at = mStickInfo->WorldMatrix();
  } else if (Sticky()->uprightInFlight) {
    at.Reset();
    at.SetTranslation(mPosition);
  } else {
    RenderAlongFlight(flags);
    return;
  }
  RenderModel(at, flags);
}
