// The scene manager's near pass over 2,000 scene objects spread over a 1 km square, seen
// from one camera in the middle at 2 m height (objects handed to the level-of-detail manager
// and drawn are counted), against classifying the same spheres one by one with the camera.
// The ratio of the two times is the box tree's gain (or cost) for a view of this kind.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "render/VuvCamera.h"
#include "render/VuvLodData.h"
#include "render/VuvLodManager.h"
#include "render/VuvRenderer.h"
#include "render/VuvSceneManager.h"
#include "render/VuvSceneObject.h"

namespace {

constexpr int kObjects = 2000;
int gDrawn = 0;

class CountedObject : public VuvSceneObject {
 public:
  using VuvSceneObject::VuvSceneObject;
  void Render(uint8_t, float, uint32_t) override { ++gDrawn; }
};

struct Scene {
  VuvLodData lod;
  VuvCamera camera;
  std::unique_ptr<VuvSceneManager> manager;
  std::vector<std::unique_ptr<CountedObject>> objects;

  Scene() {
    lod.costs[0] = 1;
    lod.mask = 1;
    lod.lodClass = 1;
    lod.distance = 1000.0f;
    RenderOptionsT options{};
    options.levels[2] = 1.0f;  // the near scene reaches 500 m
    VuvRenderer::pcSetRenderOptions(options);
    VuvLodManager::Init(4);
    VuvLodManager::SetClassMaxCost(1, 2000, 100000, 22000, 22000);
    camera.SetPerspective(1.0f, 3000.0f, static_cast<float>(M_PI / 3.0), 0.75f);
    VekMatrix world;
    world.Reset();
    world.SetTranslation(VekVector3(500.0f, 2.0f, 500.0f));
    camera.SetMatrix(world);
    VuvRenderer::SetCamera(&camera);
    manager = std::make_unique<VuvSceneManager>();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(0.0f, 1000.0f), radius(0.5f, 5.0f);
    for (int i = 0; i < kObjects; ++i) {
      objects.push_back(std::make_unique<CountedObject>(&lod));
      objects.back()->SetRenderPos(VekVector3(position(random), 0.0f, position(random)));
      objects.back()->SetRenderRadius(radius(random));
      objects.back()->Activate();
    }
    manager->_SetupStaticWorld();
  }
  ~Scene() {
    objects.clear();
    manager.reset();
    VuvLodManager::Cleanup();
    VuvRenderer::SetCamera(nullptr);
  }
};

void BM_SceneNearPass(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    gDrawn = 0;
    scene.manager->_Render(0, nullptr);
    benchmark::DoNotOptimize(gDrawn);
  }
  state.counters["drawn"] = gDrawn;
  state.counters["objects"] = kObjects;
}
BENCHMARK(BM_SceneNearPass);

void BM_ClassifyEachSphere(benchmark::State& state) {
  Scene scene;
  int visible = 0;
  for (auto _ : state) {
    visible = 0;
    for (const auto& object : scene.objects) {
      visible += scene.camera.ClassifySphere(object->GetRenderPos(), object->GetRenderRadius(),
                                             500.0f) != -1;
    }
    benchmark::DoNotOptimize(visible);
  }
  state.counters["visible"] = visible;
  state.counters["objects"] = kObjects;
}
BENCHMARK(BM_ClassifyEachSphere);

}  // namespace
