// Placing a level's props: 5,000 instances of 20 prop classes read from one generated world
// chunk and built (bounds, filing in the collision grid, tint), beside walking the same world
// chunk without building anything. Both report instances per second.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "PropBenchClasses.h"
#include "app/LoadUtil.h"
#include "app/WorldBuilder.h"
#include "collision/CollisionManager.h"
#include "core/VekFile.h"
#include "core/VekChunkFormat.h"
#include "core/VekFileChunk.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "entity/Entity.h"
#include "entity/GameModel.h"
#include "tools/level/LevelWriter.h"
#include "props/EntityPropClass.h"

namespace {

constexpr int kClasses = 20;
constexpr int kInstances = 5000;

// Builds through the classes and keeps what it built, to take it down between runs.
class KeepingBuilder : public WorldBuilder {
 public:
  Entity* BuildEntity(uint32_t classHash, const EntityDesc& desc) override {
    Entity* e = WorldBuilder::BuildEntity(classHash, desc);
    if (e) built.push_back(e);
    return e;
  }
  std::vector<Entity*> built;
};

// Walks the instances without building them.
class WalkingBuilder : public WorldBuilder {
 public:
  Entity* BuildEntity(uint32_t, const EntityDesc&) override { return nullptr; }
};

// The game models, the 20 classes over them and the world file, once per process.
class PropLevel {
 public:
  PropLevel() {
    CollisionManager::Create(VekVector3{-1024.0f, 0.0f, -1024.0f},
                             VekVector3{1024.0f, 0.0f, 1024.0f});
    new EntityPropClass(VekHash("prop").Get());
    LevelWriter classes;
    for (int c = 0; c < kClasses; ++c) {
      const std::string name = "rock" + std::to_string(c);
      classes.GameModel(name, {{"unloaded"}, {}, {}, {}});
      classes.ClassChunk("entc", "prop", name,
                         {{EntityPropClass::kGeometry, name},
                          {EntityPropClass::kStaticPrimitive, "body box n 0 1 0 1 1 1"},
                          {EntityPropClass::kMinTint, "100 100 100 255"}});
    }
    ReadBenchClasses(classes.Finish());

    LevelWriter world;
    world.BeginWorld("bench");
    for (int i = 0; i < kInstances; ++i) {
      const float x = static_cast<float>(i % 100) * 20.0f - 1000.0f;
      const float z = static_cast<float>(i / 100) * 20.0f - 500.0f;
      world.Instance("rock" + std::to_string(i % kClasses), "r" + std::to_string(i),
                     LevelWriter::Transform::At(x, 0.0f, z));
    }
    world.EndWorld();
    path = "/tmp/korvalen_prop_bench_" + std::to_string(::getpid()) + ".lvl";
    world.Save(path);
  }
  ~PropLevel() { std::remove(path.c_str()); }

  // One pass over the world chunk with the builder.
  void Read(WorldBuilder& builder) const {
    LoadUtil::SetWorldBuilder(&builder);
    VekFile f;
    if (f.Open(path.c_str())) {
      VekFileChunk root(&f);
      VekFileChunk chunk = root.ReadNextChild();
      LoadUtil::ProcessWorld(chunk);
    }
    LoadUtil::SetWorldBuilder(nullptr);
  }

  std::string path;
};

const PropLevel& Level() {
  static PropLevel level;
  return level;
}

void BM_PlaceProps(benchmark::State& state) {
  const PropLevel& level = Level();
  for (auto _ : state) {
    KeepingBuilder builder;
    level.Read(builder);
    state.PauseTiming();
    if (builder.built.size() != kInstances) state.SkipWithError("not every prop was built");
    for (Entity* e : builder.built) delete e;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_PlaceProps)->Unit(benchmark::kMillisecond);

void BM_WalkPropWorld(benchmark::State& state) {
  const PropLevel& level = Level();
  for (auto _ : state) {
    WalkingBuilder builder;
    level.Read(builder);
  }
  state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_WalkPropWorld)->Unit(benchmark::kMillisecond);

}  // namespace
