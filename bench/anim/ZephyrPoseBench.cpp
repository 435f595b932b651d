// Poses of a 32-joint skeleton per second: decode the clip at the position, copy it into the
// static pose and build the world matrices. Playing forward walks each stream a few bytes
// per frame; random frames mostly lie behind the streams' cursors and restart them.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "tools/anim/AnimFixtures.h"
#include "tools/chunk/ChunkWriter.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "anim/ZephyrAnimBank.h"
#include "anim/ZephyrAnimBankReader.h"
#include "anim/ZephyrPoseDyn.h"
#include "anim/ZephyrPoseStatic.h"
#include "anim/ZephyrSkeleton.h"
#include "anim/ZephyrSkinReader.h"
#include "anim/ZephyrSkinShared.h"

namespace {

constexpr int kJoints = 32;
constexpr int kFrames = 90;  // three seconds at 30 frames per second

// Wraps the bytes in one in-memory chunk, so the reader parses them without a file on disk, and
// returns the reader's verdict.
template <class Reader>
bool Load(Reader& reader, const std::vector<uint8_t>& file) {
  ChunkWriter w;
  w.Chunk("BIN_", file);
  VekMemChunk chunk(w.Data());
  return reader.ReadFile(chunk);
}

// If either load fails, the constructor returns early with ok false and the skeleton, pose and dyn
// unopened, so a benchmark must check ok before it touches them. The && also skips the bank when
// the skin is refused.
struct Rig {
  Rig() {
    const SkinDesc skinDesc = MakeTreeSkin(kJoints);
    BankFile bankFile;
    AddClip(bankFile, MakeSwingClip("swing", skinDesc, kFrames));
    ok = Load(skin, WriteSkin(skinDesc)) && Load(bank, WriteBank(bankFile));
    if (!ok) return;
    // The skeleton takes the pose before the pose is itself opened on the skeleton; both calls are
    // needed to tie the two together.
    skeleton.Open(*skin.GetSkin()->GetSkeleton(), pose);
    pose.Open(skeleton);
    dyn.Open(skeleton);
    dyn.mLooping = true;
    dyn.SetAnimation(bank.GetBank()->Find(VekTEMPHash("swing")), 30.0f);
    root.Reset();
  }

  ZephyrSkinReader skin;
  ZephyrAnimBankReader bank;
  ZephyrSkeleton<kJoints> skeleton;
  ZephyrPoseStatic<kJoints> pose;
  ZephyrPoseDyn<kJoints> dyn;
  VekMatrix root;
  bool ok = false;
};

// The byte count is a running total, so the caller passes its value from before the loop: 6,400
// more bytes over 100 iterations report 64 per pose.
void Report(benchmark::State& state, uint64_t bytesBefore) {
  state.SetItemsProcessed(state.iterations());
  state.counters["stream_bytes_per_pose"] = benchmark::Counter(
      double(ZephyrAnimJoint::StreamBytesRead() - bytesBefore) / double(state.iterations()));
}

void BM_ZephyrPosePlayForward(benchmark::State& state) {
  Rig rig;
  if (!rig.ok) {
    state.SkipWithError("fixture refused");
    return;
  }
  // Taken after the rig is built, so bytes read during set-up stay out of the figure.
  const uint64_t before = ZephyrAnimJoint::StreamBytesRead();
  for (auto _ : state) {
    rig.dyn.Update(1.0f / 30.0f);
    rig.pose.Set(rig.dyn, true);
    rig.skeleton.BuildWorldMatrices(rig.root);
    benchmark::DoNotOptimize(rig.skeleton.GetWorldMatrix(kJoints - 1));
  }
  Report(state, before);
}
BENCHMARK(BM_ZephyrPosePlayForward);

void BM_ZephyrPoseRandomFrames(benchmark::State& state) {
  Rig rig;
  if (!rig.ok) {
    state.SkipWithError("fixture refused");
    return;
  }
  // The fixed seed repeats the same positions every run, and drawing them before the loop keeps
  // the generator out of the timing.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> position(0.0f, 1.0f);
  std::vector<float> positions(4096);
  for (float& p : positions) p = position(random);
  size_t next = 0;
  const uint64_t before = ZephyrAnimJoint::StreamBytesRead();
  for (auto _ : state) {
    // Sets the position directly instead of calling Update. The mask wraps the index because 4096
    // is a power of two: 4095 is followed by 0.
    rig.dyn.mPosition = positions[next++ & (positions.size() - 1)];
    rig.pose.Set(rig.dyn, true);
    rig.skeleton.BuildWorldMatrices(rig.root);
    benchmark::DoNotOptimize(rig.skeleton.GetWorldMatrix(kJoints - 1));
  }
  Report(state, before);
}
BENCHMARK(BM_ZephyrPoseRandomFrames);

}  // namespace
