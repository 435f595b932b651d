#include "props/EntityTerrain.h"

#include "collision/CollisionManager.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionObjectType.h"
#include "world/VuvTerrain.h"

namespace {

constexpr float kRadius = 10000.0f;

}  // namespace

EntityTerrain::EntityTerrain() : CollisionObject(kCollisionTerrain, nullptr) {
  GetGridEntry().SetCollisionCenter(gVectorZero);
  GetGridEntry().SetCollisionRadius(kRadius);
  CollisionManager::SetTerrain(this);
}

EntityTerrain::~EntityTerrain() {
  CollisionManager::ForgetTerrainAndWater(this);
}

const VekVector3& EntityTerrain::GetPosition() const { return gVectorZero; }
const VekMatrix& EntityTerrain::GetMatrix() const { return gMatrixIdentity; }

float EntityTerrain::RayHit(const VekVector3& origin, const VekVector3& direction, float length,
                            VekVector3* normal, int* body, bool) const {
  if (!VuvTerrain::_bEnable) return 1.0f;
  const float f = VuvTerrain::RayHit(origin, origin + direction * length, 0.1f, 3.0f);
  if (f < 1.0f && normal != nullptr) {
    const VekVector3 p = origin + direction * (length * f);
    *normal = VuvTerrain::GetInterpolatedNormal(p.x, p.z);
  }
  if (body != nullptr) *body = 0;
  return f;
}

bool EntityTerrain::RayTest(const VekVector3& origin, const VekVector3& direction,
                            float length) const {
  VekVector3 scratch;
  return RayHit(origin, direction, length, &scratch, nullptr, false) < 1.0f;
}

bool EntityTerrain::CheckForCollision(CollisionObject* other, Restrictor* restrictor) {
  CollisionModel* model = other->GetCollisionModel();
  if (!VuvTerrain::_bEnable || model == nullptr) return false;
  if (!model->PrepareCollision(other, nullptr, this, model->GetCollisionMask(kCollisionTerrain),
                               CollisionMask(1))) {
    return false;
  }
  bool accepted = false;
  while (CollisionResult* contact = model->CollideTerrain(other, other->GetMatrix(),
                                                          other->GetPose())) {
    if (other->CollisionCallback(*contact, this, restrictor)) accepted = true;
    CollisionModel::RegisterCollision(contact->body, 0);
  }
  return accepted;
}
