// Cost of the value checks and journals per frame: appending small values to a record file
// (deflating a record every 2,048 bytes and writing whole blocks) and reading them back.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/VekFileZ.h"

namespace {

std::string BenchPath() {
  return (std::filesystem::temp_directory_path() / "korvalen_bench_records.dat").string();
}

// Checkpoint-like values: a frame number, state letters and slowly changing positions.
void WriteFrames(VekFileZ& file, int frames) {
  for (int f = 0; f < frames; ++f) {
    file.WriteData(&f, sizeof f);
    for (char letter : {'d', 'e', 'a', 'b', 'c', 'z', 'x'}) file.WriteData(&letter, 1);
    for (int unit = 0; unit < 32; ++unit) {
      float x = static_cast<float>(unit) * 3.5f + static_cast<float>(f) * 0.016f;
      file.WriteData(&x, sizeof x);
    }
  }
}

constexpr int kFrames = 1000;
constexpr int kBytesPerFrame = 4 + 7 + 32 * 4;

void BM_RecordWrite(benchmark::State& state) {
  std::string path = BenchPath();
  for (auto _ : state) {
    VekFileZ file;
    file.Open(path.c_str(), false);
    WriteFrames(file, kFrames);
    file.Close();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * kBytesPerFrame);
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
  std::filesystem::remove(path);
}
BENCHMARK(BM_RecordWrite);

void BM_RecordRead(benchmark::State& state) {
  std::string path = BenchPath();
  {
    VekFileZ file;
    file.Open(path.c_str(), false);
    WriteFrames(file, kFrames);
  }
  for (auto _ : state) {
    VekFileZ file;
    file.Open(path.c_str(), true);
    for (int f = 0; f < kFrames; ++f) {
      int frame;
      char letters[7];
      float x[32];
      file.ReadData(&frame, sizeof frame);
      for (char& letter : letters) file.ReadData(&letter, 1);
      for (float& v : x) file.ReadData(&v, sizeof v);
      benchmark::DoNotOptimize(x);
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * kBytesPerFrame);
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
  std::filesystem::remove(path);
}
BENCHMARK(BM_RecordRead);

}  // namespace
