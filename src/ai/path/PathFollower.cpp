/*
 * Walks a unit point by point along a shared path and turns the current leg into a steer point.
 * Each change of leg goes through SetLocalPoints, which caches the leg's points and direction and
 * ends in UpdateControllable, so the unit gets its new destination at once. Update checks for a
 * stuck unit, advances by at most one point, then steers again. After points are added or dropped,
 * mCurrent must name a node still in the path and SetLocalPoints must run again, because steering
 * reads only the cached leg.
 */
#include "ai/path/PathFollower.h"

#include <algorithm>
#include <cmath>

#include "ai/AIUtil.h"
#include "ai/UnitController.h"
#include "ai/path/AIPath.h"
#include "core/VekMatrix.h"
#include "core/VekValues.h"
#include "core/VuvColor.h"
#include "entity/Controllable.h"
#include "entity/GameObject.h"
#include "render/VuvDebug.h"
#include "vehicle/EntityFlyer.h"
#include "vehicle/EntityFlyerClass.h"

namespace {

MemoryPool gPool("PathFollower");

constexpr int kValuesPath = 2;             // value-check stream of the path points
constexpr float kFlyerPassRangeSq = 100.0f;  // a flyer passes no point from beyond 10 m
constexpr float kNearSq = 0.04f;           // within 0.2 m of the point: never stuck
constexpr float kMoveRadius = 2.0f;
constexpr float kTinySq = 0.0001f;
constexpr float kMinFlyerTurning = 1.5f;
constexpr float kStuckMarkHeight = 10.0f;  // m above the unit
constexpr uint8_t kStuckMarkAlpha = 47;

bool IsLast(const AIPath* path, const AIPathNode* node) { return node == path->Last(); }

// The turning value of a flyer's class (at least 1.5 as the class reads it); a unit that only
// claims to be a flyer has no class to ask and turns at that least value.
float FlyerTurning(const Controllable* unit) {
  const auto* flyer = dynamic_cast<const EntityFlyer*>(unit->GetEntity());
  const EntityFlyerClass* definition = flyer != nullptr ? flyer->GetFlyerClass() : nullptr;
  return definition != nullptr ? std::max(definition->mTurnRate, kMinFlyerTurning)
                               : kMinFlyerTurning;
}

}  // namespace

MemoryPool& PathFollower::Pool() { return gPool; }

void PathFollower::InitPool() {
  if (gPool.IsBuilt()) return;
  gPool.SetBlockType<PathFollower>();
  if (gPool.GetCount() == 0) gPool.SetCount(kBlocks);
}

void PathFollower::ResetPool() { gPool.Reset(); }

PathFollower* PathFollower::Create(AIPath* path, UnitController* controller) {
  // The constructor reads the first and last points without a test, so an empty path must stop
  // here.
  if (path == nullptr || path->First() == nullptr) return nullptr;
  return gPool.New<PathFollower>(path, controller);
}

void PathFollower::Destroy(PathFollower* follower) { gPool.Delete(follower); }

PathFollower::PathFollower(AIPath* path, UnitController* controller)
    : mPath(path), mController(controller) {
  mPath->AddRef();
  // Set before UnitPosition is called, which falls back on this point when there is no unit.
  mCurrent = mPath->First();
  mPath->Last()->flags |= kPathEnd;
  VekVector3 start = UnitPosition();
  // Hovers and flyers close to the first point start their leg there.
  const Controllable* unit = Unit();
  // Under 10 m in 3D. Starting at the point itself makes a leg of zero length, which the next
  // unpaused Update skips, so the unit need not touch the first point.
  if (unit != nullptr && SquaredLength(mCurrent->position - start) < 100.0f) {
    const int type = AIUtil::GetEntityType(unit->GetEntity());
    if (type == AIUtil::kHover || type == AIUtil::kFlyer) start = mCurrent->position;
  }
  SetLocalPoints(start, mCurrent);
}

