#pragma once
// Prop fixtures: box models under known names, a prop chunk written by PropWriter and read as a
// level would hand it over, and a generator that is cleaned up after every test.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "collision/CollisionMesh.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "render/VuvModel.h"
#include "tools/chunk/ChunkWriter.h"
#include "tools/collision/CollisionMeshWriter.h"
#include "tools/terrain/PropWriter.h"
#include "world/PropGenerator.h"
#include "world/PropModel.h"

// A model that records its draws instead of drawing.
class RecordingModel : public VuvModel {
 public:
  struct Draw {
    VekMatrix matrix;
    VuvColor colour;
    uint32_t flags;
  };
  explicit RecordingModel(const Info& info) : VuvModel(info) {}
  void Render(const VekMatrix& world, const VuvPose*, VuvColor colour, uint32_t flags,
              VuvShadingPose*) const override {
    sDraws.push_back({world, colour, flags});
  }
  static inline std::vector<Draw> sDraws;
};

// A model filed under its name for the test's life: sphere centre (0, 0.5, 0), radius 1, box
// (-0.5, 0, -0.5)..(0.5, 1, 0.5).
class PropTestModel {
 public:
  explicit PropTestModel(const char* name, float radius = 1.0f) : mHash(VekHash(name).Get()) {
    VuvModel::Info info;
    info.boxMin = VekVector3(-0.5f, 0.0f, -0.5f);
    info.boxMax = VekVector3(0.5f, 1.0f, 0.5f);
    info.sphereCentre = VekVector3(0.0f, 0.5f, 0.0f);
    info.sphereRadius = radius;
    mModel = std::make_unique<RecordingModel>(info);
    VuvModel::_HashTable.Add(mHash, mModel.get());
  }
  ~PropTestModel() {
    VuvModel::_HashTable.Remove(mHash);
    RecordingModel::sDraws.clear();
  }
  const VuvModel* Get() const { return mModel.get(); }

 private:
  uint32_t mHash;
  std::unique_ptr<RecordingModel> mModel;
};

// A collision box mesh filed under the name (the table is emptied when the test ends).
inline void AddPropCollisionMesh(const char* name) {
  ChunkWriter w;
  WriteCollisionMesh(w, BuildCollisionMesh(BoxMeshSource(name, {-0.5f, 0.0f, -0.5f}, {0.5f, 1.0f, 0.5f})));
  VekMemChunk chunk(w.Data().data(), w.Size());
  ASSERT_TRUE(CollisionMesh::Read(chunk));
}

// Reads a written prop chunk after Init.
inline void ReadProps(const ChunkWriter& w) {
  VekMemChunk chunk(w.Data().data(), w.Size());
  PropGenerator::Read(chunk);
}
inline void ReadProps(const PropSource& source) {
  ChunkWriter w;
  WriteProps(w, source);
  ReadProps(w);
}

class PropTest : public ::testing::Test {
 protected:
  void SetUp() override { PropGenerator::Init(); }
  void TearDown() override {
    PropGenerator::Cleanup();
    PropGenerator::sViewOverride = nullptr;
    CollisionMesh::ClearAll();
  }
  static PropModelMesh* Model(int layer, int i) {
    return static_cast<PropModelMesh*>(PropGenerator::mPropLayers[layer].mModels[i]);
  }
};
