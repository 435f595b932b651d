/*
 * Defines items that fall, bounce, come to rest and disappear when their life runs out. Build
 * makes an item, enters it with the collision manager and starts its thread; from then on Update
 * moves it under gravity while CollisionCallback changes its velocity or lays it on the surface.
 * The two meet in mVelocity and mAtRest: once at rest an item no longer moves, but its life still
 * runs down. Render fades it by the life left and chooses between stencil and drop shadow.
 */
#include "props/EntityItem.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "collision/CollisionManager.h"
#include "collision/CollisionPrimitive.h"
#include "entity/GameHooks.h"
#include "entity/GameModel.h"
#include "entity/PropertyValue.h"
#include "props/EntityLight.h"
#include "props/EntityLightClass.h"
#include "props/detail/PropBodies.h"
#include "entity/StencilShadow.h"
#include "render/VuvDropShadowManager.h"
#include "render/VuvLight.h"
#include "render/VuvModel.h"
#include "render/pcVuvStencilShadow.h"
#include "weapon/DamageKeys.h"

namespace {

constexpr int32_t kShadowMask = kCollisionStatic | kCollisionTerrain;
constexpr float kDropRayLength = 5.0f;
const uint32_t kShadowTexture = VekHash("player_shadow").Get();

}  // namespace

// --- Definition --------------------------------------------------------------------------------

EntityItemClass::EntityItemClass(uint32_t typeId) : EntityGeometryClass(typeId) {
  EntityGeometryClass::SetProperty(kGeometryType, "dynamic");  // items are lit dynamically
}

EntityItemClass::EntityItemClass(EntityItemClass* base, uint32_t typeId)
    : EntityGeometryClass(base, typeId),
      impactSound(base->impactSound),
      foliageSound(base->foliageSound),
      waterSound(base->waterSound),
      gravityFactor(base->gravityFactor),
      restitution(base->restitution),
      friction(base->friction),
      lightClass(base->lightClass),
      lightRadius(base->lightRadius),
      mLifeTime(base->mLifeTime) {
  // An array member cannot be copied from another array in the initializer list, so the colour is
  // copied here.
  std::copy(std::begin(base->lightColor), std::end(base->lightColor), lightColor);
}

EntityClass* EntityItemClass::Derive(uint32_t typeId) {
  return new (std::nothrow) EntityItemClass(this, typeId);
}

Entity* EntityItemClass::Build(const EntityDesc& desc) {
  auto* item = new (std::nothrow) EntityItem(this, desc);
  if (item == nullptr) return nullptr;
  // Both steps wait until the item is fully constructed, since they expose it to collision
  // callbacks and updates.
  item->AddItemToCollisionManager();
  item->ActivateThread(0, kThreadTurnMain);
  return item;
}

void EntityItemClass::SetProperty(uint32_t hash, const char* value) {
  switch (hash) {
    case kLifeTimeKey: entity_detail::SetFloat(value, mLifeTime); return;
    case kImpactSoundKey:
    case kImpactSoundKey2: impactSound.SetID(value); return;
    case kWaterSoundKey: waterSound.SetID(value); return;
    case kGravityFactorKey: entity_detail::SetFloat(value, gravityFactor); return;
    case kRestitutionKey: entity_detail::SetFloat(value, restitution); return;
    case kFrictionKey: entity_detail::SetFloat(value, friction); return;
    case kLightClassKey: lightClass = VekHash(value).Get(); return;
    case kLightColorKey: weapon_detail::SetLightColor(lightColor, value); return;
    case kLightRadiusKey: entity_detail::SetFloat(value, lightRadius); return;
    case kGeometryName:
      // The base class must set the model first, because AddModelBox measures it.
      EntityGeometryClass::SetProperty(hash, value);
      AddModelBox();
      return;
    default: EntityGeometryClass::SetProperty(hash, value); return;
  }
}

void EntityItemClass::AddModelBox() {
  const VuvModel* render = GetModel() != nullptr ? GetModel()->GetVuvModel() : nullptr;
  // A definition that already has collision bodies keeps them; the box only stands in where there
  // are none.
  if (render == nullptr || GetCollisionModel().GetNumBodies() != 0) return;
  // The box takes half extents and their length as bounding radius: corners (-1,0,-1) and (1,2,1)
  // give halves of 1, radius 1.73 and centre (0,1,0).
  const VekVector3 half = (render->GetBoxMax() - render->GetBoxMin()) * 0.5f;
  CollisionPrimitive box;
  box.SetBox(half.x, half.y, half.z, Length(half));
  VekMatrix placement;
  placement.Reset();
  placement.SetTranslation((render->GetBoxMin() + render->GetBoxMax()) * 0.5f);
  auto* body = new (std::nothrow) props_detail::PropBodyPrimitive(box, "main_body", placement, 0);
  // A body that AddBody refuses still belongs to this function and must be freed here.
  if (body != nullptr && !GetCollisionModel().AddBody(body)) delete body;
}

// --- Instance ----------------------------------------------------------------------------------

