/*
 * Keeps a flat table of host object, client copy and handle id, and builds the copies that go into
 * it. Register appends and nothing removes a single record, so an index stays valid until Reset
 * empties the table. The writer goes from handle to index with IndexOf; the reader goes from index
 * back to an object with Copy or Host.
 */
#include "net/game/NetStaticObjects.h"

#include "core/VekError.h"
#include "entity/EntityClass.h"
#include "entity/EntityDesc.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "net/game/NetGame.h"
#include "render/VuvSceneObject.h"
#include "rules/CommandBuilding.h"
#include "rules/CommandPost.h"
#include "weapon/PowerupStation.h"

namespace {

// The handle is stored at registration, so IndexOf never reads through the host pointer.
struct StaticRecord {
  GameObject* copy = nullptr;
  GameObject* host = nullptr;
  uint32_t handle = 0;
};

StaticRecord gRecords[NetStaticObjects::kMax];
int gStaticCount = 0;

}  // namespace

// A null copy is still recorded and takes an index, so later objects keep the same numbers.
int NetStaticObjects::Register(GameObject* host, GameObject* copy) {
  if (host == nullptr) return -1;
  if (IndexOf(host->GetHandleId()) >= 0) {
    VEK_WARN("network: the static object %s is registered twice", host->GetDerivedRttiName());
    return -1;
  }
  if (gStaticCount >= kMax) {
    VEK_WARN("network: more than %d static replicated objects; %s is not replicated", kMax,
             host->GetDerivedRttiName());
    return -1;
  }
  gRecords[gStaticCount] = {copy, host, host->GetHandleId()};
  return gStaticCount++;
}

int NetStaticObjects::IndexOf(uint32_t hostHandleId) {
  for (int i = 0; i < gStaticCount; ++i) {
    if (gRecords[i].handle == hostHandleId) return i;
  }
  return -1;
}

GameObject* NetStaticObjects::Copy(uint32_t index) {
  // A 7-bit index from a message can reach 127, beyond the records in use; such an index answers
  // null.
  return index < uint32_t(gStaticCount) ? gRecords[index].copy : nullptr;
}

GameObject* NetStaticObjects::Host(uint32_t index) {
  return index < uint32_t(gStaticCount) ? gRecords[index].host : nullptr;
}

int NetStaticObjects::GetCount() { return gStaticCount; }

void NetStaticObjects::Reset() {
  for (StaticRecord& r : gRecords) r = StaticRecord{};
  gStaticCount = 0;
}

// WriteObjects writes no create record for these types and skips an object of them that is not
// registered.
bool NetStaticObjects::IsStaticType(int entityType) {
  return entityType == 11 || entityType == 14 || entityType == 15 || entityType == 17 ||
         entityType == 18;
}

GameObject* NetStaticObjects::MakeCopy(GameObject* host) {
  EntityClass* definition = host->GetEntityClass();
  const CommandPost* hostPost = CommandPost::FindPostByObject(host);
  // The host object leaves the client's scene and map: its copy stands there.
  if (auto* scene = dynamic_cast<VuvSceneObject*>(host)) scene->Deactivate();
  if (GameHooks::mapRemoveTarget) GameHooks::mapRemoveTarget(host);
  // Each path from here reaches LeaveClient; an early return added between them would leave the
  // client world current.
  NetGame::EnterClient();
  EntityDesc desc;
  desc.matrix = host->GetMatrix();
  desc.playerIndex = -1;
  // The armed command buildings' copies keep the host's instance name; the others are unnamed.
  if (host->IsRtti(CommandBuildingArmed::kRtti) || host->IsRtti(CommandBuildingAnimatedArmed::kRtti)) {
    desc.nameHash = host->GetInstanceName();
  }
  // The copy's post takes the host post's slot whatever posts the client world made before.
  if (hostPost != nullptr) CommandPost::ForceIndex(hostPost->GetIndex());
  Entity* built = definition != nullptr ? definition->Build(desc) : nullptr;
  GameObject* copy = built != nullptr ? built->GetGameObject() : nullptr;
  if (built != nullptr && copy == nullptr) delete built;
  if (copy != nullptr) {
    if (hostPost != nullptr) {
      copy->SetTeam(host->GetTeam());
      copy->SetPerceivedTeam(host->GetPerceivedTeam());
      // The level gave the host post its settings; the copy's post takes them from it.
      if (CommandPost* copyPost = CommandPost::FindPostByObject(copy)) copyPost->CopyFrom(*hostPost);
    }
    if (host->IsRtti(PowerupStation::rttiHashPowerupStation)) {
      // Only the host's type is tested; the cast of the copy relies on the same class having built
      // both.
      static_cast<PowerupStation*>(copy)->ShareRegion(*static_cast<PowerupStation*>(host));
    }
    // Comes after the teams, post settings and region are in place, so Init runs on a copy that
    // already has them.
    copy->Init();
  } else {
    VEK_WARN("network: the client copy of a static %s could not be built", host->GetDerivedRttiName());
  }
  NetGame::LeaveClient();
  return copy;
}
