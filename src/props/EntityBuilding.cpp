/*
 * Runs buildings that pass between alive, destroyed and unbuilt states as their health moves. The
 * class object holds the models, collision meshes, sounds and timings, and an instance points its
 * current model and collision at one of those sets. Zero health leads to Kill, which swaps or
 * withdraws the building and sets a regeneration rate; full health leads to Respawn, which undoes
 * this. After a change of model the bounds must be refreshed, since the collision grid, the render
 * sphere and the mirror test work from them.
 */
#include "props/EntityBuilding.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "collision/CollisionManager.h"
#include "collision/CollisionMesh.h"
#include "collision/TreeGrid.h"
#include "entity/GameHooks.h"
#include "entity/GameModel.h"
#include "entity/PropertyValue.h"
#include "props/EntityHologram.h"
#include "props/EntityHologramClass.h"
#include "props/detail/PropBodies.h"
#include "entity/StencilShadow.h"
#include "render/SKRenderer.h"
#include "render/VuvLight.h"
#include "render/VuvModel.h"
#include "render/VuvShadowProxy.h"
#include "render/pcVuvStencilShadow.h"
#include "weapon/ExplosionClass.h"

const uint32_t EntityBuilding::kuiHoloBeamHardpoint = VekTEMPHash("hp_hologram");

namespace {

using props_detail::AddNamedMesh;

const VuvModel* RenderModelOf(const GameModel* model) {
  return model ? model->GetVuvModel() : nullptr;
}

}  // namespace

EntityBuildingClass::EntityBuildingClass(uint32_t typeId) : EntityGeometryClass(typeId) {
  GameObjectClass::SetProperty(GameObjectClass::kHealthType, "building");
}

EntityBuildingClass::EntityBuildingClass(EntityBuildingClass* base, uint32_t typeId)
    : EntityGeometryClass(base, typeId),
      destroyedModel(base->destroyedModel),
      unbuiltModel(base->unbuiltModel),
      hologramClass(base->hologramClass),
      explosionClass(base->explosionClass),
      respawnTime(base->respawnTime) {}

EntityClass* EntityBuildingClass::Derive(uint32_t typeId) {
  return new (std::nothrow) EntityBuildingClass(this, typeId);
}

// The building joins the collision manager only after its constructor has finished, when its
// model, bounds and state are settled. A class without a normal model builds nothing.
Entity* EntityBuildingClass::Build(const EntityDesc& desc) {
  if (!GetModel()) return nullptr;
  auto* building = new (std::nothrow) EntityBuilding(this, desc);
  if (!building) return nullptr;
  building->AddStaticToCollisionManager();
  return building;
}

void EntityBuildingClass::SetProperty(uint32_t hash, const char* value) {
  switch (hash) {
    case kGeometry:
      EntityGeometryClass::SetProperty(hash, value);
      AddNamedMesh(GetCollisionModel(), value, "CollisionMesh");
      return;
    case kDestroyedGeometry:
      destroyedModel = GameModel::Find(VekHash(value).Get());
      AddNamedMesh(destroyedCollision, value, "DestroyedCollisionMesh");
      return;
    case kUnbuiltGeometry:
      unbuiltModel = GameModel::Find(VekHash(value).Get());
      AddNamedMesh(unbuiltCollision, value, "UnbuiltCollisionMesh");
      return;
    case kHologram: hologramClass = EntityHologramClass::Find(VekHash(value).Get()); return;
    case kExplosion:
    case kExplosionAlso:
      // An empty value removes an explosion, including one inherited from the base class.
      explosionClass = value[0] == '\0' ? nullptr : ExplosionClass::Find(VekHash(value).Get());
      return;
    case kRespawnTime: entity_detail::SetFloat(value, respawnTime); return;
    case kRespawnSound: respawnSound.SetID(value); return;
    case kAmbientSound: ambientSound.SetID(value); return;
    default: EntityGeometryClass::SetProperty(hash, value); return;
  }
}

