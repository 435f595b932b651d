/*
 * Thin adapter between the collision system and VuvWater: ray queries go straight to VuvWater, and
 * the turn task passes it an accumulated clock. The constructor files the object in the grid,
 * registers it as the water and starts the task; the destructor stops the task before the manager
 * forgets the object.
 */
#include "props/EntityWater.h"

#include "collision/CollisionManager.h"
#include "collision/CollisionObjectType.h"
#include "core/PerformanceTimer.h"
#include "world/VuvWater.h"

namespace {

PerformanceTimer sWaterTimer("Water Update", 0, -1.0f);

constexpr float kRadius = 10000.0f;
constexpr int kTaskPriority = 10000;

}  // namespace

EntityWater::EntityWater() : CollisionObject(kCollisionWater, nullptr) {
  GetGridEntry().SetCollisionCenter(gVectorZero);
  GetGridEntry().SetCollisionRadius(kRadius);
  CollisionManager::SetWater(this);
  ActivateThread(kTaskPriority, kThreadTurn);
}

EntityWater::~EntityWater() {
  DeactivateThread();
  CollisionManager::ForgetTerrainAndWater(this);
}

const VekVector3& EntityWater::GetPosition() const { return gVectorZero; }
const VekMatrix& EntityWater::GetMatrix() const { return gMatrixIdentity; }

float EntityWater::RayHit(const VekVector3& origin, const VekVector3& direction, float length,
                          VekVector3* normal, int* body, bool) const {
  const float f = VuvWater::RayHit(origin, direction, length, normal);
  if (body != nullptr) *body = 0;
  return f;
}

// A miss comes back as 2.0, so the comparison rejects it. Water 5 units along a ray of length 10
// gives 0.5 and counts; a fraction of exactly 1.0 does not.
bool EntityWater::RayTest(const VekVector3& origin, const VekVector3& direction,
                          float length) const {
  VekVector3 scratch;
  return RayHit(origin, direction, length, &scratch, nullptr, false) < 1.0f;
}

bool EntityWater::Update(float dt) {
  sWaterTimer.Start();
  mClock += dt;
  const bool result = VuvWater::Update(mClock);
  sWaterTimer.Stop();
  return result;
}
