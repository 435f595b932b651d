// The prop generator's frames over a fully planted 1 km square: the task's update (camera cuts,
// the pool's sort, the scan handing clusters to cells) and the scene manager's draws of every
// active cluster (objects made, set up, drawn and released), with a camera flying at 50 m/s
// round a circle, against the same frames with the camera still, in the same run (the ratio
// main prints flying / still). The flying run reports the objects made per second of frames.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "BenchRatios.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "render/VuvCamera.h"
#include "render/VuvModel.h"
#include "render/VuvRenderer.h"
#include "tools/chunk/ChunkWriter.h"
#include "tools/terrain/PropWriter.h"
#include "tools/terrain/TerrainWriter.h"
#include "world/PropCluster.h"
#include "world/PropGenerator.h"
#include "world/VuvTerrain.h"

namespace {

static bench::Ratio sPropRatio("BM_PropFramesFlying", "BM_PropFramesStill");

// A model that counts its draws instead of drawing.
class CountingModel : public VuvModel {
 public:
  explicit CountingModel(const Info& info) : VuvModel(info) {}
  void Render(const VekMatrix&, const VuvPose*, VuvColor, uint32_t, VuvShadingPose*) const override { ++draws; }
  mutable int64_t draws = 0;
};

class PlantedSquare {
 public:
  PlantedSquare() {
    VuvModel::Info info;
    info.boxMin = VekVector3(-0.5f, 0.0f, -0.5f);
    info.boxMax = VekVector3(0.5f, 1.0f, 0.5f);
    info.sphereCentre = VekVector3(0.0f, 0.5f, 0.0f);
    info.sphereRadius = 1.0f;
    mModel = std::make_unique<CountingModel>(info);
    VuvModel::_HashTable.Add(VekHash("bench_rock").Get(), mModel.get());
    // 1024 m of rolling ground, planted everywhere in the middle 1 km (layer cells 224..287).
    TerrainSource ground;
    ground.pointsPerDimension = 512;
    ground.metersPerPoint = 2.0f;
    ground.height = [](float x, float z) { return 4.0f * std::sin(x * 0.05f) * std::cos(z * 0.04f); };
    ground.foliageLayers = [](int lx, int lz) { return uint8_t(lx >= 224 && lx < 288 && lz >= 224 && lz < 288); };
    ChunkWriter terrain;
    WriteTerrain(terrain, ground);
    VekMemChunk terrainChunk(terrain.Data().data(), terrain.Size());
    VuvTerrain::Read(terrainChunk);
    PropSource props;
    PropModelSource rock;
    rock.name = "bench_rock";
    rock.fade = 60.0f;
    rock.colorVariation = 0.3f;
    props.layers.push_back({0.0f, 0.25f, {rock}});  // four rocks a cell
    ChunkWriter w;
    WriteProps(w, props);
    PropGenerator::Init();
    VekMemChunk chunk(w.Data().data(), w.Size());
    PropGenerator::Read(chunk);
    mCamera.SetPerspective(0.5f, 1000.0f, 1.2f, 0.75f);
    mViews.count = 1;
    mViews.camera[0] = &mCamera;
    PropGenerator::sViewOverride = &mViews;
    VuvRenderer::SetCamera(&mCamera);
    PropGenerator::sFrameTime = 1.0f / 30.0f;
  }
  ~PlantedSquare() {
    VuvRenderer::SetCamera(nullptr);
    PropGenerator::sViewOverride = nullptr;
    PropGenerator::Cleanup();
    VuvTerrain::Cleanup();
    VuvModel::_HashTable.Remove(VekHash("bench_rock").Get());
  }
  // Camera on a circle of 300 m at angle a (radians), 3 m up, looking along the circle.
  void Place(float a) {
    VekMatrix m = gMatrixIdentity;
    m.SetRotateY(a);
    m.SetTranslation(VekVector3(300.0f * std::cos(a), 3.0f, -300.0f * std::sin(a)));
    mCamera.SetMatrix(m);
  }
  // One frame: the task's update, then every active cluster drawn; the objects made.
  int64_t Frame() {
    PropGenerator::Update();
    int64_t made = 0;
    for (PropCluster* cluster : PropGenerator::mClusterObjectArray) {
      if (!cluster->IsSceneActive()) continue;
      const bool needed = cluster->mLayers[0].mNeedsObjects;
      cluster->Render(0, 1.0f, 0);
      if (needed) made += cluster->mLayers[0].mObjects.GetCount();
    }
    return made;
  }

 private:
  std::unique_ptr<CountingModel> mModel;
  VuvCamera mCamera;
  PropGenerator::Views mViews;
};

void Frames(benchmark::State& state, float speed) {
  PlantedSquare square;
  const float step = speed / 30.0f / 300.0f;  // radians a frame on the circle
  float angle = 0.0f;
  square.Place(angle);
  square.Frame();  // the first cells, before the clock
  int64_t made = 0;
  for (auto _ : state) {
    angle += step;
    square.Place(angle);
    made += square.Frame();
  }
  state.counters["objects_made_per_s"] =
      benchmark::Counter(double(made), benchmark::Counter::kIsRate);
}

void BM_PropFramesFlying(benchmark::State& state) { Frames(state, 50.0f); }
BENCHMARK(BM_PropFramesFlying);

void BM_PropFramesStill(benchmark::State& state) { Frames(state, 0.0f); }
BENCHMARK(BM_PropFramesStill);

}  // namespace
