#pragma once
// PathFollower: moves one AI unit along an AIPath. It does not drive: each update it picks the
// path point the unit is heading for, computes a steer point for the unit's kind and hands both
// to the unit's controllable as its destination (Controllable::SetDest); the controllable's
// driving (AIUtil::UpdatePhysics) makes the controls. It also watches for a unit that is stuck.
//
// The follower holds one reference on its path. Points behind the unit are given back as it
// passes them: the path keeps one point before the current one. A point whose flags carry bit 0
// ends a path given to the unit; passing it lowers the unit's path queue depth. The controllable
// owns its follower (Create and Destroy, from the pool "PathFollower", 450 blocks); the
// controller may be null (nothing then counts as reached, except a leg of zero length).

#include <cstdint>

#include "core/MemoryPool.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"

class AIPath;
class Controllable;
struct AIPathNode;
class UnitController;

class PathFollower {
 public:
  static constexpr uint32_t kBlocks = 450;
  static constexpr int kMaxNodes = 32;  // points kept when paths are appended
  static constexpr uint8_t kPathEnd = 1;

  // Stuck states.
  enum Stuck : int32_t { kMoving = 0, kNoProgress = 1, kNotMoving = 2 };

  // A follower for path and its controller; null for a null or empty path.
  static PathFollower* Create(AIPath* path, UnitController* controller);
  static void Destroy(PathFollower* follower);
  // The pool's default count (unless set), and its storage forgotten at the state's end.
  static void InitPool();
  static void ResetPool();
  static MemoryPool& Pool();

  PathFollower(AIPath* path, UnitController* controller);
  ~PathFollower();
  PathFollower(const PathFollower&) = delete;
  PathFollower& operator=(const PathFollower&) = delete;

  // Stuck check, then (unless paused) the advance past reached or passed points, then steering.
  void Update(float dt);
  // Advances to the next point, or finishes at the last.
  void GotoNextNode();
  // Sets the leg from start to node and steers at once.
  void SetLocalPoints(const VekVector3& start, AIPathNode* node);
  void UpdateControllable();
  void CheckStuck(float dt);
  // Appends a point; with limit above 0, the oldest points go first so that limit remain.
  void AppendPoint(const VekVector3& point, int limit);
  // Appends another path's points (the joint point once), first dropping head points other than
  // the current one while the total would exceed kMaxNodes; markEnd flags the new last point.
  void AppendPath(const AIPath* path, bool markEnd);
  void OutputDebugInfo(bool, float, VuvColor) const {}

  bool IsPaused() const { return mPaused; }
  void SetPaused(bool paused) { mPaused = paused; }
  bool IsFinished() const { return mFinished; }
  int32_t GetStuckState() const { return mStuckState; }
  bool IsStuck() const { return mStuckState != kMoving; }
  const AIPath* GetPath() const { return mPath; }
  const AIPathNode* GetCurrent() const { return mCurrent; }
  const VekVector3& GetPreviousPoint() const { return mPreviousPoint; }
  const VekVector3& GetCurrentPoint() const { return mCurrentPoint; }
  const VekVector3& GetNextPoint() const { return mNextPoint; }
  const VekVector3& GetEndPoint() const { return mEndPoint; }
  const VekVector3& GetLegDirection() const { return mLegDirection; }
  int32_t GetSafeHeight() const { return mSafeHeight; }
  int32_t GetForcedSide() const { return mForcedSide; }
  // The last point of the path.
  VekVector3 GetLastPoint() const { return mEndPoint; }

 private:
  Controllable* Unit() const;
  VekVector3 UnitPosition() const;

  AIPath* mPath;
  UnitController* mController;
  AIPathNode* mCurrent = nullptr;
  VekVector3 mPreviousPoint{0.0f, 0.0f, 0.0f};
  VekVector3 mCurrentPoint{0.0f, 0.0f, 0.0f};
  VekVector3 mNextPoint{0.0f, 0.0f, 0.0f};
  VekVector3 mEndPoint{0.0f, 0.0f, 0.0f};
  VekVector3 mLegDirection{0.0f, 0.0f, 0.0f};
  int32_t mSafeHeight = 2;
  int32_t mForcedSide = 0;
  bool mFinished = false;
  int32_t mStuckState = kMoving;
  VekVector3 mStuckAnchor{0.0f, 0.0f, 0.0f};
  float mStillTime = 0.0f;                // s
  float mBestDistance = 3.4028235e38f;    // squared metres
  float mNoProgressTime = 0.0f;           // s
  bool mPaused = false;
};
