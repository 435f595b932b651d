// High-detail soldier poses against low-detail ones on the standard rig: SetupPose of the 10
// pooled animators (soldiers running, a new frame each round) beside GetPose of the 20
// animators of a low-detail set (the shared ones advance once per frame, frozen ones never).

#include <benchmark/benchmark.h>

#include "tools/anim/SoldierRig.h"
#include "tools/chunk/ChunkWriter.h"
#include "core/VekMemChunk.h"
#include "entity/AnimationClock.h"
#include "entity/SoldierAnimView.h"
#include "entity/SoldierAnimator.h"
#include "entity/SoldierAnimatorClass.h"
#include "entity/SoldierAnimatorLowResClass.h"
#include "render/VuvAnimation.h"
#include "render/VuvPose.h"
#include "render/VuvRenderer.h"

namespace {

// The turnNumber hook set in LoadRig reads this on each call, so raising it takes effect at once.
uint32_t gTurn = 0;

// Answers the animators with constants: state 0, no ride, no low-detail skeleton. Only `matrix`
// changes, and GetMatrix returns a reference to it, so writing to that field is enough to move the
// soldier.
class BenchSoldier : public SoldierAnimView {
 public:
  BenchSoldier() { matrix.Reset(); }
  int GetState() const override { return 0; }
  float GetStateTime() const override { return 0.0f; }
  const VekMatrix& GetMatrix() const override { return matrix; }
  // Agrees with the benchmark loop, which adds 0.1 to z each round of 1/30 s (3 / 30 = 0.1);
  // change both together.
  VekVector3 GetVelocity() const override { return {0, 0, 3}; }
  uint32_t GetPilotPose() const override { return 0; }
  const Controllable* GetRiddenControllable() const override { return nullptr; }
  bool IsFirstPersonTracked() const override { return false; }
  const ZephyrSkeletonShared* GetLowResSkeleton() const override { return nullptr; }
  const SoldierAnimatorLowRes* GetLastLowResAnimator() const override { return nullptr; }
  VekMatrix matrix;
};

// Both benchmarks call this, and a benchmark function can run several times. The filled buffer
// shows that the rig is loaded, and the clock hooks are set on that first call too.
void LoadRig() {
  static std::vector<uint8_t> bytes;  // the table points into the loaded data
  if (!bytes.empty()) return;
  ChunkWriter w;
  WriteSoldierRig(w);
  bytes = w.Data();
  for (size_t at = 0; at < bytes.size();) {
    VekMemChunk chunk(bytes.data() + at, bytes.size() - at);
    if (chunk.GetId() == vek::chunk::MakeTag("zaf_")) VuvAnimation::ReadZaf(chunk);
    if (chunk.GetId() == vek::chunk::MakeTag("zaa_")) VuvAnimation::ReadZaa(chunk);
    // AlignUp rounds the absolute offset, not the chunk's size, so `at` lands on the next header
    // after any padding. Chunks with other tags are stepped over.
    at = vek::chunk::AlignUp(at + vek::chunk::kHeaderSize + chunk.GetSize());
  }
  AnimationClock::deltaTime = [] { return 1.0f / 30.0f; };
  AnimationClock::clientDeltaTime = [] { return 1.0f / 30.0f; };
  AnimationClock::turnNumber = [] { return gTurn; };
}

void BM_HighDetailSetupPose(benchmark::State& state) {
  LoadRig();
  SoldierAnimatorClass::Create();
  SoldierAnimatorClass::_PostLoad();
  SoldierAnimatorClass& cls = *SoldierAnimatorClass::Get();
  BenchSoldier soldiers[10];
  SoldierAnimator* animators[10];
  VuvPose pose;
  for (int i = 0; i < 10; ++i) {
    animators[i] = cls.GetAnimator();
    animators[i]->SetNewOwner(0, &soldiers[i], cls.GetSkeleton(), cls.GetUpperBodyMask(),
                              cls.GetLowerBodyMask(), 1.0f, nullptr);
    animators[i]->SetAimDirection({0.2f, 0.1f, 1.0f});
    // A first pose before the timing starts keeps the work of taking on a new owner out of the
    // measured rounds.
    animators[i]->SetupPose(pose);
  }
  for (auto _ : state) {
    // Frame and turn move once per round, before the first soldier, so all ten poses of a round
    // share them.
    VuvRenderer::SetFrameNumber(VuvRenderer::GetFrameNumber() + 1);
    ++gTurn;
    for (int i = 0; i < 10; ++i) {
      soldiers[i].matrix.Translate({0, 0, 0.1f});
      animators[i]->SetAction(0, soldiers[i].matrix, 0, 0.0f);
      animators[i]->SetupPose(pose);
    }
    benchmark::DoNotOptimize(pose);
  }
  state.SetItemsProcessed(state.iterations() * 10);
  // Must run while `soldiers` is in scope, because the animators were given the addresses of these
  // locals.
  SoldierAnimatorClass::Destroy();
}
BENCHMARK(BM_HighDetailSetupPose);

void BM_LowDetailGetPose(benchmark::State& state) {
  LoadRig();
  SoldierAnimatorLowResClass::Create();
  SoldierAnimatorLowResClass& set = *SoldierAnimatorLowResClass::GetHead();
  for (auto _ : state) {
    VuvRenderer::SetFrameNumber(VuvRenderer::GetFrameNumber() + 1);
    for (int i = 0; i < SoldierAnimatorLowResClass::kClips; ++i) {
      const int count = SoldierAnimatorLowResClass::GetAnimationClass(i).count;
      for (int k = 0; k < count; ++k) benchmark::DoNotOptimize(set.GetLocalAnimator(i, k).GetPose());
    }
  }
  // The 20 must equal the sum of the clips' counts walked above, or the reported rate is off.
  state.SetItemsProcessed(state.iterations() * 20);
  SoldierAnimatorLowResClass::Destroy();
}
BENCHMARK(BM_LowDetailGetPose);

}  // namespace
