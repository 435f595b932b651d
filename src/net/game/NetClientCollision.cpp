#include "net/game/NetClientCollision.h"

#include <memory>
#include <vector>

#include "collision/CollisionManager.h"
#include "collision/TreeGrid.h"
#include "core/VekError.h"
#include "entity/EntityClass.h"
#include "entity/EntityDesc.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "net/game/NetGame.h"
#include "net/game/NetStaticObjects.h"
#include "props/EntityDoor.h"
#include "props/EntityProp.h"
#include "props/EntityPropClass.h"
#include "props/EntityPropAnimated.h"
#include "props/EntityWater.h"
#include "render/VuvSceneObject.h"

namespace {

std::vector<std::unique_ptr<NetCollisionObject>> gShadows;
std::vector<std::unique_ptr<VuvTerrain::Hole>> gHoles;
std::unique_ptr<EntityWater> gClientWater;
// The client instances of animated props and doors: nothing else in the client world names
// them, and they hold their own posing, task and collision entry until they are deleted.
std::vector<Entity*> gPropCopies;

NetCollisionObject* MakeShadow(CollisionObject* source) {
  gShadows.push_back(std::make_unique<NetCollisionObject>(source));
  return gShadows.back().get();
}

// What the walk does with one listed object.
enum class Mirror { kBuilding, kStatic, kAnimatedProp, kProp };

struct Listed {
  CollisionObject* collision;
  Mirror how;
};

bool Classify(CollisionObject* object, Mirror& how) {
  if (GameObject* game = object->GetGameObject()) {
    const int type = game->GetEntityType();
    if (type == 16) {
      how = Mirror::kBuilding;
      return true;
    }
    if (NetStaticObjects::IsStaticType(type)) {
      how = Mirror::kStatic;
      return true;
    }
    return false;  // mobile objects reach the client world through the updates
  }
  Entity* entity = object->GetEntity();
  if (entity == nullptr) return false;
  if (entity->IsRtti(EntityPropAnimated::rttiHashEntityPropAnimated) ||
      entity->IsRtti(EntityDoor::rttiHashEntityDoor)) {
    how = Mirror::kAnimatedProp;
    return true;
  }
  if (entity->IsRtti(EntityProp::rttiHashEntityProp)) {
    how = Mirror::kProp;
    return true;
  }
  return false;
}

// An animated prop or a door moves on its own: the client world runs an instance of its own,
// built from the host object's class at its matrix, and the host object leaves the client's
// scene.
void CopyAnimatedProp(EntityProp* host) {
  EntityClass* definition = host->GetEntityClass();
  static_cast<VuvSceneObject*>(host)->Deactivate();
  NetGame::EnterClient();
  EntityDesc desc;
  desc.matrix = host->GetMatrix();
  desc.playerIndex = -1;
  Entity* copy = definition != nullptr ? definition->Build(desc) : nullptr;
  if (copy != nullptr) {
    copy->Init();
    gPropCopies.push_back(copy);
  } else {
    VEK_WARN("network: the client copy of a %s could not be built", host->GetDerivedRttiName());
  }
  NetGame::LeaveClient();
}

}  // namespace

NetCollisionObject::NetCollisionObject(CollisionObject* source)
    : CollisionObject(source->GetCollisionType(), source->GetCollisionModel(),
                      source->GetFoleyCollider().GetClass(), source->GetFoleyCollidee().GetClass()),
      mSource(source) {
  NetCollisionObject::RecalculateAABB();
}

void NetCollisionObject::RecalculateAABB() {
  mSource->RecalculateAABB();
  const ::TreeGridObject& from = mSource->GetGridEntry();
  ::TreeGridObject& to = GetGridEntry();
  to.SetCollisionCenter(from.GetCollisionCenter());
  to.SetCollisionRadius(from.GetCollisionRadius());
  mAABBMin = mSource->GetAABBMin();
  mAABBMax = mSource->GetAABBMax();
}

bool NetClientCollision::AddNetCollision(CollisionObject* source) {
  return MakeShadow(source)->AddStaticToCollisionManager();
}

void NetClientCollision::AddHoleToClient(VuvTerrain::Hole* hole) {
  auto copy = std::make_unique<VuvTerrain::Hole>();
  copy->SetCollisionCenter(hole->GetCollisionCenter());
  copy->SetCollisionRadius(hole->GetCollisionRadius());
  copy->mPlanes = hole->mPlanes;
  CollisionManager* client = CollisionManager::GetClientInstance();
  TreeGrid* grid = client != nullptr ? client->GetGrid() : nullptr;
  if (grid == nullptr) return;
  if (!grid->Add(copy.get(), copy->GetCollisionCenter(), 2.0f * copy->GetCollisionRadius())) {
    VEK_WARN("network: the client collision grid does not hold a terrain hole");
    return;
  }
  copy->mGrid = grid;
  gHoles.push_back(std::move(copy));
}