EntityItem::EntityItem(EntityItemClass* definition, const EntityDesc& desc)
    : EntityGeometry(definition, desc, kCollisionItem,
                     definition->GetModel() ? &definition->GetModel()->GetLodData() : nullptr),
      mItemClass(definition),
      mLifeLeft(definition->GetLifeTime()) {
  Activate();
  // A network host gives items no light; the client world and a game offline do.
  if (!GameHooks::NetworkPlay() || GameHooks::ClientWorld()) MakeLight();
}

EntityItem::~EntityItem() {
  // The light is owned by the item and may be null, which delete accepts.
  delete mLight;
  mLight = nullptr;
  Deactivate();
}

// Leaves mLight null when the definition asks for no light or none can be made, so later uses
// check it.
void EntityItem::MakeLight() {
  const EntityItemClass* c = mItemClass;
  const VuvColor colour(c->lightColor[0], c->lightColor[1], c->lightColor[2], c->lightColor[3]);
  VekMatrix matrix;
  matrix.Reset();
  matrix.SetTranslation(GetPosition());
  if (c->lightClass != 0) {
    mLight = EntityLightClass::Build(c->lightClass);
    // A named class that yields no light ends here; the plain light below is not used as a
    // substitute.
    if (mLight == nullptr) return;
    // Radius and colour replace the light class's own values only when set; a colour alpha of 0
    // counts as not set.
    if (c->lightRadius > 0.0f) mLight->SetOmniLightRadius(c->lightRadius);
    if (c->lightColor[3] != 0) mLight->SetColor(colour);
    if (mLight->GetBeamLength() > 0.0f) {
      // A beam points down.
      matrix = VekMatrix(gVectorUnitX, VekVector3{0.0f, 0.0f, -1.0f}, gVectorUnitY, GetPosition());
    }
  } else if (c->lightRadius > 0.0f && c->lightColor[3] != 0) {
    // Without a class, radius and colour must both be given. Halo and flare are zeroed, leaving
    // just the omni light.
    mLight = EntityLight::New();
    if (mLight == nullptr) return;
    mLight->SetColor(colour);
    mLight->SetOmniLightRadius(c->lightRadius);
    mLight->SetHaloRadius(0.0f);
    mLight->SetFlareIntensity(0.0f);
  } else {
    return;
  }
  // Placed before it is switched on, so it does not first light up somewhere else.
  mLight->SetStoredMatrix(matrix);
  mLight->TurnOn();
}

bool EntityItem::Update(float dt) {
  mLifeLeft -= dt;
  // On a client an expired item keeps returning true and waits for the host; elsewhere false ends
  // it.
  const bool client = GameHooks::ClientWorld();
  // The host's removal reaches a client by replication.
  if (mLifeLeft <= kGoneLife || !IsAlive()) return client;
  // Tested after the life count, so resting items still expire.
  if (mAtRest) return true;
  // Half the frame's gravity goes in before the move and half after, which is exact for constant
  // acceleration. With 10 units/s² downward and dt 0.1, an item at rest drops 0.05 and ends at
  // speed 1.
  const float h = mItemClass->gravityFactor * -kGravity * 0.5f * dt;
  mVelocity.y += h;
  SetPosition(GetPosition() + mVelocity * dt);
  if (mLight != nullptr) mLight->SetPosition(GetPosition());
  mVelocity.y += h;
  // The floor check and Kill below are left to the host or an offline game.
  if (client) return true;
  if (GetPosition().y < kWorldFloor) {
    Kill();
    return false;
  }
  return true;
}

// Builds a frame whose Y axis is the surface normal while keeping the old heading as far as it
// can. On level ground a level item keeps its axes: Y (0,1,0) and old Z (0,0,1) give X (1,0,0),
// and X cross Y returns the same Z. The normal must not be zero.
VekMatrix EntityItem::SurfaceFrame(const VekMatrix& old, const VekVector3& normal,
                                   const VekVector3& translation) {
  const VekVector3 y = Normalize(normal);
  VekVector3 x = CrossProduct(y, old.GetZAxis());
  if (SquaredLength(x) < 1e-6f) {
    // The normal lies along the old Z axis: the old X axis, laid into the surface, serves.
    x = old.GetXAxis() - y * DotProduct(old.GetXAxis(), y);
  }
  if (SquaredLength(x) < 1e-6f) {
    // A degenerate old matrix: any axis across the normal.
    x = CrossProduct(y, std::fabs(y.x) < 0.9f ? gVectorUnitX : gVectorUnitZ);
  }
  x = Normalize(x);
  return VekMatrix(x, y, CrossProduct(x, y), translation);
}

// Expects a unit normal n and d = velocity dot n, below zero. For velocity (3,-4,0), n (0,1,0),
// restitution 0.5 and friction 0.25, removing the normal part leaves (3,0,0), k is 1.5 * 1 / 3 =
// 0.5, friction leaves (1.5,0,0), and the rebound gives (1.5,2,0).
void EntityItem::Bounce(const VekVector3& n, float d) {
  mVelocity = mVelocity - n * d;
  const float tangential = Length(mVelocity);
  // Without tangential speed there is nothing for friction to take.
  if (tangential > 0.0f) {
    // Friction grows with the speed into the surface. The cap at 1 lets it stop the slide but not
    // reverse it.
    const float k = std::min(1.0f, (1.0f + mItemClass->restitution) * (-d * mItemClass->friction) /
                                       tangential);
    mVelocity = mVelocity - mVelocity * k;
  }
  // d is negative, so subtracting pushes the item away from the surface.
  mVelocity = mVelocity - n * (d * mItemClass->restitution);
}

