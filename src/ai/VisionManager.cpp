/*
 * Works out which enemies a controller might see and rations the ray casts that settle the
 * question. UpdatePotentiallyVisible ranks enemies without casting a ray; AddRayRequest stores a
 * request in a binary heap with the largest priority on top; RayTests pops the best ones and
 * reports a seen object to its controller. A queued entry owns one block of gRayPool, so a path
 * that takes an entry out for good must also delete its request. Hearing, at the end, needs no
 * queue and goes by distance and angle alone.
 */
#include "ai/VisionManager.h"

#include <algorithm>

#include "ai/AIUtil.h"
#include "ai/CombatUtil.h"
#include "ai/UnitController.h"
#include "ai/helpers/AttackHelper.h"
#include "collision/CollisionObject.h"
#include "core/MemoryPool.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/MountedTurret.h"
#include "rules/TeamManager.h"

// Slot 0 stays unused, so the parent of slot i is i / 2 and its children are 2i and 2i + 1. The
// last used slot is sCount.
VisionManager::Entry VisionManager::sHeap[VisionManager::kCapacity + 1];

namespace {

MemoryPool gRayPool("RayRequest");

constexpr uint32_t kFlyerRtti = VekHash("EntityFlyer").Get();
constexpr uint32_t kWalkerRtti = VekHash("EntityWalker").Get();
constexpr uint32_t kHoverRtti = VekHash("EntityHover").Get();
constexpr uint32_t kTurretRtti = VekHash("MountedTurret").Get();
constexpr int32_t kPVKeyBase = 20000;
constexpr int32_t kAlternativeCost = 10000;

// An object without a collision body counts as radius 0, which leaves it a sight reach of 30.
float RadiusOf(const GameObject* object) {
  const CollisionObject* body = object->GetCollisionObject();
  return body != nullptr ? body->GetGridEntry().GetCollisionRadius() : 0.0f;
}

bool OnClient() { return GameHooks::ClientWorld(); }

bool IsAttachedBody(const GameObject* object) {
  const CollisionObject* body = object->GetCollisionObject();
  return body != nullptr && body->GetCollisionType() == kCollisionAttached;
}

// A human drives a walker or hover: its AI gunner fights only what the driver aims at.
GameObject* GunnerTarget(Controllable* unit, const GameObject* me) {
  // A null result, here or further down, sends the caller back to the ordinary search by range.
  if (!me->IsRtti(kWalkerRtti) && !me->IsRtti(kHoverRtti)) return nullptr;
  Controllable* driver = const_cast<GameObject*>(me)->GetControllable();
  if (driver == nullptr || driver == unit) return nullptr;
  const Controllable* pilot = driver->GetPilot();
  if (pilot == nullptr || pilot->GetPlayerIndex() < 0) return nullptr;
  // The driver's weapon channel 0 target, as his controller's targeting keeps it.
  GameObject* target = driver->GetChannelTarget(0);
  if (target == nullptr || !AIUtil::IsValidEnemy(me, target)) return nullptr;
  const Entity* entity = unit->GetEntity();
  if (entity == nullptr || !entity->IsRtti(kTurretRtti)) return nullptr;
  // The cast relies on the MountedTurret check just above and must stay behind it.
  const auto* turret = static_cast<const MountedTurret*>(unit);
  if (!CombatUtil::CanTurretFaceDisturbance(unit, turret->GetClass(), me,
                                            target->GetMatrix().GetTranslation())) {
    return nullptr;
  }
  return target;
}

}  // namespace

void VisionManager::InitPool() {
  // Calling this again on a built pool does nothing, and a block count set beforehand wins over
  // kPoolBlocks.
  if (gRayPool.IsBuilt()) return;
  gRayPool.SetBlockType<RayRequest>();
  if (gRayPool.GetCount() == 0) gRayPool.SetCount(kPoolBlocks);
}

void VisionManager::ResetPool() { gRayPool.Reset(); }
MemoryPool& VisionManager::Pool() { return gRayPool; }

// This only zeroes the counters and gives no block back, so Reset must come first while requests
// are queued.
void VisionManager::Initialize() {
  sCount = 0;
  sRefused = 0;
}

void VisionManager::Reset() {
  for (int i = 1; i <= sCount; ++i) gRayPool.Delete(sHeap[i].request);
  sCount = 0;
}

float VisionManager::MaxVisibleDist(const GameObject* viewer, const GameObject* target) {
  // A target of radius 2 can be seen from 70 m, or from 140 m by a flyer. The viewer may be null,
  // the target may not.
  const float reach = RadiusOf(target) * 20.0f + 30.0f;
  return viewer != nullptr && viewer->IsRtti(kFlyerRtti) ? 2.0f * reach : reach;
}

