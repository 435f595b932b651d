#include "props/EntityTerrain.h"

#include <cstdint>
#include <cstring>

#include "collision/CollisionManager.h"
#include "collision/CollisionModel.h"
#include "collision/TerrainRest.h"
#include "collision/CollisionObjectType.h"
#include "world/VuvTerrain.h"

namespace {

constexpr float kRadius = 10000.0f;

// Each terrain object made gets its own serial, so that what was met on another level's ground
// is never replayed.
uint32_t sNextGround = 1;

}  // namespace

EntityTerrain::EntityTerrain() : CollisionObject(kCollisionTerrain, nullptr), mGround(sNextGround++) {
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
  const CollisionMask bodies = model->GetCollisionMask(kCollisionTerrain);
  if (!model->PrepareCollision(other, nullptr, this, bodies, CollisionMask(1))) return false;
  // Only objects without a pose: a posed body's place depends on more than the matrix.
  TerrainRest* rest = other->GetPose() == nullptr ? &other->GetTerrainRest() : nullptr;
  const VekMatrix start = other->GetMatrix();
  bool accepted = false;
  if (rest != nullptr && rest->kept && rest->ground == mGround && rest->model == model &&
      rest->mask.Get() == bodies.Get() && SameElements(start, rest->matrix)) {
    // At rest where the last test was made: the same heights and contacts, without the ground.
    for (int i = 0; i < rest->count; ++i) {
      const TerrainRest::Event& event = rest->events[i];
      if (!event.contact) {
        other->SetTerrainHeight(event.result.body, event.height);
        continue;
      }
      // The pair's other index is not the terrain's to say: it stays as the test leaves it.
      const uint8_t otherBody = CollisionModel::sCollisionResult.otherBody;
      CollisionModel::sCollisionResult = event.result;
      CollisionModel::sCollisionResult.otherBody = otherBody;
      if (other->CollisionCallback(CollisionModel::sCollisionResult, this, restrictor)) {
        accepted = true;
      }
      CollisionModel::RegisterCollision(event.result.body, 0);
      if (!SameElements(other->GetMatrix(), start)) {
        // This time the contact moved the object: the rest of the test is made from its new
        // place.
        rest->kept = false;
        rest = nullptr;
        break;
      }
    }
    if (rest != nullptr) return accepted;
  } else if (rest != nullptr) {
    rest->Begin(mGround, model, bodies, start);
    CollisionModel::sTerrainRecord = rest;
  }
  while (CollisionResult* contact = model->CollideTerrain(other, other->GetMatrix(),
                                                          other->GetPose())) {
    if (other->CollisionCallback(*contact, this, restrictor)) accepted = true;
    CollisionModel::RegisterCollision(contact->body, 0);
    if (CollisionModel::sTerrainRecord != nullptr && !SameElements(other->GetMatrix(), start)) {
      CollisionModel::sTerrainRecord = nullptr;  // moved: this test is not kept
    }
  }
  if (CollisionModel::sTerrainRecord != nullptr) {
    rest->kept = !rest->overflow;
    CollisionModel::sTerrainRecord = nullptr;
  }
  return accepted;
}
