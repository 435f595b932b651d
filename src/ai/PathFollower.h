#pragma once
// PathFollower: follows a path for one unit and the controller that asked for it. Placeholder
// until the AI is built: it keeps the points it is given (the follower's own limits applied)
// and its flags, and its update moves nothing.

#include <vector>

#include "core/VekVector3.h"
#include "core/VuvColor.h"

class AIPath;
class UnitController;

class PathFollower {
 public:
  static constexpr int kMaxNodes = 32;

  // A follower for path (may be null) and its controller (may be null); null when the pool
  // is exhausted.
  static PathFollower* Create(const AIPath* path, UnitController* controller);
  static void Destroy(PathFollower* follower);

  void Update(float dt);
  // Appends a path, dropping head points (never the one being followed) while the total
  // would exceed kMaxNodes; with markLast the last point is marked.
  void AppendPath(const AIPath* path, bool markLast);
  // Appends one point, keeping at most limit points.
  void AppendPoint(const VekVector3& point, int limit);
  void OutputDebugInfo(bool, float, VuvColor) const {}

  bool IsPaused() const { return mPaused; }
  void SetPaused(bool paused) { mPaused = paused; }
  bool IsFinished() const { return mFinished; }
  bool IsStuck() const { return mStuck; }
  // The last point of the path (the origin when it is empty).
  VekVector3 GetLastPoint() const;
  const std::vector<VekVector3>& GetPoints() const { return mPoints; }

 private:
  PathFollower(const AIPath* path, UnitController* controller);
  UnitController* mController;
  std::vector<VekVector3> mPoints;
  bool mPaused = false;
  bool mFinished = false;
  bool mStuck = false;
};
