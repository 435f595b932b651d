/*
 * Turns the text properties of a droid definition into the numbers, weapon sections, camera,
 * sounds and collision body its droids read later. A root definition starts from defaults and a
 * derived one from its base's values; keys then arrive one at a time through SetProperty, which
 * offers each to a chain of readers until one takes it. The weapon cursor is static, shared by the
 * definitions, and both constructors reset it, so the weapon keys of one definition have to be
 * read before the next is constructed. Build takes a finished definition and makes droids from it.
 */
#include "vehicle/EntityDroidClass.h"

#include <cstdlib>
#include <new>

#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionPrimitive.h"
#include "core/VekMatrix.h"
#include "entity/GameModel.h"
#include "entity/PropertyValue.h"
#include "render/VuvModel.h"
#include "vehicle/VehiclePools.h"
#include "vehicle/detail/VehicleDefinitionReading.h"
#include "weapon/ExplosionClass.h"

VehicleWeaponSections::Cursor EntityDroidClass::sWeaponCursor;

namespace {

using entity_detail::ReadFloat;
using vehicle_detail::ReadVector;


// Pairs a key with the member it fills, so SetOwnProperty reads plain numbers in one loop. A key
// that needs converting or fills two members belongs in the switch there instead.
struct FloatKey {
  uint32_t hash;
  float EntityDroidClass::*member;
};
constexpr FloatKey kFloatKeys[] = {
    {EntityDroidClass::kHoverHeight, &EntityDroidClass::mHoverHeight},
    {0x97f2e0f1, &EntityDroidClass::mGravityScale},
    {0x1b5071f9, &EntityDroidClass::mHoverSpring},
    {0xa37b2ec6, &EntityDroidClass::mHoverDamping},
    {0x9f8a0040, &EntityDroidClass::mAcceleration},
    {0x86df0364, &EntityDroidClass::mMaxSpeed},
    {0x3437a33d, &EntityDroidClass::mMaxStrafe},
    {0x5433f589, &EntityDroidClass::mTurnRate},
    {0xb5534be0, &EntityDroidClass::mAimTurnRate},
    {0x2ef03732, &EntityDroidClass::mCollisionInflict},
};

constexpr uint32_t kAimPitchLimits = 0x3403b139;
constexpr uint32_t kCollisionThreshold = 0x2cdb588a;
constexpr uint32_t kCollisionDamage = 0x1a87bacf;
constexpr uint32_t kExplosion = 0x02bb1fe0;
constexpr uint32_t kDeathExplosion = 0x9b30e763;
constexpr uint32_t kNoInterrupt = 0x28adda49;

}  // namespace

EntityDroidClass::EntityDroidClass(uint32_t typeId) : EntityGeometryClass(typeId) {
  GameObjectClass::SetProperty(kHealthType, "droid");
  EntityGeometryClass::SetProperty(kGeometryType, "dynamic");
  mControllableClass.pilotType = ControllableClass::kPilotSelf;
  mCameraTrack.eyePointOffset = VekVector3{0.0f, 2.3f, 0.0f};
  mCameraTrack.trackCenter = VekVector3{0.0f, 2.3f, 0.0f};
  mCameraTrack.trackOffset = VekVector3{0.0f, 0.0f, 4.5f};
  mCameraTrack.extra = VekVector3{0.0f, 0.15f, -0.3f};
  for (int i = 0; i < 6; ++i) mCameraTrack.tension[i] = 12.0f;
  mCameraTrack.tension[6] = 30.0f;
  sWeaponCursor.Reset();
}

// The fields are copied by hand: a new tunable member needs its line here, or a derived definition
// silently starts from the header's default instead of its base's value.
EntityDroidClass::EntityDroidClass(EntityDroidClass* base, uint32_t typeId)
    : EntityGeometryClass(base, typeId), mControllableClass(&base->mControllableClass) {
  sWeaponCursor.Reset();
  mHoverHeight = base->mHoverHeight;
  mGravityScale = base->mGravityScale;
  mHoverSpring = base->mHoverSpring;
  mHoverDamping = base->mHoverDamping;
  mAcceleration = base->mAcceleration;
  mMaxSpeed = base->mMaxSpeed;
  mMaxStrafe = base->mMaxStrafe;
  mTurnRate = base->mTurnRate;
  mAimTurnRate = base->mAimTurnRate;
  mAimPitchMin = base->mAimPitchMin;
  mAimPitchMax = base->mAimPitchMax;
  mCollisionThreshold = base->mCollisionThreshold;
  mCollisionDamage = base->mCollisionDamage;
  mCollisionInflict = base->mCollisionInflict;
  mWeapons.CopyFrom(base->mWeapons);
  mCameraTrack = base->mCameraTrack;
  mDeathExplosion = base->mDeathExplosion;
  mSoundRadiusFactor = 2.0f;
  SetCopiedValue(3);
  mLoopSound1 = base->mLoopSound1;
  mLoopSound2 = base->mLoopSound2;
}

