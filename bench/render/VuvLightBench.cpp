// The lighting state of one drawn object, asked for every object of every view: 1,000 objects
// spread over a 200 m square in front of the camera, against a view holding the given number
// of visible omni lights (radius 15) and 8 visible spherical shadow regions. The counters give
// the pool states taken per object (a state is taken only where a region or a light touches).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/VekSphere.h"
#include "render/ReflectionRegion.h"
#include "render/VuvCamera.h"
#include "render/VuvLight.h"
#include "render/VuvOmniLight.h"
#include "render/VuvRegion.h"
#include "render/VuvRenderer.h"

namespace {

constexpr int kObjects = 1000;
constexpr int kRegions = 8;

struct LitView {
  VuvCamera camera;
  std::vector<std::unique_ptr<VuvOmniLight>> lights;
  std::vector<std::unique_ptr<ShadowRegion>> regions;
  std::vector<VekSphere> objects;

  explicit LitView(int lightCount) {
    VuvRenderer::Init();
    VuvLight::InitSys();
    camera.SetPerspective(1.0f, 1000.0f, static_cast<float>(M_PI / 2.0), 1.0f);
    VekMatrix world;
    world.Reset();
    world.SetTranslation(VekVector3(0.0f, 2.0f, 0.0f));
    camera.SetMatrix(world);
    VuvRenderer::SetCamera(&camera);
    // Everything lies in the quarter in front of the camera (-Z), within the frustum.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> across(-100.0f, 100.0f), ahead(-300.0f, -110.0f);
    auto place = [&] { return VekVector3(across(random), 0.0f, ahead(random)); };
    for (int i = 0; i < lightCount; ++i) {
      lights.push_back(std::make_unique<VuvOmniLight>(VekSphere(place(), 15.0f), VuvColor{200, 180, 160, 255}));
      lights.back()->Activate();
    }
    for (int i = 0; i < kRegions; ++i) {
      VuvRegionDesc desc;
      desc.matrix.SetTranslation(place());
      desc.size = VekVector4(0.0f, 0.0f, 0.0f, 20.0f);
      desc.typeHash = VuvRegion::kSphereHash;
      regions.push_back(std::make_unique<ShadowRegion>(desc, "shadow directional=0.3 color=40,40,60 ambient=0.5"));
    }
    for (int i = 0; i < kObjects; ++i) objects.emplace_back(place(), 1.0f);
    VuvLight::UpdateAllVisibility(&camera, 0);
  }
  ~LitView() {
    lights.clear();
    regions.clear();
    VuvLight::DeinitSys();
    VuvRenderer::SetCamera(nullptr);
    VuvRenderer::Cleanup();
  }
};

void BM_LightingStatePerObject(benchmark::State& state) {
  LitView view(static_cast<int>(state.range(0)));
  int64_t taken = 0;
  for (auto _ : state) {
    // One scene's worth of objects, as the renderer rewinds its pool every scene.
    const uint32_t before = VuvRenderer::pcGetLightingStatePoolCursor();
    for (const VekSphere& object : view.objects) {
      benchmark::DoNotOptimize(VuvLight::GetLightingState(object, 4, false, false));
    }
    taken += static_cast<int64_t>((VuvRenderer::pcGetLightingStatePoolCursor() + VuvRenderer::kLightingStatePoolSize - before) %
                                  VuvRenderer::kLightingStatePoolSize);
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
  state.counters["visible_lights"] = VuvLight::s_VisibleList.GetCount();
  state.counters["pool_states_per_object"] = static_cast<double>(taken) / (static_cast<double>(state.iterations()) * kObjects);
}
BENCHMARK(BM_LightingStatePerObject)->Arg(0)->Arg(16)->Arg(64);

}  // namespace