void VisionManager::UpdatePotentiallyVisible(UnitController* controller) {
  // Cleared before the first early return, so a controller that has lost its unit or object keeps
  // no old enemies.
  controller->ClearPVEnemies();
  Controllable* unit = controller->GetControllable();
  GameObject* me = unit != nullptr ? unit->GetGameObject() : nullptr;
  if (me == nullptr) return;
  GameObject* candidates[kCandidates];
  int count = 0;
  // With a driver's target in slot 0 the range search is skipped, and that target is the only
  // candidate.
  const bool gunner = (candidates[0] = GunnerTarget(unit, me)) != nullptr;
  if (gunner) {
    count = 1;
  } else {
    const float radius =
        std::clamp(CombatUtil::GetMaxCombatRange(unit), kMinRadius, kMaxRadius);
    count = TeamManager::GetObjectsInRange(unit->aimOrigin, radius, candidates, kCandidates, me,
                                           TeamManager::kMaskEnemy);
  }
  const float flyer = me->IsRtti(kFlyerRtti) ? 2.0f : 1.0f;
  for (int i = 0; i < count; ++i) {
    GameObject* o = candidates[i];
    if (!AIUtil::IsValidEnemy(me, o)) continue;
    // A soldier riding as a pilot is fought through his vehicle, not on his own.
    if (IsAttachedBody(o)) continue;
    // The gunner's target skips CanPotentiallySee, so d2 stays at -1 and the reach test below
    // cannot reject it.
    float d2 = -1.0f;
    if (!gunner && !AIUtil::CanPotentiallySee(unit, o, &d2)) continue;
    const float reach = (RadiusOf(o) * 20.0f + 30.0f) * flyer;
    if (d2 >= reach * reach) continue;
    int32_t state = 0;
    float param = 0.0f;
    bool alternative = false;
    const bool respond =
        CombatUtil::SelectCombatResponse(unit, o, &state, &param, &alternative, false);
    if (!respond && !alternative) continue;
    // Here p is a cost, and the key falls as it grows: a p of 300 gives key 19700, while an enemy
    // offering only the alternative response gets 10300 and key 9700. The floor of 1 keeps the key
    // at 19999 or less.
    int32_t p = std::max(1, VisionHelper::GetVisualPriority(unit, o));
    if (!respond) p += kAlternativeCost;
    controller->AddPVEnemy(o, kPVKeyBase - p);
  }
}

bool VisionManager::Applies(RayRequest& request, UnitController** controller,
                            GameObject** object) {
  *controller = request.controller;
  *object = AIUtil::GetAlivePtr(request.object, false);
  // Once a controller has a visible object, its other queued requests no longer apply, so no more
  // rays are spent on it until that object is cleared.
  return *controller != nullptr && *object != nullptr &&
         (*controller)->GetVisibleObject() == nullptr;
}

void VisionManager::Push(const Entry& entry) {
  int slot = ++sCount;
  // The comparison is strict, so an entry stops below a parent of equal priority.
  while (slot > 1 && sHeap[slot / 2].priority < entry.priority) {
    sHeap[slot] = sHeap[slot / 2];
    slot /= 2;
  }
  sHeap[slot] = entry;
}

// The caller must make sure that the queue is not empty.
VisionManager::Entry VisionManager::Pop() {
  Entry best = sHeap[1];
  // The last entry is lifted out and the hole at the top moves down, pulling up the larger child
  // each time, until neither child outranks that entry.
  const Entry last = sHeap[sCount--];
  int slot = 1;
  for (;;) {
    int child = 2 * slot;
    if (child > sCount) break;
    if (child < sCount && sHeap[child + 1].priority > sHeap[child].priority) ++child;
    if (!(sHeap[child].priority > last.priority)) break;
    sHeap[slot] = sHeap[child];
    slot = child;
  }
  // After the only entry has been popped there is nothing left to place.
  if (sCount > 0) sHeap[slot] = last;
  return best;
}

template <class Keep>
void VisionManager::Filter(Keep keep) {
  Entry kept[kCapacity];
  int n = 0;
  // Popping everything allows entries to be dropped from any depth. They come out best first, so
  // each Push afterwards settles at the end without moving another. The keep test must not touch
  // the queue itself.
  while (sCount > 0) {
    const Entry e = Pop();
    if (keep(*e.request)) {
      kept[n++] = e;
    } else {
      gRayPool.Delete(e.request);
    }
  }
  for (int i = 0; i < n; ++i) Push(kept[i]);
}