PathFollower::~PathFollower() { mPath->Release(); }

Controllable* PathFollower::Unit() const {
  return mController != nullptr ? mController->GetControllable() : nullptr;
}

VekVector3 PathFollower::UnitPosition() const {
  const Controllable* unit = Unit();
  if (unit != nullptr) return unit->GetMatrix().GetTranslation();
  return mCurrent != nullptr ? mCurrent->position : mCurrentPoint;
}

// Rebuilds the cached leg. mLegDirection is the way to leave the point: towards the next node, or
// at the last node along the arriving leg. node must not be null.
void PathFollower::SetLocalPoints(const VekVector3& start, AIPathNode* node) {
  mPreviousPoint = start;
  mCurrentPoint = node->position;
  VekValues::Check(kValuesPath, mCurrentPoint.x);
  mSafeHeight = 2;
  mForcedSide = 0;
  if (node->next == nullptr) {
    mNextPoint = mCurrentPoint;
    if (mCurrentPoint != mPreviousPoint) mLegDirection = Normalize(mCurrentPoint - mPreviousPoint);
  } else {
    mNextPoint = node->next->position;
    VekValues::Check(kValuesPath, mNextPoint.x);
    // An exact match means the leg starts where the unit is now, as on a fresh follower; it takes
    // safe height 1 and no forced side.
    if (UnitPosition() == start) {
      mLegDirection = Normalize(mNextPoint - mCurrentPoint);
      mSafeHeight = 1;
    } else if (mNextPoint != mCurrentPoint) {
      mLegDirection = Normalize(mNextPoint - mCurrentPoint);
      // The side to which the path turns at this point; 0 straight on.
      const VekVector3 in = mCurrentPoint - mPreviousPoint;
      // Arriving with in = (0, 0, 10) and leaving with (10, 0, 0) gives 10 x 10 = 100, so side 1;
      // leaving with (-10, 0, 0) gives side -1. Height takes no part.
      const float turn = DotProduct(VekVector3{in.z, 0.0f, -in.x}, mNextPoint - mCurrentPoint);
      mForcedSide = turn > 0.0f ? 1 : (turn < 0.0f ? -1 : 0);
    }
  }
  mEndPoint = mPath->Last()->position;
  UpdateControllable();
}

void PathFollower::Update(float dt) {
  if (mCurrent == nullptr) {  // every point was dropped
    mFinished = true;
    return;
  }
  // Runs while paused too, so the stuck timers keep counting through a pause.
  CheckStuck(dt);
  if (!mPaused) {
    Controllable* unit = Unit();
    const VekVector3 position = UnitPosition();
    bool advance = false;
    if (unit != nullptr) {
      const float stop = IsLast(mPath, mCurrent) ? AIUtil::StopDist(unit)
                                                 : AIUtil::StopDistIntermediate(unit);
      advance = SquaredLengthXZ(position - mCurrentPoint) < stop * stop;
    }
    if (!advance) {
      const VekVector3 leg{mCurrentPoint.x - mPreviousPoint.x, 0.0f,
                           mCurrentPoint.z - mPreviousPoint.z};
      if (SquaredLengthXZ(leg) < kTinySq) {
        advance = true;
      } else if (unit != nullptr) {
        // Passed means beyond the line through the point at right angles to the leg: with a leg of
        // (10, 0, 0), a unit 1 m past the point gives 10, one 1 m short gives -10.
        const VekVector3 beyond{position.x - mCurrentPoint.x, 0.0f, position.z - mCurrentPoint.z};
        const bool farFlyer = AIUtil::GetEntityType(unit->GetEntity()) == AIUtil::kFlyer &&
                              SquaredLengthXZ(beyond) > kFlyerPassRangeSq;
        advance = !farFlyer && DotProduct(leg, beyond) > 0.0f;
      }
    }
    if (advance) GotoNextNode();
  }
  UpdateControllable();
}