EntityDroidClass::~EntityDroidClass() = default;

void EntityDroidClass::ResetReadingState() { sWeaponCursor.Reset(); }

void EntityDroidClass::ReleaseBodies() { vehicle_detail::ReleaseDefinitionBodies(rttiHashEntityDroidClass); }

EntityClass* EntityDroidClass::Derive(uint32_t typeId) { return new (std::nothrow) EntityDroidClass(this, typeId); }

Entity* EntityDroidClass::Build(const EntityDesc& desc) { return VehiclePools::BuildDroid(this, desc); }

const VuvModel* EntityDroidClass::GetRenderModel() const { return vehicle_detail::RenderModelOf(*this); }

// The first reader that knows the key ends the search, so the order decides who gets a key two of
// them share. The aimer and controllable readers are handed the render model the definition has
// when the key arrives, so the place of the geometry key among the others matters.
void EntityDroidClass::SetProperty(uint32_t hash, const char* value) {
  if (!value) return;
  if (SetOwnProperty(hash, value)) return;
  if (mWeapons.SetProperty(hash, value, sWeaponCursor)) return;
  if (mWeapons.SetAimerProperty(hash, value, sWeaponCursor, GetRenderModel())) return;
  if (mCameraTrack.SetProperty(hash, value)) return;
  if (mControllableClass.SetProperty(hash, value, GetRenderModel())) return;
  EntityGeometryClass::SetProperty(hash, value);
}

bool EntityDroidClass::SetOwnProperty(uint32_t hash, const char* value) {
  for (const FloatKey& k : kFloatKeys) {
    if (k.hash == hash) {
      ReadFloat(value, this->*k.member);
      return true;
    }
  }
  switch (hash) {
    case kAimPitchLimits: vehicle_detail::ReadAngleLimits(value, mAimPitchMin, mAimPitchMax); return true;
    case kCollisionThreshold: ReadVector(value, mCollisionThreshold); return true;
    case kCollisionDamage: ReadVector(value, mCollisionDamage); return true;
    // Both keys fill the same field: the later one in the text wins.
    case kExplosion:
    case kDeathExplosion: mDeathExplosion = ExplosionClass::Find(VekHash(value).Get()); return true;
    // The flag is the inverse of the key: "1" clears it, while "0" or text that is no number sets
    // it, as atoi gives 0 for both.
    case kNoInterrupt: mControllableClass.reactionFlag = std::atoi(value) == 0; return true;
    case kLoopSound1: mLoopSound1.SetID(value); return true;
    case kLoopSound2: mLoopSound2.SetID(value); return true;
    case kGeometryName: SetGeometry(value); return true;
    default: return false;
  }
}

void EntityDroidClass::SetGeometry(const char* value) {
  EntityGeometryClass::SetProperty(kGeometryName, value);
  CollisionModel& collision = GetCollisionModel();
  const VuvModel* model = GetRenderModel();
  // The base class has to read the geometry first, since this tests its result. A model with
  // bodies of its own keeps them, and a repeated geometry key adds no second sphere.
  if (collision.GetNumBodies() != 0 || !model) return;
  // A model without bodies collides as its bounding sphere.
  CollisionPrimitive sphere;
  sphere.SetSphere(model->GetSphereRadius());
  VekMatrix placement = gMatrixIdentity;
  placement.SetTranslation(model->GetSphereCentre());
  auto* body = new CollisionBodyPrimitive(sphere, "main_body", placement, 0);
  // A body the model refuses still belongs to this method and is freed here.
  if (!collision.AddBody(body)) delete body;
}