void NetClientCollision::ShareBuilding(GameObject* building, CollisionObject* collision) {
  auto* scene = dynamic_cast<VuvSceneObject*>(building);
  if (scene != nullptr) scene->Deactivate();
  if (GameHooks::mapRemoveTarget) GameHooks::mapRemoveTarget(building);
  NetGame::EnterClient();
  if (scene != nullptr) scene->Activate();
  if (GameHooks::mapAddTarget) GameHooks::mapAddTarget(building, false);
  AddNetCollision(collision);
  NetGame::LeaveClient();
}

void NetClientCollision::ShareProp(EntityProp* prop) {
  static_cast<VuvSceneObject*>(prop)->Deactivate();
  NetGame::EnterClient();
  static_cast<VuvSceneObject*>(prop)->Activate();
  AddNetCollision(prop->GetCollisionObject());
  // What the prop's class attaches at its bones belongs to the client world; the animated
  // attachments stayed in the host world, and the walk gives them copies of their own.
  if (const EntityPropClass* definition = prop->GetPropClass()) {
    definition->BuildAttachments(prop->GetMatrix(),
                                 EntityPropClass::AttachedObjects::kAllButAnimated, true);
  }
  NetGame::LeaveClient();
}

void NetClientCollision::CreateClientCollision(bool singlePlayer) {
  // The walk first: what it adds joins the client world's lists, never the one being listed.
  std::vector<Listed> listed;
  CollisionManager::ListIterator it;
  CollisionManager::BeginList(it);
  for (;;) {
    CollisionObject* batch[10];
    int n = 10;
    CollisionManager::ListObjects(it, batch, n);
    if (n <= 0) break;
    for (int i = 0; i < n; ++i) {
      Mirror how{};
      if (batch[i] != nullptr && Classify(batch[i], how)) listed.push_back({batch[i], how});
    }
  }
  for (const Listed& l : listed) {
    if (singlePlayer) {
      MakeShadow(l.collision);
      continue;
    }
    switch (l.how) {
      case Mirror::kBuilding:
        ShareBuilding(l.collision->GetGameObject(), l.collision);
        break;
      case Mirror::kStatic: {
        GameObject* host = l.collision->GetGameObject();
        if (NetStaticObjects::IndexOf(host->GetHandleId()) >= 0) break;  // listed twice
        if (NetStaticObjects::GetCount() >= NetStaticObjects::kMax) {
          VEK_WARN("network: more than %d static replicated objects; %s is not replicated",
                   NetStaticObjects::kMax, host->GetDerivedRttiName());
          break;
        }
        NetStaticObjects::Register(host, NetStaticObjects::MakeCopy(host));
        break;
      }
      case Mirror::kAnimatedProp:
        CopyAnimatedProp(static_cast<EntityProp*>(l.collision->GetEntity()));
        break;
      case Mirror::kProp:
        ShareProp(static_cast<EntityProp*>(l.collision->GetEntity()));
        break;
    }
  }
  if (singlePlayer) return;
  NetGame::EnterClient();
  gClientWater = std::make_unique<EntityWater>();
  NetGame::LeaveClient();
  VuvTerrain::ProcessHoles(&AddHoleToClient);
}

int NetClientCollision::GetShadowCount() { return int(gShadows.size()); }
NetCollisionObject* NetClientCollision::GetShadow(int index) {
  return index >= 0 && index < GetShadowCount() ? gShadows[size_t(index)].get() : nullptr;
}
int NetClientCollision::GetHoleCount() { return int(gHoles.size()); }
const VuvTerrain::Hole* NetClientCollision::GetHole(int index) {
  return index >= 0 && index < GetHoleCount() ? gHoles[size_t(index)].get() : nullptr;
}
EntityWater* NetClientCollision::GetClientWater() { return gClientWater.get(); }

int NetClientCollision::GetCopyCount() { return int(gPropCopies.size()); }

void NetClientCollision::Destroy() {
  // Each copy leaves the client world's task list, scene and collision world while they stand.
  for (Entity* copy : gPropCopies) delete copy;
  gPropCopies.clear();
  gClientWater.reset();
  gShadows.clear();
  for (const std::unique_ptr<VuvTerrain::Hole>& hole : gHoles) {
    if (hole->IsFiled() && hole->mGrid != nullptr) hole->mGrid->Remove(hole.get());
  }
  gHoles.clear();
}
