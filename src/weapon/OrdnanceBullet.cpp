#include "weapon/OrdnanceBullet.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "collision/CollisionManager.h"
#include "collision/CollisionObject.h"
#include "core/VekRandom.h"
#include "effects/DecalManager.h"
#include "effects/SKEffectClass.h"
#include "effects/WaterEffect.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"
#include "entity/PropertyValue.h"
#include "props/EntityLight.h"
#include "props/EntityLightClass.h"
#include "render/VuvModel.h"
#include "rules/Character.h"
#include "view/CameraManager.h"
#include "weapon/DamageKeys.h"
#include "world/BirdParticleManager.h"
#include "world/FallingLeafParticle.h"
#include "world/LeafParticleManager.h"
#include "world/VuvWater.h"

namespace {

enum : uint32_t {
  kVelocity = 0x32741C32, kGeometryName = 0x47C86B4A, kLightClassName = 0xE369687E,
  kLightColor = 0x746CE73E, kLightRadius = 0x2776564D, kLaserStyle = 0x3F30370C,
};

struct HashKey {
  uint32_t key;
  uint32_t OrdnanceBulletClass::*field;
};
const HashKey kHashKeys[] = {
    {0xD6220FE6, &OrdnanceBulletClass::impactEffectSoft},
    {0xA3091269, &OrdnanceBulletClass::impactEffectRigid},
    {0x087EA2F0, &OrdnanceBulletClass::impactEffectStatic},
    {0x5A554273, &OrdnanceBulletClass::impactEffectTerrain},
    {0xECAAA59D, &OrdnanceBulletClass::impactEffectWater},
    {0x4BC6C22F, &OrdnanceBulletClass::impactEffectShield},
    {0x7A140FC6, &OrdnanceBulletClass::impactDecalStatic},
    {0x2BBD32B1, &OrdnanceBulletClass::impactDecalTerrain},
    {kLightClassName, &OrdnanceBulletClass::lightClass},
};

// Impact marks: a terrain decal's half size, a small short ring where a shot enters the water
// (seconds, metres), and how far off the surface a free-standing effect starts.
constexpr float kImpactDecalSize = 1.0f;
constexpr float kWaterRingLifetime = 1.5f;
constexpr float kWaterRingSize = 0.01f;
constexpr float kImpactEffectLift = 0.1f;
// The level-of-detail manager's budget class of ordnance models.
constexpr int kOrdnanceModelLodClass = 1;

bool Inside(const VekVector3& p, float limit) {
  return std::fabs(p.x) <= limit && std::fabs(p.y) <= limit && std::fabs(p.z) <= limit;
}

}  // namespace

OrdnanceBulletClass::OrdnanceBulletClass(uint32_t typeId) : OrdnanceClass("OrdnanceBulletClass", typeId) {
  SetProperty(0x7C7C544B, "2.0");  // LifeSpan: a bullet's root life
}

OrdnanceBulletClass::OrdnanceBulletClass(OrdnanceBulletClass* base, uint32_t typeId)
    : OrdnanceClass(base, typeId),
      geometry(base->geometry),
      predictStaticHit(base->predictStaticHit),
      velocity(base->velocity),
      impactEffectSoft(base->impactEffectSoft),
      impactEffectRigid(base->impactEffectRigid),
      impactEffectStatic(base->impactEffectStatic),
      impactEffectTerrain(base->impactEffectTerrain),
      impactEffectWater(base->impactEffectWater),
      impactEffectShield(base->impactEffectShield),
      impactDecalStatic(base->impactDecalStatic),
      impactDecalTerrain(base->impactDecalTerrain),
      lightClass(base->lightClass),
      lightColor{base->lightColor[0], base->lightColor[1], base->lightColor[2], base->lightColor[3]},
      lightRadius(base->lightRadius) {}

OrdnanceClass* OrdnanceBulletClass::Derive(uint32_t typeId) {
  return new (std::nothrow) OrdnanceBulletClass(this, typeId);
}

Ordnance* OrdnanceBulletClass::Build(const OrdnanceDesc& desc) {
  return Ordnance::BuildIn<OrdnanceBullet>(this, desc);
}