EntityBuilding::EntityBuilding(EntityBuildingClass* c, const EntityDesc& desc)
    : EntityGeometry(c, desc, kCollisionStatic,
                     c->GetModel() ? &c->GetModel()->GetLodData() : nullptr),
      mClass(c) {
  // A class with an unbuilt model starts its buildings unbuilt, with no health, shield or
  // regeneration, so they stay that way until something raises their health.
  if (c->unbuiltModel) {
    mState = kUnbuilt;
    SetTargetCategory(kCategoryUnbuilt);
    SetGeometry(c->unbuiltModel, &c->unbuiltCollision);
    // Not yet in the collision grid, so there is no grid entry to move.
    RefreshBounds(false);
    SetAlive(false);
    SetCurHealth(0.0f, false, nullptr);
    SetAddHealth(0.0f);
    SetCurShield(0.0f);
    SetMaxShield(0.0f);
    SetAddShield(0.0f);
    if (c->hologramClass) {
      EntityDesc place;
      place.matrix = GetMatrix();
      const VuvModel* render = RenderModelOf(c->unbuiltModel);
      VekMatrix bone;
      // The hologram stands at the hardpoint when the unbuilt model has one: the bone's matrix is
      // applied first, then the building's. Otherwise it takes the building's own matrix.
      if (render && render->GetBoneMatrix(kuiHoloBeamHardpoint, bone)) {
        place.matrix = bone * GetMatrix();
      }
      mHologram = static_cast<EntityHologram*>(c->hologramClass->Build(place));
    }
  } else {
    mState = kAlive;
    UpdateSceneObjectForReflection();
  }
  // The building is a map target of every side; no sensor rule hides it.
  GameHooks::MapAddTarget(this, false);

  const bool hostOfNetworkGame = GameHooks::NetworkPlay() && !GameHooks::ClientWorld();
  const VuvModel* normal = RenderModelOf(c->GetModel());
  // The proxy is built once from the normal model, so it is made only for classes whose buildings
  // never change model. The host of a network game makes none.
  if (!hostOfNetworkGame && !c->HasAlternateModel() && normal) {
    mShadowProxy = new (std::nothrow) VuvShadowProxy();
    if (mShadowProxy) {
      mShadowProxy->BuildData(normal, GetMatrix(), GetGridEntry().GetCollisionRadius(),
                              GetGridEntry().GetCollisionCenter());
    }
  }

  RecalculateAABB();
  if (GetGridEntry().GetCollisionRadius() > kBoxedRadius) {
    m_uiRenderFlags |= SCENEOBJECT_ORIENTEDBOX;
  } else {
    m_uiRenderFlags &= ~SCENEOBJECT_ORIENTEDBOX;
  }
  Activate();
}

EntityBuilding::~EntityBuilding() {
  GameHooks::MapRemoveTarget(this);
  delete mShadowProxy;
  delete mHologram;
}

const VuvModel* EntityBuilding::CurrentRenderModel() const { return RenderModelOf(GetModel()); }

void EntityBuilding::SetGeometry(const GameModel* model, CollisionModel* collision) {
  SetModel(model);
  SetCollisionModel(collision);
}

// Rebuilds every bound that depends on the current model, so call it after SetGeometry. Pass moved
// as true for a building already in the world, which also reapplies its matrix and updates its
// place in the collision grid.
void EntityBuilding::RefreshBounds(bool moved) {
  if (moved) SetMatrix(GetMatrix());
  const VuvModel* render = CurrentRenderModel();
  const VekVector3 centre =
      GetMatrix().ApplyTransform(render ? VekVector3(render->GetSphereCentre()) : gVectorZero);
  // The larger radius wins, so neither the class's collision sphere nor the drawn model is cut
  // short. Without a render model the class radius stands alone.
  const float radius =
      std::max(mClass->GetCollisionRadius(), render ? render->GetSphereRadius() : 0.0f);
  GetGridEntry().SetCollisionCenter(centre);
  GetGridEntry().SetCollisionRadius(radius);
  RecalculateAABB();
  SetRenderPos(centre);
  SetRenderRadius(radius);
  // Reads the centre and radius from the grid entry, so both must be stored there first.
  UpdateSceneObjectForReflection();
  if (moved && IsInCollisionList()) {
    CollisionManager* manager = CollisionManager::GetInstance();
    // The grid is given the sphere's diameter, not its radius.
    if (manager && manager->GetGrid()) manager->GetGrid()->Update(&GetGridEntry(), centre, 2.0f * radius);
  }
}

