/*
 * Holds a follower's points as copies of the path's node positions, so they do not depend on the
 * path's nodes afterwards. AppendPath feeds AppendPoint node by node, which trims after each
 * addition.
 */
#include "ai/PathFollower.h"

#include <new>

#include "ai/path/AIPath.h"
#include "core/VekNotBuilt.h"

PathFollower::PathFollower(const AIPath* path, UnitController* controller)
    : mController(controller) {
  if (path == nullptr) return;
  for (const AIPathNode* n = path->First(); n != nullptr; n = n->next) mPoints.push_back(n->position);
}

PathFollower* PathFollower::Create(const AIPath* path, UnitController* controller) {
  return new (std::nothrow) PathFollower(path, controller);
}

void PathFollower::Destroy(PathFollower* follower) { delete follower; }

void PathFollower::Update(float) { VEK_NOT_BUILT("PathFollower::Update"); }

void PathFollower::AppendPath(const AIPath* path, bool) {
  if (path == nullptr) return;
  for (const AIPathNode* n = path->First(); n != nullptr; n = n->next) {
    AppendPoint(n->position, kMaxNodes);
  }
}

void PathFollower::AppendPoint(const VekVector3& point, int limit) {
  mPoints.push_back(point);
  // The first point is the one being followed and stays.
  while (static_cast<int>(mPoints.size()) > limit && mPoints.size() > 1) {
    // Drops the oldest point after the first: with limit 3, adding D to A B C leaves A C D. With a
    // limit of 1 or less the new point itself goes and A stays.
    mPoints.erase(mPoints.begin() + 1);
  }
}

VekVector3 PathFollower::GetLastPoint() const {
  return mPoints.empty() ? VekVector3{0.0f, 0.0f, 0.0f} : mPoints.back();
}