void OrdnanceBulletClass::SetProperty(uint32_t hash, const char* value) {
  for (const HashKey& k : kHashKeys) {
    if (k.key == hash) {
      this->*k.field = VekHash(value).Get();
      return;
    }
  }
  switch (hash) {
    // Its length must stay a number: a million units a second crosses the world in a turn.
    case kVelocity: entity_detail::SetFloatWithin(value, velocity, -1e6f, 1e6f, "Velocity"); return;
    case kGeometryName:
      if (value[0] == '\0') {
        geometry = nullptr;
        return;
      }
      // The ordnance models' budget class, the model as its only (third) level.
      geometry = VuvModel::Find(VekHash(value).Get());
      lodData = ModelLodData(kOrdnanceModelLodClass, nullptr, nullptr, geometry, nullptr);
      return;
    case kLightColor: weapon_detail::SetLightColor(lightColor, value); return;
    case kLightRadius: entity_detail::SetFloat(value, lightRadius); return;
    case kLaserStyle: return;
    default: OrdnanceClass::SetProperty(hash, value); return;
  }
}

// The scene object takes the chosen level's record (the Ordnance part chose the level).
OrdnanceBullet::OrdnanceBullet(OrdnanceBulletClass* definition, const OrdnanceDesc& desc)
    : Ordnance(definition, desc),
      VuvSceneObject(&static_cast<const OrdnanceBulletClass*>(mClass)->lodData),
      mOldPosition(desc.position) {
  const auto* level = Level();
  const auto* next = static_cast<const OrdnanceBulletClass*>(level->GetNextCharge());
  mVelocity = desc.direction * (level->velocity + mChargeFraction * (next->velocity - level->velocity));
  SetRenderPos(mPosition);
  SetRenderRadius(kRenderRadius);
  Activate();
  OrientTrail(mVelocity);
  if (!GameHooks::NetworkPlay() || GameHooks::ClientWorld()) MakeLight();
}

OrdnanceBullet::~OrdnanceBullet() {
  Deactivate();
  delete mLight;
}

void OrdnanceBullet::MakeLight() {
  const OrdnanceBulletClass* c = Level();
  const bool coloured = c->lightColor[3] != 0;
  const VuvColor colour(c->lightColor[0], c->lightColor[1], c->lightColor[2], c->lightColor[3]);
  VekMatrix matrix;
  matrix.Reset();
  matrix.SetTranslation(mPosition);
  if (c->lightClass != 0) {
    mLight = EntityLightClass::Build(c->lightClass);
    if (!mLight) return;
    if (c->lightRadius > 0.0f) mLight->SetOmniLightRadius(c->lightRadius);
    if (coloured) mLight->SetColor(colour);
    const float speed = Length(mVelocity);
    if (mLight->GetBeamLength() > 0.0f && speed > 0.0f) {
      // The beam points along the flight: Y is the direction d.
      const VekVector3 d = mVelocity * (1.0f / speed);
      VekVector3 z = VekVector3{0.0f, -1.0f, 0.0f} + d * d.y;
      if (SquaredLength(z) <= 0.0001f) z = VekVector3{0.0f, 0.0f, 1.0f} - d * d.z;
      z = Normalize(z);
      matrix = VekMatrix(CrossProduct(d, z), d, z, mPosition);
    }
  } else if (c->lightRadius > 0.0f && coloured) {
    mLight = EntityLight::New();
    if (!mLight) return;
    mLight->SetColor(colour);
    mLight->SetOmniLightRadius(c->lightRadius);
    mLight->SetHaloRadius(0.0f);
    mLight->SetFlareIntensity(0.0f);
  } else {
    return;
  }
  mLight->SetStoredMatrix(matrix);
  mLight->TurnOn();
}

