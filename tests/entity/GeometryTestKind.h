#pragma once
// A geometry kind for tests (no concrete kind exists yet), and fixtures of what geometry
// definitions look up: game models with one render model, and named collision primitives.

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "tools/chunk/ChunkWriter.h"
#include "collision/CollisionBodyPrimitive.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "entity/EntityGeometry.h"
#include "entity/EntityGeometryClass.h"
#include "entity/GameModel.h"
#include "render/VuvModel.h"

class TestGeometryClass : public EntityGeometryClass {
 public:
  explicit TestGeometryClass(uint32_t typeId = VekHash("testgeometry").Get())
      : EntityGeometryClass(typeId) {}
  TestGeometryClass(TestGeometryClass* base, uint32_t typeId)
      : EntityGeometryClass(base, typeId) {}
  EntityClass* Derive(uint32_t typeId) override { return new TestGeometryClass(this, typeId); }
  Entity* Build(const EntityDesc&) override { return nullptr; }
};

class TestGeometry : public EntityGeometry {
 public:
  TestGeometry(TestGeometryClass* definition, const EntityDesc& desc = EntityDesc(),
               CollisionObjectType type = kCollisionStatic)
      : EntityGeometry(definition, desc, type, nullptr) {}
  const VekVector3& GetVelocity() const override { return velocity; }
  void SetVelocity(const VekVector3& v) override { velocity = v; }
  float GetMaxSpeed() const override { return 0.0f; }
  float GetMaxStrafe() const override { return 0.0f; }

  VekVector3 velocity{0.0f, 0.0f, 0.0f};
};

namespace geometry_test {

// Render models live here until ClearFixtures.
inline std::deque<VuvModel>& RenderModels() {
  static std::deque<VuvModel> models;
  return models;
}

// Files a render model under the name and a game model of the same name whose level 0 it is.
inline const GameModel* FileGameModel(const std::string& name, const VuvModel::Info& info) {
  RenderModels().emplace_back(info);
  VuvModel::_HashTable.Add(VekHash(name.c_str()).Get(), &RenderModels().back());
  ChunkWriter w;
  w.Begin("gmod");
  w.Begin("NAME");
  w.String(name);
  w.End();
  w.Begin("LOD0");
  w.String(name);
  w.U32(0);
  w.End();
  w.End();
  VekMemChunk chunk(w.Data().data(), w.Data().size());
  GameModel::Read(chunk);
  return GameModel::Find(VekHash(name.c_str()).Get());
}

// A render model's box and sphere from min to max.
inline VuvModel::Info Box(const VekVector3& min, const VekVector3& max) {
  VuvModel::Info info;
  info.vertexCount = 8;
  info.boxMin = min;
  info.boxMax = max;
  info.sphereCentre = (min + max) * 0.5f;
  info.sphereRadius = Length(max - min) * 0.5f;
  return info;
}

// Files a named sphere primitive "<name>" at a position.
inline void FileSphere(const std::string& name, float radius, const VekVector3& at) {
  CollisionPrimitive sphere;
  sphere.SetSphere(radius);
  VekMatrix m;
  m.Reset();
  m.SetTranslation(at);
  CollisionBodyPrimitive::_HashTable.Add(VekHash(name.c_str()).Get(),
                                         new CollisionBodyPrimitive(sphere, name.c_str(), m, 0));
}

inline void ClearFixtures() {
  GameModel::ClearAll();
  VuvModel::_HashTable.Clear();
  RenderModels().clear();
  CollisionBodyPrimitive::ClearAll();
  EntityGeometryClass::ResetReadingState();
}

// Every geometry test starts and ends with empty registries and reading state.
class GeometryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    EntityClass::UnlinkAll();
    ClearFixtures();
  }
  void TearDown() override {
    ClearFixtures();
    EntityClass::UnlinkAll();
  }
};

}  // namespace geometry_test
