#pragma once
// A collision object for tests: a matrix, an optional pose, and a log of the contacts its
// callback received and the terrain heights it was given. The callback answers `reacts`.

#include <vector>

#include "collision/CollisionObject.h"
#include "collision/CollisionResult.h"
#include "core/VekMatrix.h"

namespace collision_test {

class TestObject : public CollisionObject {
 public:
  TestObject(CollisionObjectType type, CollisionModel* model,
             const VekMatrix& matrix = gMatrixIdentity)
      : CollisionObject(type, model), mMatrix(matrix) {}

  const VekVector3& GetPosition() const override { return mMatrix.GetTranslation(); }
  void SetPosition(const VekVector3& p) override { mMatrix.SetTranslation(p); }
  const VekMatrix& GetMatrix() const override { return mMatrix; }
  const VuvPose* GetPose() const override { return pose; }
  bool CollisionCallback(const CollisionResult& result, CollisionObject* other,
                         Restrictor*) override {
    contacts.push_back(result);
    partners.push_back(other);
    return reacts;
  }
  void SetTerrainHeight(int body, float height) override {
    terrainHeights.push_back({body, height});
  }

  struct TerrainHeight {
    int body;
    float height;
  };

  VekMatrix mMatrix;
  const VuvPose* pose = nullptr;
  bool reacts = true;
  std::vector<CollisionResult> contacts;
  std::vector<CollisionObject*> partners;
  std::vector<TerrainHeight> terrainHeights;
};

}  // namespace collision_test
