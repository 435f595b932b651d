#pragma once
// Scenes for the collision world's tests: objects with one primitive body at their origin, a
// host manager over the mission's world box, and switches for networking and the cameras
// that decide which objects are stepped.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionObject.h"
#include "collision/CollisionPrimitive.h"
#include "collision/CollisionResult.h"
#include "core/Thread.h"
#include "net/game/NetGame.h"
#include "support/TestSphereBody.h"
#include "view/CameraManager.h"
#include "collision/TerrainHooks.h"
#include "world/VuvTerrain.h"

namespace collision_world_test {

inline CollisionPrimitive Sphere(float radius) {
  CollisionPrimitive p;
  p.SetSphere(radius);
  return p;
}
inline CollisionPrimitive Box(float x, float y, float z) {
  CollisionPrimitive p;
  p.SetBox(x, y, z, -1.0f);
  return p;
}
inline CollisionPrimitive Cylinder(float radius, float height) {
  CollisionPrimitive p;
  p.SetCylinder(radius, height);
  return p;
}

// A model of one body.
inline std::unique_ptr<CollisionModel> MakeModel(const CollisionPrimitive& primitive) {
  auto model = std::make_unique<CollisionModel>();
  model->AddBody(new CollisionBodyPrimitive(primitive, "body", gMatrixIdentity, 0));
  return model;
}

// An object at a position with a bounding sphere; moving it moves its sphere and its box.
class WorldObject : public TestSphereBody {
 public:
  WorldObject(CollisionObjectType type, CollisionModel* model, const VekVector3& position,
              float radius, GameObject* gameObject = nullptr)
      : TestSphereBody(gameObject, position, radius, type, model) {}

  bool CollisionCallback(const CollisionResult& result, CollisionObject* other,
                         Restrictor* restrictor) override {
    ++callbacks;
    if (onContact) onContact(this, other);
    return CollisionObject::CollisionCallback(result, other, restrictor);
  }

  int callbacks = 0;
  void (*onContact)(WorldObject* self, CollisionObject* other) = nullptr;
};

// A host manager over the mission's world box, terrain disabled, networking off, no camera.
class CollisionWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    mTerrainEnable = VuvTerrain::_bEnable;
    VuvTerrain::_bEnable = false;
    VuvTerrain::InstallCollisionHooks();
    netEnabled = false;
    NetGame::InstallCollisionHooks();
    CameraManager::Instance().ClearActiveCameras();
    ASSERT_TRUE(CollisionManager::Create(VekVector3(-1024.0f, 0.0f, -1024.0f),
                                         VekVector3(1024.0f, 0.0f, 1024.0f)));
  }
  void TearDown() override {
    objects.clear();  // before the manager: they remove themselves
    CollisionManager::DestroyClient();
    CollisionManager::LeaveClient();
    CollisionManager::Destroy();
    models.clear();
    netEnabled = false;
    CameraManager::Instance().ClearActiveCameras();
    VuvTerrain::_bEnable = mTerrainEnable;
    TerrainHooks::Reset();
  }

  CollisionModel* Model(const CollisionPrimitive& primitive) {
    models.push_back(MakeModel(primitive));
    return models.back().get();
  }
  // An object of the type (not registered) with a primitive and a bounding radius.
  WorldObject* Make(CollisionObjectType type, const CollisionPrimitive& primitive,
                    const VekVector3& position, float radius, GameObject* gameObject = nullptr) {
    objects.push_back(
        std::make_unique<WorldObject>(type, Model(primitive), position, radius, gameObject));
    return objects.back().get();
  }
  // The network host steps every object with its partners.
  static void BeHost() { netEnabled = true; }
  static void PutCamera(const VekVector3& position) {
    CameraManager::Instance().SetActiveCameraMatrix(
        0, VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ, position));
  }
  static CollisionManager& Manager() { return *CollisionManager::GetInstance(); }

  std::vector<std::unique_ptr<CollisionModel>> models;
  std::vector<std::unique_ptr<WorldObject>> objects;

 private:
  bool mTerrainEnable = false;
};

}  // namespace collision_world_test