bool OrdnanceBullet::Update(float dt) {
  if (mDying) {
    // The predicted static hit is made now, unless its object has gone meanwhile.
    if (mStaticHit != nullptr && (!mHadStaticObject || mStaticHitObject.Get() != nullptr)) {
      Collide(mStaticHit, mPosition, mStaticNormal, 0);
    }
    return false;
  }
  if (Level()->predictStaticHit && mHitStatic) {
    const float speed = Length(mVelocity);
    if (speed > 0.0f && mLifeLeft > 0.0f) {
      // The ray reaches as far as the shot flies in its life, but no farther than a line across
      // the whole world: a shot of a longer life leaves the world before it could hit more, and
      // a ray of its length would be no number.
      const float life = std::min(mLifeLeft, kMaxStaticReach / speed);
      CollisionObject* hit = nullptr;
      VekVector3 normal(0.0f, 1.0f, 0.0f);
      const float fraction = CollisionManager::RayHit(mPosition, mVelocity * (1.0f / speed), speed * life,
                                                      hit, &normal, nullptr, 0, kStaticRayMask, true);
      if (hit != nullptr && fraction < 1.0f) {
        mLifeLeft = life * fraction;
        mStaticHit = hit;
        GameObject* object = hit->GetGameObject();
        mStaticHitObject = object;
        mHadStaticObject = object != nullptr;
        mStaticNormal = normal;
      }
    }
    mHitStatic = false;
  }
  mOldPosition = mPosition;
  mPosition = mPosition + mVelocity * std::min(dt, mLifeLeft);
  mTimeSinceDrawn += dt;
  if (!Ordnance::Update(dt)) mDying = true;
  SetRenderPos(mPosition);
  if (mLight) mLight->SetPosition((mOldPosition + mPosition) * 0.5f);
  return Inside(GetRenderPos(), kWorldLimit);
}

void OrdnanceBullet::Render(uint8_t, float, uint32_t flags) { RenderAlongFlight(flags); }

void OrdnanceBullet::RenderAlongFlight(uint32_t flags) {
  if (Level()->geometry == nullptr) return;
  const float speed = Length(mVelocity);
  const VekVector3 z = speed > 0.0f ? mVelocity * (1.0f / speed) : VekVector3(0.0f, 0.0f, 1.0f);
  VekVector3 x = CrossProduct(VekVector3(0.0f, 1.0f, 0.0f), z);
  // Straight up or down the cross product vanishes: the world's X axis serves.
  x = SquaredLength(x) > 1e-12f ? Normalize(x) : VekVector3(1.0f, 0.0f, 0.0f);
  RenderModel(VekMatrix(x, CrossProduct(z, x), z, mPosition), flags);
}

void OrdnanceBullet::RenderModel(const VekMatrix& at, uint32_t flags) {
  VuvModel* model = Level()->geometry;
  if (model == nullptr) return;
  mTimeSinceDrawn = 0.0f;
  model->Render(at, nullptr, VuvColor::WHITE, flags, nullptr);
}

bool OrdnanceBullet::Collide(CollisionObject* object, const VekVector3& point, const VekVector3& normal,
                             int body) {
  GameObject* target = object->GetGameObject();
  if (mLight) mLight->SetPosition(point + normal * 0.5f);
  // A shield bubble hands the hit to the object it protects, on its shield only; an object
  // inside a bubble much larger than itself was shot from inside it, on its health only.
  uint32_t what = Damageable::kDamageAll;
  CollisionObject* link = object->GetIgnoredCollider();
  if (object->GetCollisionType() == kCollisionShield && link != nullptr) {
    target = link->GetGameObject();
    body = -1;
    what = Damageable::kDamageShield;
  } else if (link != nullptr &&
             link->GetGridEntry().GetCollisionRadius() > 1.5f * object->GetGridEntry().GetCollisionRadius()) {
    what = Damageable::kDamageHealth;
  }
  if (target != nullptr) {
    const float speed = Length(mVelocity);
    const VekVector3 d = speed > 0.0f ? mVelocity * (1.0f / speed) : VekVector3(0.0f, 0.0f, 1.0f);
    if (target->Deflect(d, point)) {
      const float r1 = VekRandom::_Sim.GetFloat();
      const float r2 = VekRandom::_Sim.GetFloat();
      VekVector3 back = d * -1.0f + VekVector3(r2 - 0.5f, 0.0f, r1 - 0.5f);
      const float length = Length(back);
      OrdnanceDesc shot;
      shot.position = point;
      shot.direction = length > 0.0f ? back * (1.0f / length) : d * -1.0f;
      shot.charge = 1.0f;
      shot.ownerObject = target;
      const Controllable* unit = target->GetControllable();
      shot.character = unit ? unit->GetCharacter() : nullptr;
      shot.team = target->GetTeam();
      shot.ownerClass = target->GetGameObjectClass();
      // The deflected shot is the deflector's own: his machine turns it back itself.
      SetOff(mClass, shot);
      return true;
    }
    target->ApplyDamage(GetDamage(), d, point, body, what);
  }
  ShowImpact(object->GetCollisionType(), target, point, normal);
  return Ordnance::Collide(object, point, normal, body);
}

