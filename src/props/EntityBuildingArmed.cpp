/*
 * Creates armed buildings from their class definitions, runs them and draws them. A class gathers
 * turret sections through SetProperty; Build makes the building, and Place files it and turns its
 * physics on. The constructor mounts the turrets on mPose, and from then on the building state
 * decides when they are switched: Kill and Respawn test it before handing over to the base class.
 * Render fills a fresh local pose for each draw.
 */
#include "props/EntityBuildingArmed.h"

#include <new>

#include "entity/GameHooks.h"
#include "entity/GameModel.h"
#include "render/VuvModel.h"
#include "render/VuvShadowProxy.h"
#include "weapon/WeaponCatapult.h"

namespace {

// The catapults the turrets work: each swings an arm of the building's pose and draws its
// payload with the building.
template <class F>
void ForEachCatapult(const props_detail::TurretSet& turrets, F&& f) {
  // Turret and weapon pointers may be null and are skipped; the hash test has to precede the
  // static_cast, which checks nothing itself.
  for (int i = 0; i < turrets.Count(); ++i) {
    const Controllable* turret = turrets.GetPtr(i);
    if (turret == nullptr) continue;
    for (int j = 0; j < turret->GetWeaponCount(); ++j) {
      Weapon* weapon = turret->GetWeaponPtr(j);
      if (weapon != nullptr && weapon->IsRtti(WeaponCatapult::rttiHashWeaponCatapult)) {
        f(*static_cast<WeaponCatapult*>(weapon));
      }
    }
  }
}

MemoryPool sDynamicPool("EntityBuildingArmedDynamic");

const VuvModel* RenderModelOf(const GameModel* model) {
  return model ? model->GetVuvModel() : nullptr;
}

}  // namespace

EntityBuildingArmedClass::EntityBuildingArmedClass(uint32_t typeId) : EntityBuildingClass(typeId) {
  respawnTime = kDefaultRespawnTime;
  // The selected section is one static shared by these classes, so a new class clears it;
  // otherwise its first keys could land in the section that the class read before it had selected.
  sCurrentSection = -1;
}

EntityBuildingArmedClass::EntityBuildingArmedClass(EntityBuildingArmedClass* base, uint32_t typeId)
    : EntityBuildingClass(base, typeId) {
  mSections.ShareFrom(base->mSections);
  sCurrentSection = -1;
}

EntityClass* EntityBuildingArmedClass::Derive(uint32_t typeId) {
  return new (std::nothrow) EntityBuildingArmedClass(this, typeId);
}

// Accepts null because both Build methods pass on an allocation that can fail. The object is fully
// constructed by now, so ActivatePhysics finds its turrets mounted.
Entity* EntityBuildingArmedClass::Place(EntityBuilding* building) {
  if (!building) return nullptr;
  building->AddStaticToCollisionManager();
  building->ActivatePhysics();
  return building;
}

Entity* EntityBuildingArmedClass::Build(const EntityDesc& desc) {
  if (!GetModel()) return nullptr;
  return Place(new (std::nothrow) EntityBuildingArmed(this, desc));
}

void EntityBuildingArmedClass::SetProperty(uint32_t hash, const char* value) {
  if (mSections.SetProperty(hash, value, sCurrentSection, GetTypeId(),
                            RenderModelOf(GetModel()))) {
    return;
  }
  EntityBuildingClass::SetProperty(hash, value);
}

MemoryPool& EntityBuildingArmedDynamicClass::GetPool() { return sDynamicPool; }

EntityClass* EntityBuildingArmedDynamicClass::Derive(uint32_t typeId) {
  return new (std::nothrow) EntityBuildingArmedDynamicClass(this, typeId);
}

Entity* EntityBuildingArmedDynamicClass::Build(const EntityDesc& desc) {
  if (!GetModel()) return nullptr;
  if (sDynamicPool.GetInUse() >= sDynamicPool.GetCount()) return nullptr;
  // The block size comes from the instance type and is set only while the pool is unbuilt and has
  // none, ahead of the first New.
  if (!sDynamicPool.IsBuilt() && sDynamicPool.GetBlockSize() == 0) {
    sDynamicPool.SetBlockType<EntityBuildingArmedDynamic>();
  }
  return Place(sDynamicPool.New<EntityBuildingArmedDynamic>(this, desc));
}

void EntityBuildingArmedDynamic::operator delete(void* block) { sDynamicPool.Free(block); }

EntityBuildingArmed::EntityBuildingArmed(EntityBuildingArmedClass* c, const EntityDesc& desc)
    : EntityBuilding(c, desc) {
  // The turrets are handed the address of mPose, which is declared before mTurrets and therefore
  // outlives them.
  mPose.ClearJoints();
  mTurrets.Build(this, c->GetTurretSections(), &mPose);
  SetupPose(mPose);
  GameHooks::NetCreated(this);
}

EntityBuildingArmed::~EntityBuildingArmed() {
  GameHooks::NetDestroyed(this);
  DeactivateThread();
  mTurrets.Destroy(this);
}

void EntityBuildingArmed::Init() {
  mTurrets.Init();
  StretchSceneOverShadow();
  if (VuvShadowProxy* proxy = const_cast<VuvShadowProxy*>(GetShadowProxy())) proxy->Deactivate();
}

void EntityBuildingArmed::ActivatePhysics() {
  // The task starts in any state, since a dead building needs its turns to regenerate; the turrets
  // start only if it stands.
  if (!IsThreadActive()) ActivateThread(0, kThreadTurnMain);
  if (GetBuildingState() == kAlive) mTurrets.Activate();
}

void EntityBuildingArmed::DeactivatePhysics() {
  if (GetBuildingState() == kAlive) mTurrets.Deactivate();
  DeactivateThread();
}

bool EntityBuildingArmed::Update(float dt) {
  UpdateStatus(dt);
  return true;
}

void EntityBuildingArmed::Kill() {
  if (GetBuildingState() != kDestroyed) mTurrets.KillAndDeactivate();
  EntityBuilding::Kill();
}

void EntityBuildingArmed::Respawn() {
  // A standing building's turrets are on already (activating them again would warn).
  if (GetBuildingState() == kAlive) return;
  mTurrets.Activate();
  EntityBuilding::Respawn();
}

Trackable* EntityBuildingArmed::GetTrackable() const { return mTurrets.GetTrackable(); }

void EntityBuildingArmed::Render(uint8_t level, float alpha, uint32_t flags) {
  if (!mTurrets.OwnerDrawnInView()) return;
  const GameModel* model = GetModel();
  if (!model) return;
  // Alpha is truncated and expected in 0 to 1: 0.5 gives 127, while 1.5 would give 382 and wrap to
  // 126.
  const VuvColor colour{255, 255, 255, uint8_t(int32_t(alpha * 255.0f))};
  VuvPose pose;
  SetupPose(pose);
  flags = LightingAndShadowFlags(flags, false, model->GetVuvModel());
  // Turret joints and catapult arms have to be in the pose before the model is drawn with it; the
  // catapults' own Render follows the model.
  mTurrets.Render(GetMatrix(), pose, flags);
  // The frame's pose shows each catapult's arm as it has swung.
  ForEachCatapult(mTurrets, [&](WeaponCatapult& catapult) { catapult.SetupPose(pose); });
  model->Render(level, alpha, GetMatrix(), &pose, colour, flags, nullptr);
  ForEachCatapult(mTurrets, [&](WeaponCatapult& catapult) { catapult.Render(GetMatrix(), colour, flags, false); });
}