void EntityItem::PlayHere(const GameSound& sound) const {
  const VekVector3 position = GetPosition();
  sound.Play(&position, nullptr, false, false);
}

bool EntityItem::CollisionCallback(const CollisionResult& result, CollisionObject* other,
                                   Restrictor* restrictor) {
  if (mAtRest) return true;
  const CollisionObjectType type = other->GetCollisionType();
  if (type == kCollisionLeafPatch) PlayHere(mItemClass->foliageSound);
  // Soft and rigid objects cause neither bounce nor rest; they go straight to the base callback.
  if (type != kCollisionSoft && type != kCollisionRigid) {
    const VekVector3& n = result.normal;
    const float d = DotProduct(mVelocity, n);
    // Only motion into the surface counts, so a repeated contact after a bounce, when the item is
    // already leaving, changes nothing.
    if (d < 0.0f) {
      PlayHere(type == kCollisionWater ? mItemClass->waterSound : mItemClass->impactSound);
      // The speed along the normal alone decides: a slow enough contact ends the motion, including
      // any slide along the surface.
      if (d <= -kRestSpeed) {
        Bounce(n, d);
      } else {
        SetMatrix(SurfaceFrame(GetMatrix(), n, GetPosition()));
        mVelocity = VekVector3{0.0f, 0.0f, 0.0f};
        mAtRest = true;
        // A resting item no longer needs collision tests, and Update skips its movement from now
        // on.
        CollisionManager::DeactivateItem(this);
      }
    }
  }
  return CollisionObject::CollisionCallback(result, other, restrictor);
}

// --- Drawing -----------------------------------------------------------------------------------

void EntityItem::AddDropShadow() const {
  const VekVector4 sphere = GetGridEntry().GetSphere();
  const VekVector3 c{sphere.x, sphere.y, sphere.z};
  const float r = sphere.w;
  const VekVector3 down{0.0f, -1.0f, 0.0f};
  VekVector3 ground{0.0f, 1.0f, 0.0f};
  CollisionObject* hit = nullptr;
  const float f =
      CollisionManager::RayHit(c, down, kDropRayLength, hit, &ground, nullptr, 0, kShadowMask, false);
  // The result is a fraction of the ray: 0.4 puts the ground 2 units down, and 1 or more means
  // none within reach.
  if (f >= 1.0f) return;
  const VekVector3& s = VuvLight::_vSunlightDir;
  const VekVector3 g = c + down * (kDropRayLength * f);
  const VekVector3 p = VekVector3{0.0f, 0.8f, 0.0f} - s * 0.2f;
  // The gap between the sphere's lowest point and the ground: centre at 2, radius 0.5 and ground
  // at 0 give 1.5.
  const float h = (c.y - r) - g.y;
  // Skips ground whose normal leans too far against the horizontal sunlight. With s (0.6,-0.8,0)
  // the limit is 0.072: a normal x of -0.1 gives 0.06 and passes, -0.2 gives 0.12 and does not.
  if (-(ground.x * s.x + ground.z * s.z) < -(p.x * s.x + p.z * s.z)) {
    VuvDropShadowManager::AddShadow(kShadowTexture, g, p, s, h, h + 2.0f * r, 2.0f * r, 1.0f);
  }
}

void EntityItem::Render(uint8_t level, float fade, uint32_t flags) {
  if (mLifeLeft <= kGoneLife) return;
  // Full until the life reaches 0, then fading over the second after it: at -0.25 the factor is
  // 0.75 and the alpha 191.
  const float visible = std::min(1.0f, mLifeLeft + 1.0f);
  const VuvColor colour{255, 255, 255, uint8_t(int32_t(255.0f * fade * visible))};
  if (mItemClass->IsDynamic()) {
    flags &= ~kFlagStaticLighting;
  } else {
    flags |= kFlagStaticLighting;
  }
  const GameModel* model = GetModel();
  const VuvModel* render = model != nullptr ? model->GetVuvModel() : nullptr;
  if (render != nullptr && render->HasStencilShadow() && VuvStencilShadow::GetShadowEnable()) {
    flags |= kFlagStencilShadow;
    // The shadow ray ignores nothing: an item is no static object it could hit.
    entity_detail::CastSunStencilShadow(GetRenderPos(), GetRenderRadius(), nullptr);
  } else {
    flags &= ~kFlagStencilShadow;
  }
  // An item casting a stencil shadow gets no drop shadow as well, and only detail level 0 pays for
  // the ray.
  if ((flags & (kFlagStencilShadow | kFlagNoDropShadow)) == 0 && level == 0) AddDropShadow();
  if (model != nullptr) {
    model->Render(level, fade, GetMatrix(), nullptr, colour, flags | kFlagMatrix, nullptr);
  }
}
