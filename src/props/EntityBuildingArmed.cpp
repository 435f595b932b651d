#include "props/EntityBuildingArmed.h"

#include <new>

#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameModel.h"
#include "entity/MountedTurret.h"
#include "entity/MountedTurretClass.h"
#include "render/VuvLight.h"
#include "render/VuvModel.h"
#include "render/VuvShadowProxy.h"
#include "view/Trackable.h"

namespace {

MemoryPool sDynamicPool("EntityBuildingArmedDynamic");

struct Section {
  uint32_t hash;
  int section;
};
// The section values (by VekHash); two of them name section 0.
constexpr Section kSections[] = {
    {0xea20fef2, 0}, {0xfb2aa4b7, 0}, {0xe920fd5f, 1}, {0xe820fbcc, 2}, {0xe720fa39, 3},
    {0xe620f8a6, 4}, {0xe520f713, 5}, {0xe420f580, 6}, {0xf3210d1d, 7},
};

const VuvModel* RenderModelOf(const GameModel* model) {
  return model ? model->GetVuvModel() : nullptr;
}

}  // namespace

int EntityBuildingArmedClass::SectionOf(uint32_t valueHash) {
  for (const Section& s : kSections) {
    if (s.hash == valueHash) return s.section;
  }
  return -1;
}

EntityBuildingArmedClass::EntityBuildingArmedClass(uint32_t typeId) : EntityBuildingClass(typeId) {
  respawnTime = kDefaultRespawnTime;
  sCurrentSection = -1;
}

EntityBuildingArmedClass::EntityBuildingArmedClass(EntityBuildingArmedClass* base, uint32_t typeId)
    : EntityBuildingClass(base, typeId) {
  for (int i = 0; i < kMaxTurrets; ++i) mTurrets[i] = base->mTurrets[i];
  sCurrentSection = -1;
}

EntityClass* EntityBuildingArmedClass::Derive(uint32_t typeId) {
  return new (std::nothrow) EntityBuildingArmedClass(this, typeId);
}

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
  if (hash == kTurretSection) {
    sCurrentSection = SectionOf(VekHash(value).Get());
    if (sCurrentSection < 0) return;
    MountedTurretClass*& turret = mTurrets[sCurrentSection];
    if (!turret) {
      turret = new (std::nothrow) MountedTurretClass(GetTypeId());
      mOwnTurret[sCurrentSection] = turret != nullptr;
    } else if (!mOwnTurret[sCurrentSection]) {
      // The base's definition: this class changes a copy of its own from now on.
      auto* copy = new (std::nothrow) MountedTurretClass(*turret, GetTypeId());
      if (copy) turret = copy;
      mOwnTurret[sCurrentSection] = copy != nullptr;
    }
    return;
  }
  if (sCurrentSection >= 0 && mTurrets[sCurrentSection] && mOwnTurret[sCurrentSection] &&
      mTurrets[sCurrentSection]->SetProperty(hash, value, RenderModelOf(GetModel()))) {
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
  if (!sDynamicPool.IsBuilt() && sDynamicPool.GetBlockSize() == 0) {
    sDynamicPool.SetBlockType<EntityBuildingArmedDynamic>();
  }
  return Place(sDynamicPool.New<EntityBuildingArmedDynamic>(this, desc));
}

void EntityBuildingArmedDynamic::operator delete(void* block) { sDynamicPool.Free(block); }

EntityBuildingArmed::EntityBuildingArmed(EntityBuildingArmedClass* c, const EntityDesc& desc)
    : EntityBuilding(c, desc) {
  mPose.ClearJoints();
  for (int i = 0; i < kMaxTurrets; ++i) {
    MountedTurretClass* turretClass = c->GetTurretClass(i);
    if (!turretClass) continue;
    auto* turret = new MountedTurret(this, turretClass, &mPose);
    mTurrets[mTurretCount++] = turret;
    GetControllables().Add(&turret->mPositionLink, turret);
  }
  SetupPose(mPose);
}

