/*
 * Keeps the host's list of replicated objects in a fixed array whose unused records form a free
 * list threaded through next. NetGame::Created and NetGame::Destroyed fill and empty the one
 * session table, and the circle query walks it up to mHighWater. The table holds bare pointers
 * that the query follows, so an object must leave it before its memory goes.
 */
#include "net/game/NetEntityTable.h"

#include "collision/CollisionObject.h"
#include "core/VekError.h"
#include "core/VekMatrix.h"
#include "entity/GameObject.h"
#include "net/game/NetClientObjects.h"
#include "net/game/NetGame.h"

NetEntityTable::NetEntityTable() { Clear(); }

void NetEntityTable::Clear() {
  // Chains each record to the one after it; the last would point at 256, so its link is then set
  // to -1.
  for (int i = 0; i < kCapacity; ++i) mRecords[i] = Record{0, nullptr, {0.0f, 0.0f, 0.0f}, 0, i + 1};
  mRecords[kCapacity - 1].next = -1;
  mFreeHead = 0;
  mHighWater = -1;
  mWarned = false;
}

int NetEntityTable::GetCount() const {
  int count = 0;
  for (int i = 0; i <= mHighWater; ++i) count += mRecords[i].next == kInUse;
  return count;
}

// Does not look for duplicates: Remove frees one record per call, so a caller must check Contains
// first, as Created does.
bool NetEntityTable::Add(GameObject* object, uint32_t turn) {
  if (object == nullptr) return false;
  if (mFreeHead < 0) {
    if (!mWarned) VEK_WARN("more than %d replicated objects: the rest are not replicated", kCapacity);
    mWarned = true;
    return false;
  }
  const int i = mFreeHead;
  if (i > mHighWater) mHighWater = i;
  Record& r = mRecords[i];
  mFreeHead = r.next;
  r.next = kInUse;
  r.object = object;
  r.type = object->GetEntityType();
  r.position = object->GetMatrix().GetTranslation();
  r.turn = turn;
  return true;
}

bool NetEntityTable::Contains(const GameObject* object) const {
  for (int i = 0; i <= mHighWater; ++i) {
    if (mRecords[i].next == kInUse && mRecords[i].object == object) return true;
  }
  return false;
}

void NetEntityTable::Remove(const GameObject* object) {
  for (int i = 0; i <= mHighWater; ++i) {
    Record& r = mRecords[i];
    if (r.next != kInUse || r.object != object) continue;
    r.object = nullptr;
    r.next = mFreeHead;
    mFreeHead = i;
    // With records 0, 1 and 3 in use, removing 3 lowers the mark to 1, since 2 is already free.
    if (i == mHighWater) {
      while (mHighWater >= 0 && mRecords[mHighWater].next != kInUse) --mHighWater;
    }
    return;
  }
}

int NetEntityTable::GetObjectsInCircle(const VekVector3& center, float radius, GameObject** out,
                                       int max, uint32_t hostTurn, int turnsPerSecond) {
  const uint32_t half = uint32_t(turnsPerSecond > 0 ? turnsPerSecond : 0) / 2;
  // At 30 turns per second and host turn 100 this is 85: a position from turn 84 is taken again,
  // one from 85 is kept. Below turn 30 it is 0, which no turn is under, so nothing is refreshed
  // and the subtraction cannot wrap.
  const uint32_t stale = hostTurn < uint32_t(turnsPerSecond > 0 ? turnsPerSecond : 0)
                             ? 0
                             : hostTurn - half;
  int count = 0;
  // Stopping at max keeps the lowest records, not the nearest objects.
  for (int i = 0; i <= mHighWater && count < max; ++i) {
    Record& r = mRecords[i];
    if (r.next != kInUse) continue;
    const CollisionObject* collision = r.object->GetCollisionObject();
    if (collision == nullptr) continue;
    // Items (mines, power-ups) count even when no collision list holds them.
    if (collision->GetCollisionType() != kCollisionItem && !collision->IsInCollisionList()) continue;
    if (r.turn < stale) {
      r.position = r.object->GetMatrix().GetTranslation();
      r.turn = hostTurn;
    }
    const VekVector3 d = r.position - center;
    if (d.x * d.x + d.y * d.y + d.z * d.z < radius * radius) out[count++] = r.object;
  }
  return count;
}

// ---- the session's table ----

namespace {
NetEntityTable gNetEntities;
}  // namespace

NetEntityTable& NetGame::GetNetEntities() { return gNetEntities; }

void NetGame::Created(GameObject* object) {
  if (!netEnabled || netOnClient) return;
  // A kind derived from another replicated kind is announced by both constructors.
  if (gNetEntities.Contains(object)) return;
  gNetEntities.Add(object, NetTurns().hostTurnNumber);
}

void NetGame::Destroyed(GameObject* object) {
  if (!netEnabled) return;
  if (netOnClient) {
    // Client objects go only through their removal, which the update reader owns; any other
    // path is a fault of the caller, reported, and its record lets go of the object.
    if (!NetClientObjects::IsDestroyOk()) {
      VEK_WARN("a replicated object was destroyed in the client world outside its removal");
      NetClientObjects::Forget(object);
    }
    return;
  }
  // Remove only compares the pointer, so an object already being destroyed can be passed.
  gNetEntities.Remove(object);
}