// Applies reads the controller of each request it checks, so all queued controllers must still
// exist when this runs.
void VisionManager::RemoveRequests(UnitController* controller) {
  Filter([controller](RayRequest& r) {
    UnitController* c = nullptr;
    GameObject* o = nullptr;
    return Applies(r, &c, &o) && c != controller;
  });
}

// Compares pointers and never looks inside a controller, so it can be called while one is being
// torn down.
void VisionManager::Forget(const UnitController* controller) {
  Filter([controller](const RayRequest& r) { return r.controller != controller; });
}

bool VisionManager::AddRayRequest(UnitController* controller, GameObject* object,
                                  int32_t priority) {
  if (OnClient()) return false;
  // Full: the weakest request is among the leaves; a new one no better than it is refused.
  int weakest = 0;
  if (sCount >= kCapacity) {
    // In a heap of 200 the leaves are slots 101 to 200. The scan starts with slot 100 as its first
    // guess, which is no weaker than its child in slot 200.
    weakest = std::max(1, sCount / 2);
    for (int i = weakest + 1; i <= sCount; ++i) {
      if (sHeap[i].priority < sHeap[weakest].priority) weakest = i;
    }
    if (priority <= sHeap[weakest].priority) {
      ++sRefused;
      return false;
    }
  }
  // Taken before the weakest request is freed, which is why the pool has one block more than the
  // queue has slots. If it fails, the queue is unchanged.
  RayRequest* request = gRayPool.New<RayRequest>();
  if (request == nullptr) return false;  // neither the pool nor the heap has a block
  request->controller = controller;
  request->object = object;
  request->priority = priority;
  const Entry entry{priority, request};
  // Slots start at 1, so 0 can mean that the queue was not full.
  if (weakest == 0) {
    Push(entry);
    return true;
  }
  // The new request takes the weakest one's place and rises; the displaced one goes back.
  gRayPool.Delete(sHeap[weakest].request);
  // The new priority is higher than the one it replaces, so the entry can only need to rise, never
  // to sink.
  int slot = weakest;
  while (slot > 1 && sHeap[slot / 2].priority < priority) {
    sHeap[slot] = sHeap[slot / 2];
    slot /= 2;
  }
  sHeap[slot] = entry;
  return true;
}

bool VisionManager::RayTests(int32_t limit) {
  if (OnClient()) return false;
  int cast = 0;
  while (cast < limit && sCount > 0) {
    const Entry e = Pop();
    UnitController* controller = nullptr;
    GameObject* object = nullptr;
    const bool applies = Applies(*e.request, &controller, &object);
    // The block can go back now because Applies has already copied out the controller and the
    // object.
    gRayPool.Delete(e.request);
    // A stale request costs nothing from the budget. One whose controller has no unit does, since
    // it is counted before that check.
    if (!applies) continue;
    ++cast;
    Controllable* unit = controller->GetControllable();
    if (unit == nullptr) continue;
    VekVector3 at{};
    if (AIUtil::CanSee(unit, object, &at)) controller->SetVisibleObject(object, at);
  }
  return cast > 0;
}

void AudibleManager::UpdateAudience(const Controller* controller) {
  const Controllable* unit = controller != nullptr ? controller->GetControllable() : nullptr;
  const GameObject* source = unit != nullptr ? unit->GetGameObject() : nullptr;
  if (source == nullptr) return;
  const float radius = std::min(unit->GetSoundRadius(), kMaxRadius);
  if (!(radius > 0.0f)) return;
  const VekVector3 at = unit->GetMatrix().GetTranslation();
  GameObject* found[kObjects];
  const int count =
      TeamManager::GetObjectsInRange(at, radius, found, kObjects, source, TeamManager::kMaskEnemy);
  for (int i = 0; i < count; ++i) {
    const VekVector3 d = at - found[i]->GetMatrix().GetTranslation();
    const float d2 = SquaredLength(d);
    // A ratio of 0.87 is about 60 degrees from the horizontal. A listener 3 m across and 8 m below
    // has 8 / 8.54 = 0.94 and a squared distance of 73, above 12.25, so it hears nothing. Testing
    // d2 first avoids a division by zero.
    const bool steep = d2 > 0.0f && std::fabs(d.y) / std::sqrt(d2) >= kSteepCos;
    if (steep && !(d2 < kSteepRange2)) continue;
    // Each occupied seat of a vehicle hears for itself, and the type check above the cast is what
    // makes the cast valid.
    for (Controllable* seat : found[i]->GetControllables()) {
      Controller* c = seat->GetController();
      if (c == nullptr || !c->HasAudible() ||
          !c->IsRtti(UnitController::rttiHashUnitController)) {
        continue;
      }
      static_cast<UnitController*>(c)->AddAudibleEnemy(source);
    }
  }
}