EntityBuildingArmed::~EntityBuildingArmed() {
  DeactivateThread();
  while (mTurretCount > 0) {
    MountedTurret* turret = mTurrets[--mTurretCount];
    mTurrets[mTurretCount] = nullptr;
    if (turret->mPositionLink.IsLinked()) GetControllables().Remove(&turret->mPositionLink);
    delete turret;
  }
}

void EntityBuildingArmed::Init() {
  for (int i = 0; i < mTurretCount; ++i) mTurrets[i]->Init();
  const GameModel* model = GetModel();
  const VuvModel* render = model ? model->GetVuvModel() : nullptr;
  if (render && render->HasStencilShadow()) {
    // Stretch the scene sphere over the shadow cast away from the sun.
    const VekVector3& s = VuvLight::_vSunlightDir;
    const float r = GetRenderRadius();
    const float d = s.y < -0.5f ? r / (2.0f * -s.y) : r;
    SetRenderPos(GetRenderPos() + s * d);
    SetRenderRadius(d + r);
    m_uiRenderFlags &= ~SCENEOBJECT_ORIENTEDBOX;
  }
  if (VuvShadowProxy* proxy = const_cast<VuvShadowProxy*>(GetShadowProxy())) proxy->Deactivate();
}

void EntityBuildingArmed::ActivatePhysics() {
  if (!IsThreadActive()) ActivateThread(0, kThreadTurnMain);
  if (GetBuildingState() == kAlive) {
    for (int i = 0; i < mTurretCount; ++i) mTurrets[i]->ActivatePhysics();
  }
}

void EntityBuildingArmed::DeactivatePhysics() {
  if (GetBuildingState() == kAlive) {
    for (int i = 0; i < mTurretCount; ++i) mTurrets[i]->DeactivatePhysics();
  }
  DeactivateThread();
}

bool EntityBuildingArmed::Update(float dt) {
  UpdateStatus(dt);
  return true;
}

void EntityBuildingArmed::Kill() {
  if (GetBuildingState() != kDestroyed) {
    for (int i = 0; i < mTurretCount; ++i) {
      mTurrets[i]->Kill();
      mTurrets[i]->DeactivatePhysics();
    }
  }
  EntityBuilding::Kill();
}

void EntityBuildingArmed::Respawn() {
  // A standing building's turrets are on already (activating them again would warn).
  if (GetBuildingState() == kAlive) return;
  for (int i = 0; i < mTurretCount; ++i) mTurrets[i]->ActivatePhysics();
  EntityBuilding::Respawn();
}

Controllable* EntityBuildingArmed::GetTurretPtr(int i) const {
  return i >= 0 && i < mTurretCount ? mTurrets[i] : nullptr;
}

Trackable* EntityBuildingArmed::GetTrackable() const {
  for (int i = 0; i < mTurretCount; ++i) {
    const Controllable* pilot = mTurrets[i]->GetPilot();
    if (pilot && pilot->GetPlayerIndex() >= 0 &&
        GameHooks::JoystickIndex(pilot->GetPlayerIndex()) >= 0) {
      return mTurrets[i];
    }
  }
  return nullptr;
}

void EntityBuildingArmed::Render(uint8_t level, float alpha, uint32_t flags) {
  if (const Trackable* trackable = GetTrackable()) {
    for (int i = 0; i < mTurretCount; ++i) {
      const Controllable* turret = GetTurretPtr(i);
      if (turret && !trackable->RenderTrackable(unsigned(turret->GetPlayerIndex()))) return;
    }
  }
  const GameModel* model = GetModel();
  if (!model) return;
  const VuvColor colour{255, 255, 255, uint8_t(int32_t(alpha * 255.0f))};
  VuvPose pose;
  SetupPose(pose);
  flags = LightingAndShadowFlags(flags, false, model->GetVuvModel());
  if (mTurretCount > 0) {
    const VekMatrix toModel = GetMatrix().GetInverseFast();
    for (int i = 0; i < mTurretCount; ++i) mTurrets[i]->Render(GetMatrix(), toModel, pose, flags);
  }
  model->Render(level, alpha, GetMatrix(), &pose, colour, flags, nullptr);
}
