/*
 * Holds a table of named regions and, each turn, kills the game objects whose position lies inside
 * them. A region is tested in two steps: the collision world returns what touches a box around it,
 * then the region's own shape test decides. Update and the one-time death region share this path
 * through KillInside, while a plane-shaped sink region only supplies a height and takes no table
 * slot.
 */
#include "rules/TriggerRegionManager.h"

#include <cmath>

#include "collision/CollisionManager.h"
#include "collision/CollisionObjectType.h"
#include "core/VekHash.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "render/VuvRegion.h"
#include "weapon/DamageDesc.h"

namespace {
TriggerRegionManager* gInstance = nullptr;
constexpr int32_t kVictimTypes = kCollisionSoft | kCollisionRigid;
}  // namespace

bool TriggerRegionManager::Create() {
  if (gInstance != nullptr) return false;
  gInstance = new TriggerRegionManager();
  gInstance->ActivateThread(kPriority, kThreadTurnMain);
  return true;
}

bool TriggerRegionManager::Destroy() {
  if (gInstance == nullptr) return false;
  // The task has to leave the turn list before the delete, or Update could be called on freed
  // memory.
  gInstance->DeactivateThread();
  delete gInstance;
  gInstance = nullptr;
  return true;
}

TriggerRegionManager* TriggerRegionManager::Get() { return gInstance; }

void TriggerRegionManager::AddDeathRegion(const char* name) {
  if (gInstance != nullptr && !GameHooks::ClientWorld()) gInstance->AddRegion(name, kDeath);
}

void TriggerRegionManager::AddSinkRegion(const char* name) {
  if (gInstance != nullptr && !GameHooks::ClientWorld()) gInstance->AddRegion(name, kSink);
}

void TriggerRegionManager::AddRegion(const char* name, TriggerType type) {
  if (GameHooks::ClientWorld() || name == nullptr) return;
  const VuvRegion* region = VuvRegion::Find(VekHash(name).Get());
  if (region == nullptr) return;
  // Each further sink plane overwrites the height, so the last one added counts. A sink region of
  // another shape goes into the table and kills like a death region.
  if (type == kSink && region->GetShape() == VuvRegion::REGION_PLANE) {
    mSinkHeight = region->GetTransform().GetTranslation().y;
    return;
  }
  for (Entry& e : mRegions) {
    if (e.region == nullptr) {
      e = {region, type};
      return;
    }
  }
}

int TriggerRegionManager::GetRegionCount() const {
  int count = 0;
  for (const Entry& e : mRegions) count += e.region != nullptr;
  return count;
}

int TriggerRegionManager::GetObjectsInRegion(const VuvRegion* region, GameObject** out,
                                             int max) const {
  if (region == nullptr || max <= 0) return 0;
  const VekMatrix& m = region->GetTransform();
  const VekVector3& centre = m.GetTranslation();
  VekVector3 half;
  if (region->GetShape() == VuvRegion::REGION_PLANE) {
    // A plane has no size of its own, so its box reaches kPlaneReach along both of its axes: axes
    // (1, 0, 0) and (0, 1, 0) give a half size of (10000, 10000, 0).
    const VekVector3& x = m.GetXAxis();
    const VekVector3& y = m.GetYAxis();
    half = VekVector3(std::fabs(kPlaneReach * y.x + kPlaneReach * x.x),
                      std::fabs(kPlaneReach * y.y + kPlaneReach * x.y),
                      std::fabs(kPlaneReach * y.z + kPlaneReach * x.z));
  } else {
    const float r = region->GetSize().w;
    half = VekVector3(r, r, r);
  }
  const VekVector3 lo(centre.x - half.x, centre.y - half.y, centre.z - half.z);
  const VekVector3 hi(centre.x + half.x, centre.y + half.y, centre.z + half.z);
  const int found = CollisionManager::GetObjectsInRect(lo, hi, out, max, nullptr, kVictimTypes);
  int kept = 0;
  // Compacting in place works because kept never passes i, so no unread candidate is overwritten.
  // As max already limited the box search, objects that fail the shape test have used up places.
  for (int i = 0; i < found; ++i) {
    if (region->IsPointInside(out[i]->GetMatrix().GetTranslation())) out[kept++] = out[i];
  }
  return kept;
}

void TriggerRegionManager::KillInside(const VuvRegion* region) {
  GameObject* victims[kMaxVictims];
  // The victims are gathered before the first death, so the search is over when objects start to
  // die. Update reaches those beyond the limit on later turns; a one-time region does not come
  // back for them.
  const int n = GetObjectsInRegion(region, victims, kMaxVictims);
  // Nobody is spared here, whatever the invincibility setting.
  for (int i = 0; i < n; ++i) victims[i]->InstantDeath(DamageOwner(), false);
}

void TriggerRegionManager::ApplyTempDeathRegion(const VuvRegion* region) {
  if (!GameHooks::ClientWorld()) KillInside(region);
}

bool TriggerRegionManager::Update(float) {
  // Entries are taken from the front and never given back: the first free one ends the used.
  for (const Entry& e : mRegions) {
    if (e.region == nullptr) break;
    KillInside(e.region);
  }
  return true;
}
