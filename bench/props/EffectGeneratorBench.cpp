// One rendered frame of effect generators: 500 generators over a 40-bone model (each walks its
// bones every frame looking for the four light-bone names), 50 of them carrying four pulsing
// lights on those bones (200 animated lights, moved to their bones and recoloured every
// frame), beside one frame of as many empty frame tasks.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "PropBenchClasses.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "entity/GameModel.h"
#include "tools/level/LevelWriter.h"
#include "props/EntityBuilding.h"
#include "props/EntityEffectGenerator.h"
#include "props/EntityLightClass.h"
#include "render/VuvModel.h"

namespace {

constexpr int kGenerators = 500;
constexpr int kLit = 50;
constexpr int kBones = 40;
constexpr float kFrame = 1.0f / 60.0f;

class EmptyTask : public Thread {
 public:
  bool Update(float) override { return true; }
};

class GeneratorLevel {
 public:
  GeneratorLevel() {
    // Bones 0..39 along x; every tenth one carries a light-bone name.
    VuvModel::Info info;
    info.sphereCentre = VekVector3{0.0f, 1.0f, 0.0f};
    info.sphereRadius = 2.0f;
    info.boxMin = VekVector3{-1.0f, 0.0f, -1.0f};
    info.boxMax = VekVector3{1.0f, 2.0f, 1.0f};
    for (int i = 0; i < kBones; ++i) {
      VuvModel::Info::Bone bone;
      bone.key = i % 10 == 5 ? EntityEffectGenerator::kLightBones[i / 10]
                             : VekTEMPHash(("bone" + std::to_string(i)).c_str());
      bone.matrix.Reset();
      bone.matrix.SetTranslation(VekVector3{0.1f * float(i), 1.0f, 0.0f});
      info.bones.push_back(bone);
    }
    mModel = std::make_unique<VuvModel>(info);
    VuvModel::_HashTable.Add(VekHash("rigmodel").Get(), mModel.get());

    new EntityBuildingClass(VekHash("destructablebuilding").Get());
    new EntityLightClass(VekHash("light").Get());
    LevelWriter classes;
    classes.GameModel("rig", {{"rigmodel"}, {}, {}, {}});
    classes.ClassChunk("entc", "destructablebuilding", "benchtower",
                       {{EntityBuildingClass::kGeometry, "rig"}});
    classes.ClassChunk("entc", "light", "benchlamp",
                       {{EntityLightClass::kAnimationKey, "4"},
                        {EntityLightClass::kAnimationPeriod, "2"},
                        {EntityLightClass::kColor, "255 128 0"}});
    ReadBenchClasses(classes.Finish());
    EntityDesc desc;
    mOwner.reset(static_cast<EntityBuilding*>(
        EntityClass::Find(VekHash("benchtower").Get())->Build(desc)));

    EffectOwner lights;
    lights.count = 4;
    for (int k = 0; k < 4; ++k) {
      lights.bones[k] = EntityEffectGenerator::kLightBones[k];
      lights.lights[k] = VekHash("benchlamp").Get();
    }
    for (int i = 0; i < kGenerators; ++i) {
      mGenerators.push_back(std::make_unique<EntityEffectGenerator>());
      EntityEffectGenerator& g = *mGenerators.back();
      g.Init(mOwner.get(), mModel.get(), &mOwner->GetMatrix());
      if (i < kLit) g.InitLights(lights);
      g.Activate();
    }
    Thread::EnterClient();
    mEmpty = std::make_unique<EmptyTask[]>(kGenerators + kLit * 4);
    for (int i = 0; i < kGenerators + kLit * 4; ++i) mEmpty[i].ActivateThread(0, kThreadFrame);
    Thread::LeaveClient();
  }

  bool Complete() const {
    int lights = 0;
    for (const auto& g : mGenerators) {
      for (int s = 0; s < EntityEffectGenerator::kMaxLights; ++s) lights += g->GetLight(s) != nullptr;
    }
    return mOwner && lights == kLit * 4;
  }
  // The empty tasks wait in the client world's frame list, so that each benchmark runs its own
  // list: the host's holds the generators and their lights.
  void RunEmptyTasks(bool on) {
    if (on) Thread::EnterClient(); else Thread::LeaveClient();
  }
  static void Frame() { Thread::UpdateAll(kFrame, true, false); }

 private:
  std::unique_ptr<VuvModel> mModel;
  std::unique_ptr<EntityBuilding> mOwner;
  std::vector<std::unique_ptr<EntityEffectGenerator>> mGenerators;
  std::unique_ptr<EmptyTask[]> mEmpty;
};

GeneratorLevel& Level() {
  static GeneratorLevel level;
  return level;
}

void BM_EffectGeneratorFrame(benchmark::State& state) {
  GeneratorLevel& level = Level();
  if (!level.Complete()) state.SkipWithError("not every light was built");
  for (auto _ : state) GeneratorLevel::Frame();
}
BENCHMARK(BM_EffectGeneratorFrame)->Unit(benchmark::kMicrosecond);

void BM_EmptyTaskFrame(benchmark::State& state) {
  GeneratorLevel& level = Level();
  level.RunEmptyTasks(true);
  for (auto _ : state) GeneratorLevel::Frame();
  level.RunEmptyTasks(false);
}
BENCHMARK(BM_EmptyTaskFrame)->Unit(benchmark::kMicrosecond);

bench::Ratio sEffectGeneratorRatio("BM_EffectGeneratorFrame", "BM_EmptyTaskFrame");

}  // namespace
