#pragma once
// The floor the vehicle tests stand and drive on: a flat 1000 m square collision mesh at height
// 0, a static object of the collision world. Make it after the world is set up; Reset before
// the world goes.

#include <gtest/gtest.h>

#include <memory>

#include "tools/chunk/ChunkWriter.h"
#include "collision/CollisionBodyMesh.h"
#include "collision/CollisionMesh.h"
#include "tools/collision/CollisionMeshWriter.h"
#include "tests/collision/CollisionWorldFixture.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "support/ExactBuffer.h"

struct VehicleTestFloor {
  void Make() {
    ChunkWriter mesh;
    WriteCollisionMesh(mesh, BuildCollisionMesh(TwoLeafMeshSource("floor", 0.0f, 0.0f, 500.0f)));
    const ExactBuffer bytes(mesh.Data());
    VekMemChunk chunk(bytes.data(), bytes.size());
    ASSERT_TRUE(CollisionMesh::Read(chunk));
    model = std::make_unique<CollisionModel>();
    model->AddBody(new CollisionBodyMesh(CollisionMesh::Find(VekHash("floor").Get()), "floor", gMatrixIdentity, 0));
    object = std::make_unique<collision_world_test::WorldObject>(kCollisionStatic, model.get(),
                                                                 VekVector3{0.0f, 0.0f, 0.0f}, 720.0f);
    ASSERT_TRUE(object->AddStaticToCollisionManager());
  }
  void Reset() {
    object.reset();
    model.reset();
  }

  std::unique_ptr<CollisionModel> model;
  std::unique_ptr<collision_world_test::WorldObject> object;
};
