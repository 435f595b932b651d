#pragma once
// SoldierField: the scene the soldier and weapon benchmarks share. The ground-and-ramp mesh as
// a static collision object, a soldier type derived from "soldier", and soldiers built on the
// floor, eight to a row in 2 x 4 m cells (off the ramp). Its end deletes the soldiers still on
// the host turn list and takes the collision world, the registries and the scheduler down.

#include <memory>
#include <vector>

#include "tools/chunk/ChunkWriter.h"
#include "collision/CollisionBodyMesh.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionMesh.h"
#include "tools/collision/CollisionMeshWriter.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionObject.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "entity/EntityClass.h"
#include "entity/EntityDesc.h"
#include "entity/EntitySoldier.h"
#include "entity/EntitySoldierClass.h"
#include "entity/SoldierAnimatorClass.h"
#include "support/StaticFloor.h"
#include "world/VuvTerrain.h"

class SoldierField {
 public:
  // count soldiers of the type typeName, owned by player playerIndex (-1: bots).
  SoldierField(const char* typeName, int count, int playerIndex) {
    Thread::Reset();
    VuvTerrain::_bEnable = false;
    VuvTerrain::InstallCollisionHooks();  // the terrain's flag sets the collision step
    CollisionManager::Create(VekVector3(-1024.0f, 0.0f, -1024.0f),
                             VekVector3(1024.0f, 0.0f, 1024.0f));
    ChunkWriter w;
    WriteCollisionMesh(w, BuildCollisionMesh(GroundRampMeshSource("ground")));
    mMeshBytes = w.Data();
    VekMemChunk chunk(mMeshBytes.data(), mMeshBytes.size());
    CollisionMesh::Read(chunk);
    mModel.AddBody(new CollisionBodyMesh(CollisionMesh::Find(VekHash("ground").Get()), "ground",
                                         gMatrixIdentity, 0));
    mGround = std::make_unique<StaticFloor>(&mModel, 40.0f);
    mGround->AddStaticToCollisionManager();
    mRoot = std::make_unique<EntitySoldierClass>(VekHash("soldier").Get());
    mType.reset(static_cast<EntitySoldierClass*>(mRoot->Derive(VekHash(typeName).Get())));
    mType->PostReadSetup();
    for (int i = 0; i < count; ++i) {
      EntityDesc desc;
      desc.playerIndex = playerIndex;
      desc.matrix.SetTranslation(
          VekVector3{-15.0f + 2.0f * (i % 8), 0.0f, -14.0f + 4.0f * (i / 8)});
      mType->Build(desc);
    }
  }
  ~SoldierField() {
    for (EntitySoldier* s : Soldiers()) delete s;
    mGround.reset();
    mType.reset();
    mRoot.reset();
    EntityClass::UnlinkAll();
    SoldierAnimatorClass::Destroy();
    CollisionManager::Destroy();
    CollisionMesh::ClearAll();
    Thread::Reset();
  }
  SoldierField(const SoldierField&) = delete;
  SoldierField& operator=(const SoldierField&) = delete;

  // The soldier type the field builds.
  EntitySoldierClass* GetType() const { return mType.get(); }

  // The soldiers on the host turn list (one that left the world has been deleted), in order.
  static std::vector<EntitySoldier*> Soldiers() {
    std::vector<EntitySoldier*> out;
    for (const Thread::Node* n = Thread::HostTurnList().GetFirstNode();
         n != Thread::HostTurnList().GetSentinel(); n = n->next) {
      if (auto* s = dynamic_cast<EntitySoldier*>(n->object)) out.push_back(s);
    }
    return out;
  }

 private:
  std::vector<uint8_t> mMeshBytes;
  CollisionModel mModel;
  std::unique_ptr<StaticFloor> mGround;
  std::unique_ptr<EntitySoldierClass> mRoot;
  std::unique_ptr<EntitySoldierClass> mType;
};
