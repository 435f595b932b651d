#pragma once
// MeshFloorWorld: the vehicle benchmarks' world: the terrain off, the collision manager over the
// world box and a flat 1000 m collision-mesh floor at height 0 on its static list. Going, it
// takes the collision world, the meshes, every pool and the task lists down again; its owner
// deletes what stands on the floor first (a field's first member, it is made first and goes
// last).

#include <cstdint>
#include <memory>
#include <vector>

#include "tools/chunk/ChunkWriter.h"
#include "collision/CollisionBodyMesh.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionMesh.h"
#include "tools/collision/CollisionMeshWriter.h"
#include "collision/CollisionModel.h"
#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "support/StaticFloor.h"
#include "world/VuvTerrain.h"

class MeshFloorWorld {
 public:
  MeshFloorWorld() {
    Thread::Reset();
    VuvTerrain::_bEnable = false;
    VuvTerrain::InstallCollisionHooks();  // the terrain's flag sets the collision step
    CollisionManager::Create(VekVector3(-1024.0f, 0.0f, -1024.0f), VekVector3(1024.0f, 0.0f, 1024.0f));
    ChunkWriter w;
    WriteCollisionMesh(w, BuildCollisionMesh(TwoLeafMeshSource("floor", 0.0f, 0.0f, 500.0f)));
    mMeshBytes = w.Data();
    VekMemChunk chunk(mMeshBytes.data(), mMeshBytes.size());
    CollisionMesh::Read(chunk);
    mModel.AddBody(new CollisionBodyMesh(CollisionMesh::Find(VekHash("floor").Get()), "floor",
                                         gMatrixIdentity, 0));
    mFloor = std::make_unique<StaticFloor>(&mModel, 720.0f);
    mFloor->AddStaticToCollisionManager();
  }
  ~MeshFloorWorld() {
    mFloor.reset();
    CollisionManager::Destroy();
    CollisionMesh::ClearAll();
    MemoryPool::DestroyAll();
    Thread::Reset();
  }
  MeshFloorWorld(const MeshFloorWorld&) = delete;
  MeshFloorWorld& operator=(const MeshFloorWorld&) = delete;

 private:
  std::vector<uint8_t> mMeshBytes;
  CollisionModel mModel;
  std::unique_ptr<StaticFloor> mFloor;
};
