// What an AI unit can perceive and whom it may fight: sight rays, the view cone, the point
// vision aims at, the disguise record, the grenade alert, the dodge types and the straight way
// to a point.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ai/AIUtil.h"
#include "ai/CombatUtil.h"
#include "ai/Controller.h"
#include "ai/path/PathFinder.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionObject.h"
#include "collision/CollisionUtil.h"
#include "core/VekHandle.h"
#include "core/VekMath.h"
#include "core/VekMatrix.h"
#include "core/VekRandom.h"
#include "entity/Controllable.h"
#include "entity/Entity.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "rules/SpawnManager.h"

namespace {

constexpr uint32_t kSoldierRtti = VekHash("EntitySoldier").Get();
constexpr float kEyeEpsilon2 = 0.0001f;  // a target this close to the eye is always in view
constexpr int kAlertObjects = 175;
constexpr float kAlertRadius = 7.5f;
constexpr int32_t kAlertMask = 2 | 4 | 8 | 16;

float ViewCos() { return VekMath::Cos(AIUtil::kViewHalfAngle); }

// The disguise record: row a holds the observers (by character slot) that have seen through
// the disguise of slot a. Rows grow with the slots they are asked for, so every slot the spawn
// manager hands out has its bit.
std::vector<std::vector<bool>> gSpied;
int gGrenadeAlerts = 0;

// What last stood in the way of the sight between two objects (the one who looks, and what he
// looks at or may pass over). The same pairs are looked at again every few turns and what hid
// one from the other mostly still does, so that one thing is asked first: while the ray still
// meets it (beyond the eye, for a body that could be passed over) the view is blocked, whatever
// else moved, and the walk through the grid is spared. Remembered are the world's own ground
// and game objects that are their own collision object (soldiers, vehicles, buildings), held by
// handle: one that is gone is not asked.
struct SightMemo {
  const GameObject* first = nullptr;
  const GameObject* second = nullptr;
  const CollisionManager* world = nullptr;
  CollisionObject* blocker = nullptr;  // null: nothing to ask first
  VekHandle<GameObject> object;        // the blocker as a game object; empty for the ground
};
constexpr size_t kSightMemos = 4096;  // a power of two
SightMemo gSightMemos[kSightMemos];

SightMemo& MemoFor(const GameObject* first, const GameObject* second) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(first) >> 4;
  const uintptr_t b = reinterpret_cast<uintptr_t>(second) >> 4;
  const uintptr_t h = a * 0x9E3779B1u ^ b * 0x85EBCA77u;
  return gSightMemos[(h ^ (h >> 15)) & (kSightMemos - 1)];
}

// Whether the thing the memo remembers blocks the ray from..to on its own, tested as the walk
// through the grid would test it.
bool MemoStillBlocks(const SightMemo& memo, const VekVector3& from, const VekVector3& to,
                     const GameObject* first, const GameObject* second) {
  CollisionManager* const world = CollisionManager::GetInstance();
  CollisionObject* const blocker = memo.blocker;
  if (blocker == nullptr || world == nullptr || memo.world != world || memo.first != first ||
      memo.second != second) {
    return false;
  }
  const bool ground = blocker == world->GetTerrain();
  if (!ground && memo.object.Get() == nullptr) return false;  // gone
  const float length = Length(to - from);
  if (!(length > 0.0f)) return false;
  const VekVector3 direction = (to - from) / length;
  int body = 0;
  if (ground) return blocker->RayHit(from, direction, length, nullptr, &body, false) < 1.0f;
  const TreeGridObject& entry = blocker->GetGridEntry();
  if (!entry.IsFiled() || (entry.GetObjectData() & uint32_t(AIUtil::kVisionMask)) == 0) {
    return false;
  }
  const GameObject* object = blocker->GetGameObject();
  if (object != nullptr && (object == first || object == second)) return false;
  if (!CollisionUtil::CollideSphereRay(entry.GetCollisionCenter(), entry.GetCollisionRadius(),
                                       from, direction, length)) {
    return false;
  }
  const float f = blocker->RayHit(from, direction, length, nullptr, &body, false);
  return f < 1.0f && (f > 0.0f || object == nullptr);
}