// Keeps two boxes: mBox in model space, and the world-space box around its eight transformed
// corners.
void EntityBuilding::RecalculateAABB() {
  const VuvModel* render = CurrentRenderModel();
  if (!render) {
    CollisionObject::RecalculateAABB();
    mBox = VekBox{gVectorZero, gVectorZero};
    return;
  }
  const VekVector3& lo = render->GetBoxMin();
  const VekVector3& hi = render->GetBoxMax();
  mBox = VekBox{lo, hi};
  // Starting from the building's position means the world box contains that point even when the
  // model lies off to one side of it.
  mAABBMin = mAABBMax = GetMatrix().GetTranslation();
  for (int i = 0; i < 8; ++i) {
    // The bits of i choose the corner: 5 is binary 101, giving hi.x, lo.y and hi.z.
    const VekVector3 corner{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    const VekVector3 p = GetMatrix().ApplyTransform(corner);
    mAABBMin = VekVector3{std::min(mAABBMin.x, p.x), std::min(mAABBMin.y, p.y),
                          std::min(mAABBMin.z, p.z)};
    mAABBMax = VekVector3{std::max(mAABBMax.x, p.x), std::max(mAABBMax.y, p.y),
                          std::max(mAABBMax.z, p.z)};
  }
}

// Sets the render sphere from the collision sphere and, when the building is reflected, enlarges
// it towards the mirror image. It starts afresh from the grid entry each time, so it also discards
// a stretch made by StretchSceneOverShadow.
void EntityBuilding::UpdateSceneObjectForReflection() {
  const VekVector3 c = GetGridEntry().GetCollisionCenter();
  const float r = GetGridEntry().GetCollisionRadius();
  VekMatrix mirror;
  mirror.Reset();
  if (!SKRenderer::IsReflected(c, r, &mirror, false)) {
    SetRenderPos(c);
    SetRenderRadius(r);
    return;
  }
  const VekVector3 image = mirror.ApplyTransform(c);
  const VekVector3 d = image - c;
  const float length = Length(d);
  // Near images are enclosed whole: with r 10 and the image 12 away, the centre goes halfway and
  // the radius becomes 16.
  if (length <= 2.0f * r) {
    SetRenderPos((c + image) * 0.5f);
    SetRenderRadius(length * 0.5f + r);
  } else {
    // Farther images are not fully enclosed, which keeps the radius at no more than twice r. With
    // r 10 and the image 50 away, the centre moves 10 towards it and the radius is 20, still
    // covering the building itself. Both branches agree at a distance of exactly 2r.
    SetRenderPos(c + d * (r / length));
    SetRenderRadius(2.0f * r);
  }
}

void EntityBuilding::SetMatrix(const VekMatrix& matrix) {
  EntityGeometry::SetMatrix(matrix);
  UpdateSceneObjectForReflection();
}

void EntityBuilding::SetPosition(const VekVector3& position) {
  EntityGeometry::SetPosition(position);
  UpdateSceneObjectForReflection();
}

// Takes a living building out of service. With no alternate model it leaves the collision manager
// and is deactivated; otherwise it stays in place with the destroyed model, or the unbuilt one if
// there is no destroyed model. Calls in either dead state do nothing, so the explosion and chunks
// come once per death.
void EntityBuilding::Kill() {
  if (mState == kDestroyed || mState == kUnbuilt) return;
  SetAlive(false);
  mStateTime = GameHooks::MissionTime();
  StampTime();
  // Only a class with the ordinary building health type changes its target category with its
  // state; one given another type keeps it throughout.
  const bool switchCategory = mClass->GetHealthType() == kCategoryAlive;
  const VekVector3 position = GetMatrix().GetTranslation();
  if (!mClass->HasAlternateModel()) {
    mClass->GetDeathSound().Play(&position, nullptr, false, false);
    mAmbient.Stop();
    mState = kDestroyed;
    if (switchCategory) SetTargetCategory(kCategoryDestroyed);
    Deactivate();
    RemoveFromCollisionManager();
  } else if (mClass->destroyedModel) {
    mState = kDestroyed;
    if (switchCategory) SetTargetCategory(kCategoryDestroyed);
    SetGeometry(mClass->destroyedModel, &mClass->destroyedCollision);
    if (mHologram) mHologram->TurnOffNow();
    RefreshBounds(true);
  } else {
    mState = kUnbuilt;
    if (switchCategory) SetTargetCategory(kCategoryUnbuilt);
    SetGeometry(mClass->unbuiltModel, &mClass->unbuiltCollision);
    if (mHologram) mHologram->TurnOn();
    RefreshBounds(true);
  }
  Explode();
  CreateChunkCluster(1.0f);

  // A respawn time of 0 or less (or one so short the rate overflows) fills the health at the
  // next regeneration step, with the largest finite rate rather than an infinite one.
  const float time = mClass->respawnTime;
  // The rate spreads the full health over the respawn time: 500 health and a time of 20 give 25.
  // When regeneration reaches the maximum, HealthChangeCallback calls Respawn.
  float rate = time > 0.0f ? GetMaxHealth() / time : std::numeric_limits<float>::infinity();
  // The negated comparison catches NaN as well as infinity, which a plain greater-than test would
  // let through.
  if (!(rate <= std::numeric_limits<float>::max())) rate = std::numeric_limits<float>::max();
  SetAddHealth(rate);
  SetCurShield(0.0f);
  SetMaxShield(0.0f);
  SetAddShield(0.0f);
}

// The explosion carries the character and team that last damaged the building, but names the
// building's class as its source. Respawn clears that damage owner, so this has to run before
// then.
void EntityBuilding::Explode() {
  if (!mClass->explosionClass) return;
  DamageOwner owner;
  owner.character = GetLastDamageOwner().character;
  owner.team = GetLastDamageOwner().team;
  owner.objectClass = mClass;
  mClass->explosionClass->CreateExplosion(GetMatrix().GetTranslation(), owner, false);
}

// Extends the render sphere along the sunlight so that the building's shadow is still drawn when
// the building itself is out of view. It adds to the current sphere, so a second call without a
// reset stretches it further.
void EntityBuilding::StretchSceneOverShadow() {
  const VuvModel* render = CurrentRenderModel();
  if (!render || !render->HasStencilShadow()) return;
  const VekVector3& s = VuvLight::_vSunlightDir;
  const float r = GetRenderRadius();
  // The lower the sun, the longer the stretch, up to r. With r 10, straight-down light gives 5 and
  // a final radius of 15; at s.y of -0.5 the formula reaches 10, the value used for all flatter
  // light.
  const float d = s.y < -0.5f ? r / (2.0f * -s.y) : r;
  SetRenderPos(GetRenderPos() + s * d);
  SetRenderRadius(d + r);
  // The oriented box covers the model alone, without the added shadow length.
  m_uiRenderFlags &= ~SCENEOBJECT_ORIENTEDBOX;
}

// Reverses whichever branch Kill took: a withdrawn building returns to the collision manager, and
// one with alternate models gets its normal model and collision back.
void EntityBuilding::Respawn() {
  if (mState == kAlive) return;
  SetAlive(true);
  mState = kAlive;
  mStateTime = GameHooks::MissionTime();
  StampTime();
  const VekVector3 position = GetMatrix().GetTranslation();
  mClass->respawnSound.Play(&position, nullptr, false, false);
  if (mClass->GetHealthType() == kCategoryAlive) SetTargetCategory(kCategoryAlive);
  if (!mClass->HasAlternateModel()) {
    UpdateSceneObjectForReflection();
    Activate();
    AddStaticToCollisionManager();
  } else {
    SetGeometry(mClass->GetModel(), &mClass->GetCollisionModel());
    if (mHologram) mHologram->TurnOffNow();
    RefreshBounds(true);
  }
  // Replaces the regeneration rate that Kill set for the rebuild with the class's own.
  SetAddHealth(mClass->GetAddHealth());
  // mState is already kAlive, so a health callback raised here cannot start a second respawn.
  SetCurHealth(GetMaxHealth(), false, nullptr);
  ClearLastDamageOwner();
  // A shield that recharges starts empty and fills by itself; one that does not must start full,
  // or it would stay empty.
  SetCurShield(mClass->GetAddShield() <= 0.0f ? mClass->GetMaxShield() : 0.0f);
  SetMaxShield(mClass->GetMaxShield());
  SetAddShield(mClass->GetAddShield());
}

// Clamps health to its range and turns reaching either end into a change of state. Partly restored
// health changes nothing, so a dead building stays dead until it is full.
void EntityBuilding::HealthChangeCallback(bool instantDeath, float healthLost) {
  if (GetCurHealth() <= 0.0f) {
    SetCurHealth(0.0f, false, nullptr);
    if (mState == kAlive) Kill();
  } else if (GetCurHealth() >= GetMaxHealth()) {
    SetCurHealth(GetMaxHealth(), false, nullptr);
    // A client world does not respawn buildings by its own count of health.
    if (!GameHooks::ClientWorld() && mState != kAlive) Respawn();
  }
  EntityGeometry::HealthChangeCallback(instantDeath, healthLost);
}

bool EntityBuilding::ApplyDamage(const DamageDesc& desc, const VekVector3& direction,
                                 const VekVector3& point, int body, uint32_t flags) {
  EntityGeometry::ApplyDamage(desc, direction, point, body, flags);
  // Tested after the base class has applied the damage, so the hurt sound and the true result are
  // for buildings that survived the hit.
  if (!IsAlive()) return false;
  const VekVector3 position = GetMatrix().GetTranslation();
  mClass->GetHurtSound().Play(&position, nullptr, false, false);
  return true;
}

void EntityBuilding::SetupStencilShadow() const {
  entity_detail::CastSunStencilShadow(GetRenderPos(), GetRenderRadius(), this);
}

// Chooses one shadow method at most: an active proxy rules out the stencil shadow. Choosing the
// stencil shadow also sets it up here, so this must run before the model is drawn with the
// returned flags.
uint32_t EntityBuilding::LightingAndShadowFlags(uint32_t flags, bool proxyDraws,
                                                const VuvModel* render) const {
  if (mClass->IsDynamic()) {
    flags &= ~kFlagStaticLighting;
  } else {
    flags |= kFlagStaticLighting;
  }
  if (proxyDraws) {
    flags &= ~kFlagStencilShadow;
  } else if (render && render->HasStencilShadow() && VuvStencilShadow::GetShadowEnable()) {
    SetupStencilShadow();
    flags |= kFlagStencilShadow;
  } else {
    flags &= ~kFlagStencilShadow;
  }
  return flags;
}

void EntityBuilding::Render(uint8_t level, float alpha, uint32_t flags) {
  // The shadow choice follows the class's normal model, whichever model is currently drawn.
  RenderWithShadowOf(level, alpha, flags, RenderModelOf(mClass->GetModel()));
}

void EntityBuilding::RenderWithShadowOf(uint8_t level, float alpha, uint32_t flags,
                                        const VuvModel* shadowModel) {
  flags = LightingAndShadowFlags(flags, mShadowProxy && mShadowProxy->IsSceneActive(), shadowModel);
  // Alpha is expected within 0 to 1: 0.5 becomes 127, while a value above 1 would wrap in the
  // byte.
  const VuvColor colour{255, 255, 255, uint8_t(int32_t(alpha * 255.0f))};
  if (const GameModel* model = GetModel()) {
    model->Render(level, alpha, GetRenderMatrix(), GetRenderPose(), colour, flags | kFlagMatrix,
                  nullptr);
    VekMatrix mirror;
    mirror.Reset();
    if ((flags & kFlagNoReflection) == 0 &&
        SKRenderer::IsReflected(GetRenderPos(), GetRenderRadius(), &mirror, false)) {
      // The mirrored copy is the same model with the mirror applied after its render matrix, and
      // without the stencil shadow flag.
      model->Render(level, alpha, GetRenderMatrix() * mirror, GetRenderPose(), colour,
                    (flags & ~kFlagStencilShadow) | kFlagReflection | kFlagMirrored, nullptr);
    }
  }
  // Drawing starts the ambient sound, so it begins the first time a living building is rendered
  // and starts again on a later draw if it has stopped.
  if (IsAlive() && !mAmbient.IsPlaying()) {
    mAmbient.Play(mClass->ambientSound, GetMatrix().GetTranslation(), gVectorZero);
  }
}