void PathFollower::GotoNextNode() {
  // mFinished keeps the depth from being lowered again when Update comes back to the last point.
  if (!mFinished && (mCurrent->flags & kPathEnd) != 0 && mController != nullptr) {
    mController->DecPathQueueDepth();
  }
  if (IsLast(mPath, mCurrent)) {
    mFinished = true;
  } else {
    // A copy is needed: SetLocalPoints takes start by reference and still compares it after
    // overwriting mCurrentPoint.
    const VekVector3 start = mCurrentPoint;
    mCurrent = mCurrent->next;
    SetLocalPoints(start, mCurrent);
  }
  if (mCurrent->prev != nullptr) mPath->TrimBefore(mCurrent->prev);
  // Progress now counts towards the new point; a best distance to the old one would mislead
  // CheckStuck.
  mBestDistance = SquaredLength(UnitPosition() - mCurrentPoint);
  mNoProgressTime = 0.0f;
}

// mStillTime grows while the unit stays within 2 m of an anchor, mNoProgressTime while it beats no
// earlier distance to the point. The state is worked out afresh per call, and standing still
// outranks lack of progress.
void PathFollower::CheckStuck(float dt) {
  const int32_t before = mStuckState;
  mStuckState = kMoving;
  const Controllable* unit = Unit();
  if (unit == nullptr) return;
  const bool gorvak = AIUtil::GetEntityType(unit->GetEntity()) == AIUtil::kGorvak;
  const float stillLimit = gorvak ? 6.0f : 3.0f;
  const float progressLimit = gorvak ? 6.0f : 5.0f;
  const VekVector3 position = UnitPosition();
  if (SquaredLengthXZ(position - mCurrentPoint) < kNearSq) return;
  if (SquaredLength(position - mStuckAnchor) <= kMoveRadius * kMoveRadius) {
    mStillTime += dt;
  } else {
    mStuckAnchor = position;
    mStillTime = 0.0f;
  }
  if (mStillTime > stillLimit) mStuckState = kNotMoving;
  const float d = SquaredLength(position - mCurrentPoint);
  // Equal counts as no progress, so circling the point at a fixed distance ends in kNoProgress
  // although the unit keeps moving.
  if (d >= mBestDistance) {
    mNoProgressTime += dt;
    if (mNoProgressTime > progressLimit && mStuckState == kMoving) mStuckState = kNoProgress;
  } else {
    mBestDistance = d;
    mNoProgressTime = 0.0f;
  }
  // A unit that has just got stuck is marked above its head: red when it stands still, yellow
  // when it no longer gets nearer.
  if (AIUtil::gAIDebugOutput && mStuckState != kMoving && mStuckState != before) {
    const VuvColor colour(mStuckState == kNotMoving ? VuvColor::VUV : VuvColor::YELLOW,
                          kStuckMarkAlpha);
    VuvDebug::DrawRadius(position + VekVector3{0.0f, kStuckMarkHeight, 0.0f}, kMoveRadius, colour,
                         1.0f);
  }
}