// A sight ray from..to past the ignored objects. A body the eye itself stands in (bots that
// spawned on one point overlap until they move apart) is hit at the very start of the ray and
// says nothing about what lies between: it is passed over, as are the next such bodies.
bool SightClear(const VekVector3& from, const VekVector3& to, const GameObject* first,
                const GameObject* second) {
  SightMemo& memo = MemoFor(first, second);
  if (MemoStillBlocks(memo, from, to, first, second)) return false;

  constexpr int kMaxIgnored = 6;
  const GameObject* ignore[2] = {first, second};
  const int count = second != nullptr ? 2 : 1;
  // One ray answers both questions: whether anything is in the way, and whether it is only a
  // body at the eye (passed over, as long as the ignored ones number fewer than kMaxIgnored).
  CollisionObject* hit = nullptr;
  CollisionManager::RayTestPastStart(from, to, hit, ignore, count, kMaxIgnored - count,
                                     AIUtil::kVisionMask);

  CollisionManager* const world = CollisionManager::GetInstance();
  memo.first = first;
  memo.second = second;
  memo.world = world;
  memo.blocker = nullptr;
  memo.object.Clear();
  if (hit != nullptr && hit == world->GetTerrain()) {
    memo.blocker = hit;
  } else if (hit != nullptr && hit->GetGridEntry().IsFiled()) {
    // Only a collision object that is itself the game object lives exactly as long as it: the
    // game object it names is part of the same whole object (compared without a cross cast).
    GameObject* whole = hit->GetGameObject();
    if (whole != nullptr && dynamic_cast<const void*>(whole) == dynamic_cast<const void*>(hit)) {
      memo.blocker = hit;
      memo.object = whole;
    }
  }
  return hit == nullptr;
}

int SlotOf(const Character* character) {
  SpawnManager* manager = SpawnManager::Instance();
  if (manager == nullptr || character == nullptr) return -1;
  return manager->GetCharacterIndex(character);
}

}  // namespace

VekVector3 AIUtil::GetHisVisionTargetPos(const Controllable* viewer, const GameObject* target) {
  const VekVector3 point = target->GetTargetPoint(viewer->aimOrigin, viewer->aimDirection, -1);
  // A drivable target is seen between its eye and its body.
  if (const Controllable* his = target->GetControllable()) return (his->aimOrigin + point) * 0.5f;
  return point;
}

bool AIUtil::CanSee(Controllable* viewer, const GameObject* target, VekVector3* point) {
  *point = GetHisVisionTargetPos(viewer, target);
  return SightClear(viewer->aimOrigin, *point, viewer->GetGameObject(), target);
}

bool AIUtil::CanSeePosition(Controllable* viewer, const VekVector3& point,
                            const GameObject* ignoreToo) {
  return SightClear(viewer->aimOrigin, point, viewer->GetGameObject(), ignoreToo);
}

bool AIUtil::CanPotentiallySee(const Controllable* viewer, const GameObject* target,
                               float* distance2) {
  const VekVector3 point = target->GetTargetPoint(viewer->aimOrigin, viewer->aimDirection, -1);
  const VekVector3 v = point - viewer->aimOrigin;
  const float v2 = SquaredLength(v);
  if (distance2 != nullptr) *distance2 = v2;
  if (v2 <= kEyeEpsilon2) return true;
  const float d = DotProduct(viewer->aimDirection, v);
  const float c = ViewCos();
  return d > 0.0f && d * d > v2 * c * c;
}

bool AIUtil::IsInFOVRange(const Controllable* unit, const VekVector3& point) {
  const VekMatrix& m = unit->GetMatrix();
  const VekVector3 a = GetSafeNormalXZ(point - m.GetTranslation());
  const VekVector3 b = GetSafeNormalXZ(m.GetZAxis());
  return DotProduct(a, b) > ViewCos();
}