void OrdnanceBullet::KnockLeavesLoose(const VekVector3& point, const VekVector3& normal) const {
  const VekVector3 push = Normalize(VekVector3(normal.x, 0.0f, normal.z)) * 2.0f;
  for (int i = 0; i < kLeavesKnockedLoose; ++i) {
    FallingLeafParticle* leaf = LeafParticleManager::GetFreeLeaf();
    if (leaf == nullptr) continue;
    leaf->RespawnLeaf(point, nullptr, FallingLeafParticle::kRandom);
    leaf->AddWindVelocity(push);
  }
  // Now and then the shot startles two birds out of the foliage (a decoration draw).
  const bool startle = VekRandom::GetGlobalFloat() < kBirdScatterChance;
  if (BirdParticleManager* birds = BirdParticleManager::GetInstance(); startle && birds != nullptr) {
    birds->ScatterRandomBirds(kBirdsScattered, point);
  }
}

void OrdnanceBullet::ShowImpact(CollisionObjectType type, const GameObject* target, const VekVector3& point,
                                const VekVector3& normal) const {
  // The host world of a network game shows nothing; a client shows what its views can see.
  const bool shown = !GameHooks::NetworkPlay() ||
                     (GameHooks::ClientWorld() && CameraManager::IsInsideAnyCamera(point, 2.0f, 70.0f));
  if (!shown) return;
  const OrdnanceBulletClass* c = Level();
  uint32_t effectKey = 0;
  switch (type) {
    case kCollisionSoft:
    case kCollisionAttached: effectKey = c->impactEffectSoft; break;
    case kCollisionRigid: effectKey = c->impactEffectRigid; break;
    case kCollisionStatic: effectKey = c->impactEffectStatic; break;
    case kCollisionTerrain:
      effectKey = c->impactEffectTerrain;
      if (c->impactDecalTerrain != 0) DecalManager::AddPointDecal(c->impactDecalTerrain, point, kImpactDecalSize);
      break;
    case kCollisionWater:
      VuvWater::AddWaterRing(point, kWaterRingLifetime, kWaterRingSize);
      WaterEffect::AddWaterEffect(c->impactEffectWater, point);
      return;
    case kCollisionLeafPatch:
      // Leaves shake loose early in the flight, or while the shot's model is being drawn.
      if (mTimeSinceDrawn < 0.5f) KnockLeavesLoose(point, normal);
      return;
    case kCollisionShield: effectKey = c->impactEffectShield; break;
    default: return;
  }
  SKEffectClass* effect = effectKey != 0 ? SKEffectClass::Find(effectKey) : nullptr;
  if (effect == nullptr) return;
  SKEffectObject* impact = effect->BuildEffect();
  if (impact == nullptr) return;
  VekMatrix at = gMatrixIdentity;
  if (target != nullptr) {
    // On a hit object the effect rides along: the hit point in the object's frame.
    at.SetTranslation(point);
    impact->AttachEffectToObject(target, nullptr, at * target->GetMatrix().GetInverse(), true);
  } else {
    at.SetTranslation(point + normal * kImpactEffectLift);
    impact->AttachEffectToMatrix(at, false);
  }
}
