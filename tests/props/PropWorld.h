#pragma once
// The scene of the prop tests: the roots "prop" and "building", a game model "x" over a
// render-model stand-in (sphere, box, bones), primitive bodies "x0" and "x1" in the primitive
// table and a collision mesh "x", all read from chunks the project's writers make; a host
// collision manager from the collision world's fixture; class chunks read through the entity
// registry.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/chunk/ChunkWriter.h"
#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionMesh.h"
#include "tools/collision/CollisionMeshWriter.h"
#include "tools/collision/CollisionPrimWriter.h"
#include "tests/collision/CollisionWorldFixture.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "entity/Entity.h"
#include "entity/GameModel.h"
#include "tools/level/LevelWriter.h"
#include "props/EntityPropClass.h"
#include "render/VuvModel.h"
#include "support/ExactBuffer.h"

namespace prop_test {

using Keys = std::vector<std::pair<uint32_t, std::string>>;

// A bone of the stand-in model, at a point of model space.
inline VuvModel::Info::Bone BoneAt(const char* name, const VekVector3& at) {
  VuvModel::Info::Bone bone;
  bone.key = VekTEMPHash(name);
  bone.matrix.Reset();
  bone.matrix.SetTranslation(at);
  return bone;
}

// A render-model stand-in: sphere around (0, 1, 0), box (-1, 0, -2)..(1, 2, 2), bones
// "hp_a" at (0, 2, 0) and "hp_b" at (1, 0, 0).
inline VuvModel::Info ModelInfo(float radius, bool stencil) {
  VuvModel::Info info;
  info.sphereCentre = VekVector3{0.0f, 1.0f, 0.0f};
  info.sphereRadius = radius;
  info.boxMin = VekVector3{-1.0f, 0.0f, -2.0f};
  info.boxMax = VekVector3{1.0f, 2.0f, 2.0f};
  info.stencilShadow = stencil;
  info.bones = {BoneAt("hp_a", VekVector3{0.0f, 2.0f, 0.0f}),
                BoneAt("hp_b", VekVector3{1.0f, 0.0f, 0.0f})};
  return info;
}

// An entity class that records what a prop does with its attachments.
class AttachedKind : public EntityClass {
 public:
  struct Built : public Entity {
    void SetProperty(uint32_t hash, const char* value) override {
      properties.emplace_back(hash, value);
    }
    void Init() override { ++inits; }
    VekMatrix matrix;
    Keys properties;
    int inits = 0;
  };

  explicit AttachedKind(uint32_t typeId) : EntityClass(typeId) {}
  EntityClass* Derive(uint32_t) override { return nullptr; }
  Entity* Build(const EntityDesc& desc) override {
    built.push_back(std::make_unique<Built>());
    built.back()->matrix = desc.matrix;
    return built.back().get();
  }
  std::vector<std::unique_ptr<Built>> built;
};

class PropWorld : public collision_world_test::CollisionWorld {
 protected:
  void SetUp() override {
    CollisionWorld::SetUp();
    EntityClass::UnlinkAll();
    EntityPropClass::ResetReadingState();
    mPropRoot = new EntityPropClass(VekHash("prop").Get());
    mBuildingRoot = new EntityPropClass(VekHash("building").Get());
    for (auto& [name, model] : mRenderModels) VuvModel::_HashTable.Add(VekHash(name).Get(), &model);

    // Game models: "x" and "big" over render models, "bare" over none that is loaded.
    LevelWriter w;
    w.GameModel("x", {{"xmodel"}, {}, {}, {}});
    w.GameModel("big", {{"bigmodel"}, {}, {}, {}});
    w.GameModel("shadow", {{"shadowmodel"}, {}, {}, {}});
    w.GameModel("bare", {{"notloaded"}, {}, {}, {}});
    ReadAll(w.Finish(), [](VekMemChunk& c) { GameModel::Read(c); });

    // Primitive bodies "x0" (sphere 0.5 at (0, 3, 0)) and "x1" (box at (2, 0, 0)).
    ChunkWriter prim;
    const VekVector3 top{0.0f, 3.0f, 0.0f}, side{2.0f, 0.0f, 0.0f};
    WriteCollisionPrim(prim, {"x", 2, {{"p0", "", &top, 0, 0.5f}, {"p1", "", &side, 4, 1, 1, 1}}});
    ReadOne(prim.Data(), [](VekMemChunk& c) { ASSERT_TRUE(CollisionBodyPrimitive::Read(c)); });

    // The mesh "x": a box over (-1, 0, -1)..(1, 2, 1).
    ChunkWriter mesh;
    WriteCollisionMesh(mesh, BuildCollisionMesh(BoxMeshSource("x", VekVector3{-1, 0, -1},
                                                              VekVector3{1, 2, 1})));
    ReadOne(mesh.Data(), [](VekMemChunk& c) { ASSERT_TRUE(CollisionMesh::Read(c)); });
  }

  void TearDown() override {
    for (Entity* e : mPlaced) delete e;
    mPlaced.clear();
    EntityClass::UnlinkAll();
    GameModel::ClearAll();
    VuvModel::_HashTable.Clear();
    CollisionBodyPrimitive::ClearAll();
    CollisionMesh::ClearAll();
    EntityPropClass::ResetReadingState();
    CollisionWorld::TearDown();
  }

  // Reads one "entc" chunk deriving type from base with the keys.
  static void ReadClass(const std::string& base, const std::string& type, const Keys& keys) {
    LevelWriter w;
    w.ClassChunk("entc", base, type, keys);
    ReadAll(w.Finish(), [](VekMemChunk& c) { EntityClass::Read(c); });
  }
  static EntityPropClass* Class(const char* type) {
    EntityClass* c = EntityClass::Find(VekHash(type).Get());
    return c && c->IsRtti(EntityPropClass::rttiHashEntityPropClass)
               ? static_cast<EntityPropClass*>(c)
               : nullptr;
  }
  // Builds an instance and keeps it for the tear-down.
  Entity* Place(EntityClass* c, const VekMatrix& matrix) {
    EntityDesc desc;
    desc.matrix = matrix;
    Entity* e = c->Build(desc);
    if (e) mPlaced.push_back(e);
    return e;
  }

  EntityPropClass* mPropRoot = nullptr;
  EntityPropClass* mBuildingRoot = nullptr;
  std::vector<Entity*> mPlaced;
  std::pair<const char*, VuvModel> mRenderModels[3] = {
      {"xmodel", VuvModel(ModelInfo(1.0f, false))},
      {"bigmodel", VuvModel(ModelInfo(1.5f, false))},
      {"shadowmodel", VuvModel(ModelInfo(3.0f, true))}};

 protected:
  template <class Read>
  static void ReadOne(const std::vector<uint8_t>& data, Read read) {
    const ExactBuffer bytes(data);
    VekMemChunk chunk(bytes.data(), bytes.size());
    ASSERT_TRUE(chunk.IsValid());
    read(chunk);
  }
  template <class Read>
  static void ReadAll(const std::vector<uint8_t>& data, Read read) {
    const ExactBuffer bytes(data);
    VekMemChunk file(bytes.data(), bytes.size());
    ASSERT_TRUE(file.IsValid());
    while (file.HasNextChild()) {
      VekMemChunk child = file.ReadNextChild();
      read(child);
    }
  }
};

}  // namespace prop_test