bool AIUtil::IsSpiedSlot(int disguised, int observer) {
  if (disguised < 0 || observer < 0 || disguised >= static_cast<int>(gSpied.size())) return false;
  const std::vector<bool>& row = gSpied[disguised];
  return observer < static_cast<int>(row.size()) && row[observer];
}

void AIUtil::AddSpiedSlot(int disguised, int observer) {
  if (disguised < 0 || observer < 0) return;
  if (disguised >= static_cast<int>(gSpied.size())) gSpied.resize(disguised + 1);
  std::vector<bool>& row = gSpied[disguised];
  if (observer >= static_cast<int>(row.size())) row.resize(observer + 1, false);
  row[observer] = true;
}

void AIUtil::ResetSpiedSlot(int disguised) {
  if (disguised >= 0 && disguised < static_cast<int>(gSpied.size())) gSpied[disguised].clear();
}

bool AIUtil::IsSpied(const Character* disguised, const Character* observer) {
  return IsSpiedSlot(SlotOf(disguised), SlotOf(observer));
}

void AIUtil::AddSpied(const Character* disguised, const Character* observer) {
  AddSpiedSlot(SlotOf(disguised), SlotOf(observer));
}

void AIUtil::ResetSpied(const Character* disguised) { ResetSpiedSlot(SlotOf(disguised)); }

void AIUtil::ClearSpied() { gSpied.clear(); }

void AIUtil::ForgetSights() {
  for (SightMemo& memo : gSightMemos) memo = SightMemo{};
}

void AIUtil::GrenadeAlert(const VekVector3& position, const GameObject* skip, float* reference,
                          float* lastAlert) {
  ++gGrenadeAlerts;
  // The reaction delay is drawn on every call, so the draws do not depend on the clock.
  const float u = VekRandom::_Sim.GetFloat();
  const int skill = CombatUtil::gEnemySkillLevel;
  float delay;
  if (skill < CombatUtil::MEDIUM_ENEMY_DIFFICULTY) {
    delay = 1.1f + 0.9999999f * u;
  } else if (skill < CombatUtil::HARD_ENEMY_DIFFICULTY) {
    delay = 0.6f + 0.6999999f * u;
  } else {
    delay = 0.8f * u;
  }
  const float now = GameHooks::MissionTime();
  if (!(now > *reference + delay) || !(now > *lastAlert + 1.0f)) return;
  GameObject* found[kAlertObjects];
  const int count = CollisionManager::GetObjectsInRange(position, kAlertRadius, found,
                                                        kAlertObjects, skip, kAlertMask);
  bool fled = false;
  for (int i = 0; i < count; ++i) {
    for (Controllable* seat : found[i]->GetControllables()) {
      Controller* controller = seat->GetController();
      if (controller == nullptr) continue;
      const Entity* entity = seat->GetEntity();
      if (!fled && entity != nullptr && entity->IsRtti(kSoldierRtti)) {
        fled = true;
        if (GameObject* soldier = seat->GetGameObject()) soldier->Flee();
      }
      controller->SetGrenadeEvent(position);
    }
  }
  *lastAlert = now;
}

int AIUtil::GrenadeAlertCount() { return gGrenadeAlerts; }

bool AIUtil::ShouldSoldierDodgeThisType(int type) {
  return type == 4 || type == 8 || type == 16 || type == 32;
}

bool AIUtil::DirectLineToTarget(const GameObject* mover, const VekVector3& point) {
  const float radius = GetCollisionRadius(mover);
  const uint32_t cls = static_cast<uint32_t>(GetAIType(mover));
  VekVector3 from = mover->GetMatrix().GetTranslation();
  PathFinder::GetClosestValidPoint(from, from, radius, cls);
  VekVector3 to = point;
  PathFinder::GetClosestValidPoint(to, to, radius, cls);
  return !PathFinder::TestTrivialStraightLineHit(from, to, radius, cls);
}