void PathFollower::UpdateControllable() {
  Controllable* unit = Unit();
  if (unit == nullptr) return;
  VekVector3 steer = mCurrentPoint;
  const VekMatrix& matrix = unit->GetMatrix();
  const VekVector3 position = matrix.GetTranslation();
  const GameObject* object = unit->GetGameObject();
  const VekVector3 velocity = object != nullptr ? object->GetVelocity() : gVectorZero;
  // The developer overlay shows the steering of units of the chosen path classes.
  const bool debugShown =
      object != nullptr && AIUtil::IsDebugOutputVisible(uint32_t(AIUtil::GetAIType(object)));
  switch (AIUtil::GetEntityType(unit->GetEntity())) {
    case AIUtil::kFlyer: {
      const float speed = std::fabs(DotProduct(velocity, matrix.GetZAxis()));
      // The radius grows with forward speed: 30 at a turning value of 1.5 gives 2 x 30 / 1.5 = 40,
      // while 3 gives 4 and is raised to 5.
      const float radius = std::max(5.0f, 2.0f * speed / FlyerTurning(unit));
      VekVector3 heading = matrix.GetZAxis();
      heading.y = 0.0f;
      // Keeps the vector from zero length when the flyer points straight up or down, so Normalize
      // has a direction.
      heading.x += 0.0001f;
      AIUtil::CalculateFlyerSteerPoint(mCurrentPoint, mLegDirection, position, Normalize(heading),
                                       radius, steer, mForcedSide);
      if (debugShown) VuvDebug::DrawLine3D(position, mCurrentPoint, VuvColor::GREEN);
      break;
    }
    case AIUtil::kHover:
      AIUtil::CalculateSoldierSteerPoint(mPreviousPoint, mCurrentPoint, position,
                                         Length(velocity), steer);
      break;
    case AIUtil::kWalker:
      AIUtil::CalculateSoldierSteerPoint(mPreviousPoint, mCurrentPoint, position, 20.0f, steer);
      break;
    case AIUtil::kSoldier:
    case AIUtil::kGorvak:
      if (unit->aiCollisionPush != gVectorZero) {
        // Pushed by a collision: step aside, to the same side while the push lasts.
        const VekVector3 n = Normalize(unit->aiCollisionPush);
        const VekVector3 p{n.z, 0.0f, -n.x};
        if (unit->aiPushSide == 0) {
          // Picks the side nearer the path point. With p = (1, 0, 0), the unit at x = 5 and the
          // point at x = 0, the product is positive, the side is -1 and the steer point lies at x
          // = 0.
          unit->aiPushSide = DotProduct(p, Normalize(position - mCurrentPoint)) > 0.0f ? -1 : 1;
        }
        steer = position + p * (5.0f * unit->aiPushSide);
        // Used up here; the side lasts until an update finds no new push.
        unit->aiCollisionPush = gVectorZero;
        if (debugShown) {
          const VekVector3 up{0.0f, 1.0f, 0.0f};
          VuvDebug::DrawLine3D(position + up, steer + up, VuvColor::CYAN);
        }
      } else {
        unit->aiPushSide = 0;
        AIUtil::CalculateSoldierSteerPoint(mPreviousPoint, mCurrentPoint, position,
                                           Length(velocity), steer);
      }
      break;
    default:
      break;
  }
  unit->SetDest(steer, mCurrentPoint, mLegDirection, mSafeHeight, -1.0f, 1.0f);
}

void PathFollower::AppendPoint(const VekVector3& point, int limit) {
  bool poppedCurrent = false;
  if (limit > 0) {
    // Makes room for the new point: with 5 points and a limit of 4 it pops 5 + 1 - 4 = 2, leaving
    // 3, then 4 after the append.
    for (int k = mPath->Count() + 1 - limit; k > 0 && mPath->First() != nullptr; --k) {
      if (mPath->First() == mCurrent) poppedCurrent = true;
      mPath->PopHead();
    }
  }
  mPath->Append(point);
  // Read after Append, so that a path popped empty yields the new point as its head.
  if (poppedCurrent) mCurrent = mPath->First();
  if (mCurrent == nullptr) {  // nothing could be kept: the path has ended
    mFinished = true;
    return;
  }
  SetLocalPoints(mPreviousPoint, mCurrent);
}

void PathFollower::AppendPath(const AIPath* path, bool markEnd) {
  if (path == nullptr) return;
  // Stops at the current point, so the total may stay above 32: with 3 points, the current one
  // second, and 31 to add, only one is dropped.
  while (mPath->Count() + path->Count() > kMaxNodes && mPath->First() != mCurrent) {
    mPath->PopHead();
  }
  mPath->AppendPath(path);
  if (markEnd) mPath->Last()->flags |= kPathEnd;
  SetLocalPoints(mPreviousPoint, mCurrent);
}
