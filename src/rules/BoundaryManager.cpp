/*
 * Tests points against boundary polygons in the x/z plane and holds one out-of-bounds voice-over
 * for each of teams 1 and 2. The static calls share one instance: Read fills its polygons through
 * AddPolygon, and IsOutOfBounds walks them. Create has to come before Read, because without the
 * instance a chunk is passed over and a point counts as inside.
 */
#include "rules/BoundaryManager.h"

#include <memory>

#include "core/VekConfig.h"
#include "core/VekError.h"
#include "render/VuvPath.h"
#include "rules/VoiceOverManager.h"

namespace {
std::unique_ptr<BoundaryManager> gInstance;

bool MainTeam(int team, const char* what) {
  if (team == 1 || team == 2) return true;
  VEK_WARN("%s: team %d has no out-of-bounds voice-over (teams 1 and 2 only)", what, team);
  return false;
}
}  // namespace

void BoundaryManager::Create() { gInstance = std::make_unique<BoundaryManager>(); }
void BoundaryManager::Destroy() { gInstance.reset(); }
BoundaryManager* BoundaryManager::Get() { return gInstance.get(); }

void BoundaryManager::Read(VekFileChunk& chunk) {
  if (!gInstance) return;
  VekConfig config(&chunk);
  while (config.ReadNextItem()) {
    if (config.GetKey() != kBoundary) continue;
    VekConfig scope = config.ReadNextScope();
    while (scope.ReadNextItem()) {
      if (scope.GetKey() != kPath || scope.GetCount() < 1) continue;
      // A boundary whose path is missing or empty bounds nothing.
      const VuvPath* path = VuvPath::_PathList.Find(scope.GetValue(0));
      if (!path) {
        VEK_WARN("boundary: its path 0x%08x is not loaded; no boundary there", scope.GetValue(0));
      } else if (!gInstance->AddPolygon(*path)) {
        VEK_WARN("boundary: its path 0x%08x has no points; no boundary there", scope.GetValue(0));
      }
    }
  }
}

bool BoundaryManager::AddPolygon(const VuvPath& path) {
  const int n = path.GetNumPoints();
  if (n < 1) return false;
  Polygon polygon(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Edge 0 runs from the last point to the first, which closes the loop.
    const VekVector3& start = *path.GetPointPosition(i == 0 ? n - 1 : i - 1);
    const VekVector3& next = *path.GetPointPosition(i);
    const float dx = next.x - start.x;
    const float dz = next.z - start.z;
    // The normal points out of the polygon, so the order of the points matters. The edge (0,0) to
    // (10,0) gets normal (0,10), which puts z = 5 outside and z = -5 inside. A path of one point
    // gets a zero normal and so contains everything.
    polygon[size_t(i)] = {start.x, start.z, -dz, dx};
  }
  mPolygons.insert(mPolygons.begin(), std::move(polygon));
  return true;
}

bool BoundaryManager::IsOutOfBounds(const VekVector3& p) {
  if (!gInstance || gInstance->mPolygons.empty()) return false;
  for (const Polygon& polygon : gInstance->mPolygons) {
    bool inside = true;
    for (const Edge& e : polygon) {
      if ((p.x - e.originX) * e.normalX + (p.z - e.originZ) * e.normalZ > 0.0f) {
        inside = false;
        break;
      }
    }
    // The polygons add up: lying in one is enough. A point exactly on an edge gives 0 and counts
    // as inside.
    if (inside) return false;
  }
  return true;
}

void BoundaryManager::SetOutOfBoundsVoiceOverID(int team, const char* name) {
  if (gInstance && MainTeam(team, "SetOutOfBoundsVoiceOver")) {
    gInstance->mVoiceOvers[team - 1].SetID(name);
  }
}

void BoundaryManager::PlayOutOfBoundsVoiceOver(int team) {
  if (gInstance && MainTeam(team, "PlayOutOfBoundsVoiceOver")) {
    VoiceOverManager::PlayVoiceOver(gInstance->mVoiceOvers[team - 1]);
  }
}

uint32_t BoundaryManager::GetOutOfBoundsVoiceOverID(int team) {
  // Checks the team itself instead of calling MainTeam, so asking for another team gives 0 without
  // a warning.
  if (!gInstance || (team != 1 && team != 2)) return 0;
  return gInstance->mVoiceOvers[team - 1].GetID();
}
